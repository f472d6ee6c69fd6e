#include "audio/SoundBlock.h"

#include "audio/SoundLoader.h"
#include "audio/WaveReader.h"

#include <cerrno>
#include <new>

namespace {

Result<SoundFile> MakeSound(const std::string& fileName, const Result<LoadedSound>& loaded) {
    if (!loaded) {
        return loaded.error();
    }
    const LoadedSound& sound = loaded.value();
    const std::int32_t count = sound.Length();
    if (count < 2) {
        return FileError{"", "it holds fewer than 2 samples", fileName, 0};
    }
    SoundFile file;
    file.sampleRate = sound.sampleRate;
    file.notice = sound.notice;
    try {
        for (const SoundChannel& channel : sound.channels) {
            auto block = std::make_unique<Block>(count);
            // Each element becomes sample + (-mean), as RemoveMean's += does.
            channel.View().Take(0, count, block->Data());
            block->Delta() = 1.0 / sound.sampleRate;
            file.channels.push_back(std::move(block));
        }
    } catch (const std::bad_alloc&) {
        return SystemError(kCanNotLoadText + fileName, fileName, ENOMEM);
    }
    file.block = std::move(file.channels.front());
    file.channels.erase(file.channels.begin());
    return file;
}

} // namespace

Result<SoundFile> LoadSoundFile(const std::string& fileName, std::int32_t channel) {
    SoundRequest request;
    request.channel = channel;
    return MakeSound(fileName, LoadSound(fileName, request));
}

std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate,
                                      FileError* error) {
    const Result<LoadedSound> loaded = LoadSound(fileName);
    if (loaded) {
        sampleRate = loaded.value().sampleRate;
    }
    Result<SoundFile> sound = MakeSound(fileName, loaded);
    if (!sound) {
        if (error != nullptr) {
            *error = sound.error();
        }
        return nullptr;
    }
    return std::move(sound.value().block);
}
