#include "audio/SoundBlock.h"

#include "audio/WaveReader.h"
#include "block/HugePages.h"

#include <cerrno>
#include <new>

namespace {

Result<SoundFile> MakeSound(const std::string& fileName, const Result<WaveSamples>& read) {
    if (!read) {
        return read.error();
    }
    const std::vector<std::int16_t>& samples = read.value().samples;
    const auto count = static_cast<std::int32_t>(samples.size());
    if (count < 2) {
        return FileError{"", "it holds fewer than 2 samples", fileName, 0};
    }
    const std::int32_t sampleRate = read.value().sampleRate;
    const std::int16_t* s = samples.data();
    // RemoveMean's mean in one pass over the 16-bit samples: their sum is an
    // integer below 2^46, which doubles hold exactly in any order of
    // addition, so this is the very sum (and mean) RemoveMean would take,
    // also for a constant sound.
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        sum += s[i];
    }
    const double shift = -(static_cast<double>(sum) / static_cast<double>(count));
    std::unique_ptr<Block> block;
    try {
        block = std::make_unique<Block>(count);
    } catch (const std::bad_alloc&) {
        return SystemError(kCanNotLoadText + fileName, fileName, ENOMEM);
    }
    double* data = block->Data();
    AdviseHugePages(data, sizeof(double) * static_cast<std::size_t>(count));
    // Each element becomes sample + (-mean), as RemoveMean's += does.
    for (std::int32_t i = 0; i < count; ++i) {
        data[i] = static_cast<double>(s[i]) + shift;
    }
    block->Delta() = 1.0 / sampleRate;
    return SoundFile{std::move(block), sampleRate};
}

} // namespace

Result<SoundFile> LoadSoundFile(const std::string& fileName, std::int32_t channel) {
    return MakeSound(fileName, ReadWaveFile(fileName, channel));
}

Result<SoundFile> LoadSoundSource(WaveSource& source, const std::string& fileName,
                                  std::int32_t channel) {
    return MakeSound(fileName, ReadWaveSource(source, fileName, channel));
}

std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate,
                                      FileError* error) {
    const Result<WaveSamples> read = ReadWaveFile(fileName, -1);
    if (read) {
        sampleRate = read.value().sampleRate;
    }
    Result<SoundFile> sound = MakeSound(fileName, read);
    if (!sound) {
        if (error != nullptr) {
            *error = sound.error();
        }
        return nullptr;
    }
    return std::move(sound.value().block);
}
