#include "audio/SoundLoader.h"

#include "audio/SndfileReader.h"
#include "audio/WaveHeader.h"
#include "audio/WaveReader.h"
#include "system/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <new>
#include <optional>
#include <vector>

namespace {

// Frames per reading thread at least: a thread reads them in about 0.1 ms.
constexpr std::int64_t kReadGrain = std::int64_t{1} << 17;

// The formats a user can turn to, for the messages.
constexpr const char* kFormatsRead =
    "kelvane reads PCM and float WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and CAF files";

SoundInfo WaveInfo(const WaveLayout& layout) {
    const WaveFormat& f = layout.format;
    SoundInfo info;
    info.container = "WAV";
    info.encoding = f.iFormatTag == kWaveFormatExtensible ? "PCM (WAVE_FORMAT_EXTENSIBLE)" : "PCM";
    info.bits = f.iBitsPerSample;
    info.channels = f.iChannels;
    info.sampleRate = static_cast<std::int32_t>(f.iSamplesPerSec);
    info.frames = FrameCount(layout);
    return info;
}

FileError NoSuchChannel(const std::string& fileName, std::int32_t channel, std::int32_t channels) {
    return Unsupported(fileName, "no channel " + std::to_string(channel + 1) + " in a " +
                                     std::to_string(channels) + "-channel file");
}

// The file channels to keep, or the error that keeps the file from loading.
// ours: the file is one of our reader's.
struct Decision {
    std::vector<std::int32_t> channels;
    std::int32_t picked = 0;
};

Result<Decision> DecideChannels(const SoundInfo& info, bool ours, const std::string& fileName,
                                const SoundRequest& request) {
    const std::int32_t channels = info.channels;
    std::int32_t channel = request.channel;
    const ChannelQuestion& question = request.question;
    if (channels == 2 && request.bothOfStereo && channel < 2) {
        // A named channel, or the question's answer, or the remembered one.
        std::int32_t picked = channel >= 0 || request.askWithBoth ? channel
                              : question.remembered != nullptr    ? *question.remembered
                                                                  : 0;
        if (channel >= 0 || request.askWithBoth) {
            DecideChannel(channels, fileName, picked, question);
        }
        return Decision{{0, 1}, picked == 1 ? 1 : 0};
    }
    if (channel < 0 && channels > 2) {
        if (question.named) {
            channel = *question.named;
        } else if (ours) {
            if (question.remembered != nullptr) {
                *question.remembered = 0;
            }
            channel = 0;
        } else {
            const std::string kind = info.Describe();
            channel = question.chooseAmong ? question.chooseAmong(fileName, kind, channels)
                                           : ChannelQuestion::kNotAsked;
            if (channel == ChannelQuestion::kCancelled) {
                return FileError{"", "no channel chosen", fileName, ECANCELED};
            }
            if (channel == ChannelQuestion::kNotAsked) {
                return FileError{fileName + " is " + WithArticle(kind) + ": choose a channel",
                                 "its channels are numbered 1 to " + std::to_string(channels),
                                 fileName, 0};
            }
        }
    } else {
        DecideChannel(channels, fileName, channel, question);
    }
    if (channel < 0 || channel >= channels) {
        return NoSuchChannel(fileName, channel, channels);
    }
    return Decision{{channel}, 0};
}

Result<LoadedSound> LoadOurs(WaveSource& source, const WaveLayout& layout,
                             const std::string& fileName, const SoundRequest& request) {
    LoadedSound sound;
    sound.info = WaveInfo(layout);
    sound.sampleRate = sound.info.sampleRate;
    Result<Decision> decided = DecideChannels(sound.info, true, fileName, request);
    if (!decided) {
        return decided.error();
    }
    sound.fileChannels = std::move(decided.value().channels);
    sound.picked = decided.value().picked;
    const std::int32_t frames = FrameCount(layout);
    if (frames > request.maxFrames) {
        return FileError{fileName + " is too long to be loaded",
                         "it holds " + std::to_string(frames) + " frames", fileName, 0};
    }
    std::vector<std::int16_t*> outs;
    try {
        for (std::size_t c = 0; c < sound.fileChannels.size(); ++c) {
            sound.channels.emplace_back(SampleType::Int16, frames);
            outs.push_back(sound.channels.back().Int16());
        }
    } catch (const std::bad_alloc&) {
        return SystemCanNotLoad(fileName, ENOMEM);
    }
    // The frames in parts over the threads, each straight into its place
    // and summed there while it is at hand.
    const int threads = ResolveThreads(request.threads);
    const std::size_t channels = outs.size();
    std::atomic<bool> failed{false};
    try {
        std::vector<std::int64_t> sums(
            static_cast<std::size_t>(ParallelParts(frames, threads, kReadGrain)) * channels);
        ParallelFor(
            frames, threads,
            [&](int part, std::int64_t first, std::int64_t last) {
                std::vector<std::int16_t*> at;
                for (std::int16_t* out : outs) {
                    at.push_back(out + first);
                }
                if (!ReadWaveFrames(source, layout, first, last - first, sound.fileChannels, at)) {
                    failed = true;
                    return;
                }
                for (std::size_t c = 0; c < channels; ++c) {
                    sums[static_cast<std::size_t>(part) * channels + c] =
                        SumOf(at[c], last - first);
                }
            },
            kReadGrain);
        for (std::size_t c = 0; c < channels; ++c) {
            std::int64_t sum = 0;
            for (std::size_t p = c; p < sums.size(); p += channels) {
                sum += sums[p];
            }
            sound.channels[c].SetShiftFromSum(sum);
        }
    } catch (const std::bad_alloc&) {
        return SystemCanNotLoad(fileName, ENOMEM);
    }
    if (failed) {
        return SystemCanNotLoad(fileName, EIO);
    }
    return sound;
}

// The refusal of a WAV file that neither reader takes.
FileError UnreadableWave(const std::string& fileName, const WaveLayout& layout,
                         const FileError& sndfileError) {
    const SoundInfo info = WaveInfo(layout);
    const std::string channels = info.channels == 1   ? "mono"
                                 : info.channels == 2 ? "stereo"
                                                      : std::to_string(info.channels) + "-channel";
    return FileError{fileName + " is " + WithArticle(channels) + " WAV file of " +
                         WaveFormatProblem(layout.format) + ": format is not supported",
                     kFormatsRead + std::string(" (") + sndfileError.detail + ")", fileName, 0};
}

} // namespace

Result<LoadedSound> LoadSoundFrom(WaveSource& source, const std::string& fileName,
                                  const SoundRequest& request) {
    WaveLayout layout;
    const bool located = LocateWave(source, layout);
    if (located && layout.iDataSize == 0) {
        return CanNotLoad(fileName, "the file holds no sample data");
    }
    if (located && !request.libsndfileOnly && IsSupportedWaveFormat(layout.format)) {
        return LoadOurs(source, layout, fileName, request);
    }
    Result<std::unique_ptr<SndfileReader>> reader = SndfileReader::Open(source, fileName);
    if (!reader) {
        return located ? UnreadableWave(fileName, layout, reader.error()) : reader.error();
    }
    SndfileReader& r = *reader.value();
    Result<Decision> decided = DecideChannels(r.Info(), false, fileName, request);
    if (!decided) {
        return decided.error();
    }
    Result<LoadedSound> read = r.Read(decided.value().channels, request.maxFrames);
    if (read) {
        read.value().picked = decided.value().picked;
    }
    return read;
}

Result<LoadedSound> LoadSound(const std::string& fileName, const SoundRequest& request) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        return SystemCanNotLoad(fileName, source.Error());
    }
    return LoadSoundFrom(source, fileName, request);
}

Result<SoundInfo> InspectSound(const std::string& fileName) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        return SystemCanNotLoad(fileName, source.Error());
    }
    return InspectSoundFrom(source, fileName);
}

Result<SoundInfo> InspectSoundFrom(WaveSource& source, const std::string& fileName) {
    WaveLayout layout;
    const bool located = LocateWave(source, layout);
    if (located && layout.iDataSize == 0) {
        return CanNotLoad(fileName, "the file holds no sample data");
    }
    if (located && IsSupportedWaveFormat(layout.format)) {
        return WaveInfo(layout);
    }
    Result<std::unique_ptr<SndfileReader>> reader = SndfileReader::Open(source, fileName);
    if (!reader) {
        return located ? UnreadableWave(fileName, layout, reader.error()) : reader.error();
    }
    return reader.value()->Info();
}

const std::vector<std::string>& SoundFileExtensions() {
    static const std::vector<std::string> extensions = {"wav",  "wave", "aif",  "aiff", "aifc",
                                                        "flac", "ogg",  "oga",  "opus", "mp3",
                                                        "caf",  "w64",  "rf64", "au",   "snd"};
    return extensions;
}

bool IsSoundFileName(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string ext = fileName.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::vector<std::string>& known = SoundFileExtensions();
    return std::find(known.begin(), known.end(), ext) != known.end();
}
