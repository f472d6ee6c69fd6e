#include "audio/SoundBlock.h"

#include "audio/WaveReader.h"

std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate) {
    std::int32_t count = 0;
    std::int32_t channel = -1;
    const auto samples = ReadWave(fileName, count, sampleRate, channel);
    if (!samples || count < 2) {
        return nullptr;
    }
    auto block = std::make_unique<Block>(count);
    double* data = block->Data();
    for (std::int32_t i = 0; i < count; ++i) {
        data[i] = (*samples)[static_cast<std::size_t>(i)];
    }
    block->RemoveMean();
    block->Delta() = 1.0 / sampleRate;
    return block;
}
