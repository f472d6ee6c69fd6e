#include "audio/SoundBlock.h"

#include "audio/WaveReader.h"
#include "block/HugePages.h"

std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate) {
    std::int32_t count = 0;
    std::int32_t channel = -1;
    const auto samples = ReadWave(fileName, count, sampleRate, channel);
    if (!samples || count < 2) {
        return nullptr;
    }
    const std::int16_t* s = samples->data();
    // RemoveMean's mean in one pass over the 16-bit samples: their sum is an
    // integer below 2^46, which doubles hold exactly in any order of
    // addition, so this is the very sum (and mean) RemoveMean would take,
    // also for a constant sound.
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        sum += s[i];
    }
    const double shift = -(static_cast<double>(sum) / static_cast<double>(count));
    auto block = std::make_unique<Block>(count);
    double* data = block->Data();
    AdviseHugePages(data, sizeof(double) * static_cast<std::size_t>(count));
    // Each element becomes sample + (-mean), as RemoveMean's += does.
    for (std::int32_t i = 0; i < count; ++i) {
        data[i] = static_cast<double>(s[i]) + shift;
    }
    block->Delta() = 1.0 / sampleRate;
    return block;
}
