#include "audio/SoundLoader.h"

#include "audio/SndfileReader.h"
#include "audio/WaveHeader.h"
#include "audio/WaveReader.h"
#include "system/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <limits>
#include <memory>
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
    info.container = layout.bRf64 ? "RF64" : "WAV";
    info.encoding = f.iFormatTag == kWaveFormatExtensible ? "PCM (WAVE_FORMAT_EXTENSIBLE)" : "PCM";
    info.bits = f.iBitsPerSample;
    info.channels = f.iChannels;
    info.sampleRate = static_cast<std::int32_t>(f.iSamplesPerSec);
    info.frames = FrameCount(layout);
    return info;
}

// Channels count from 0 in the code and from 1 in messages: channel 2 of a stereo file gives "no
// channel 3 in a 2-channel file".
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

// The frames within the request's limit (Plan checked them).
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
    const auto frames = static_cast<std::int32_t>(FrameCount(layout));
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

// The limit of a request: the program's sample counts hold no more.
std::int64_t MaxFrames(const SoundRequest& request) {
    return std::min<std::int64_t>(request.maxFrames, std::numeric_limits<std::int32_t>::max());
}

// A note for samples whose bits are no whole bytes, which are read as the
// wider samples their bytes hold (the file's bits at the top).
std::string WidthNote(const std::string& fileName, const WaveLayout& layout) {
    const std::int32_t bits = layout.format.iBitsPerSample;
    if (bits % 8 == 0 || !IsPcmWave(layout.format)) {
        return {};
    }
    return fileName + " holds " + std::to_string(bits) + "-bit samples, read as " +
           std::to_string(BytesPerSample(layout.format) * 8) + "-bit samples";
}

// A note for a WAV file that ends before the samples it declares, of which
// the frames present are read: said as of a cut-short file that libsndfile
// reads. An unknown length declares nothing.
std::string CutShortNote(const std::string& fileName, const WaveLayout& layout) {
    const auto frameSize = static_cast<std::uint64_t>(std::max(FrameSize(layout.format), 0));
    if (frameSize == 0 || layout.format.iSamplesPerSec == 0 || layout.bSizeUnknown ||
        layout.iDeclaredSize / frameSize <= layout.iDataSize / frameSize) {
        return {};
    }
    const double rate = static_cast<double>(layout.format.iSamplesPerSec);
    return PartLoadedNote(fileName, false, static_cast<double>(FrameCount(layout)) / rate,
                          static_cast<double>(layout.iDeclaredSize / frameSize) / rate);
}

std::string Joined(const std::string& a, const std::string& b) {
    return a.empty() ? b : b.empty() ? a : a + "; " + b;
}

// How a file is to be read, or why it cannot be: the checks that a load and
// an inspection share, so that both give one answer.
struct Plan {
    WaveLayout layout;
    bool located = false;
    std::unique_ptr<SndfileReader> reader; // null: our reader reads it
    std::string note;                      // to go with what is loaded
};

Result<Plan> PlanLoad(WaveSource& source, const std::string& fileName,
                      const SoundRequest& request) {
    Plan plan;
    plan.located = LocateWave(source, plan.layout);
    const WaveLayout& layout = plan.layout;
    if (plan.located && layout.iDataSize == 0) {
        return CanNotLoad(fileName, "the file holds no sample data");
    }
    if (plan.located) {
        plan.note = WidthNote(fileName, layout);
    }
    if (plan.located && !request.libsndfileOnly && IsSupportedWaveFormat(layout.format)) {
        const std::int64_t frames = FrameCount(layout);
        if (frames > MaxFrames(request)) {
            return TooLong(fileName, frames, MaxFrames(request),
                           static_cast<std::int32_t>(layout.format.iSamplesPerSec));
        }
        plan.note = Joined(plan.note, CutShortNote(fileName, layout));
        return plan;
    }
    Result<std::unique_ptr<SndfileReader>> reader = SndfileReader::Open(source, fileName);
    if (!reader) {
        return plan.located ? UnreadableWave(fileName, layout, reader.error()) : reader.error();
    }
    if (std::optional<FileError> refused = reader.value()->Refusal(MaxFrames(request))) {
        return *refused;
    }
    plan.reader = std::move(reader.value());
    return plan;
}

// What the file is as its reader sees it: the WAV file's own bits when they
// are no whole bytes, whichever reader widens them.
SoundInfo InfoOf(const Plan& plan) {
    SoundInfo info = plan.reader ? plan.reader->Info() : WaveInfo(plan.layout);
    if (!plan.note.empty()) {
        info.bits = plan.layout.format.iBitsPerSample;
    }
    return info;
}

} // namespace

Result<LoadedSound> LoadSoundFrom(WaveSource& source, const std::string& fileName,
                                  const SoundRequest& request) {
    Result<Plan> planned = PlanLoad(source, fileName, request);
    if (!planned) {
        return planned.error();
    }
    Plan& plan = planned.value();
    Result<LoadedSound> read = [&]() -> Result<LoadedSound> {
        if (!plan.reader) {
            return LoadOurs(source, plan.layout, fileName, request);
        }
        Result<Decision> decided = DecideChannels(plan.reader->Info(), false, fileName, request);
        if (!decided) {
            return decided.error();
        }
        Result<LoadedSound> sound = plan.reader->Read(decided.value().channels, MaxFrames(request));
        if (sound) {
            sound.value().picked = decided.value().picked;
        }
        return sound;
    }();
    if (read) {
        read.value().info = InfoOf(plan);
        read.value().notice = Joined(plan.note, read.value().notice);
    }
    return read;
}

Result<LoadedSound> LoadSound(const std::string& fileName, const SoundRequest& request) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        return OpenRefusal(fileName, source);
    }
    return LoadSoundFrom(source, fileName, request);
}

Result<SoundInfo> InspectSound(const std::string& fileName, std::string* notice) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        return OpenRefusal(fileName, source);
    }
    return InspectSoundFrom(source, fileName, notice);
}

Result<SoundInfo> InspectSoundFrom(WaveSource& source, const std::string& fileName,
                                   std::string* notice) {
    Result<Plan> planned = PlanLoad(source, fileName, SoundRequest{});
    if (!planned) {
        return planned.error();
    }
    Plan& plan = planned.value();
    SoundInfo info = InfoOf(plan);
    std::string note = plan.note;
    if (plan.reader && !plan.reader->HeaderTellsAll()) {
        // Only decoding tells what a compressed file or one of floats holds.
        const Result<LoadedSound> scanned = plan.reader->Read({}, MaxFrames(SoundRequest{}));
        if (!scanned) {
            return scanned.error();
        }
        info.frames = scanned.value().info.frames;
        note = Joined(note, scanned.value().notice);
    }
    if (notice != nullptr) {
        *notice = note;
    }
    return info;
}

const std::vector<std::string>& SoundFileExtensions() {
    static const std::vector<std::string> extensions = {"wav",  "wave", "aif",  "aiff", "aifc",
                                                        "flac", "ogg",  "oga",  "opus", "mp3",
                                                        "caf",  "w64",  "rf64", "au",   "snd"};
    return extensions;
}

bool IsSoundFileName(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    // The dot must belong to the last part of the path: in "takes.wav/readme" a slash follows it,
    // so the name has no extension.
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string ext = fileName.substr(dot + 1);
    for (char& c : ext) {
        // tolower is undefined for negative values, which a plain char above 127 can be; hence the
        // cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::vector<std::string>& known = SoundFileExtensions();
    return std::find(known.begin(), known.end(), ext) != known.end();
}
