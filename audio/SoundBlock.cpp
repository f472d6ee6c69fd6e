#include "audio/SoundBlock.h"

#include "audio/SoundRequest.h"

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
    const auto picked = static_cast<std::size_t>(sound.picked);
    file.channel = sound.fileChannels[picked];
    const auto blockOf = [&](const SoundChannel& channel) {
        auto block = std::make_unique<Block>(count);
        // Each element becomes sample + (-mean), as RemoveMean's += does.
        channel.View().Take(0, count, block->Data());
        block->Delta() = 1.0 / sound.sampleRate;
        return block;
    };
    try {
        file.block = blockOf(sound.channels[picked]);
        if (sound.channels.size() == 2) {
            file.other = blockOf(sound.channels[1 - picked]);
        }
    } catch (const std::bad_alloc&) {
        return SystemError(kCanNotLoadText + fileName, fileName, ENOMEM);
    }
    return file;
}

} // namespace

Result<SoundFile> LoadSoundFile(const std::string& fileName, std::int32_t channel) {
    SoundRequest request;
    request.channel = channel;
    return LoadSoundFile(fileName, request);
}

Result<SoundFile> LoadSoundFile(const std::string& fileName, const SoundRequest& request) {
    return MakeSound(fileName, LoadSound(fileName, request));
}

Result<SoundFile> LoadSoundSource(WaveSource& source, const std::string& fileName,
                                  std::int32_t channel) {
    SoundRequest request;
    request.channel = channel;
    return MakeSound(fileName, LoadSoundFrom(source, fileName, request));
}

std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate,
                                      FileError* error, const ChannelQuestion& question) {
    SoundRequest request;
    request.question = question;
    const Result<LoadedSound> loaded = LoadSound(fileName, request);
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
