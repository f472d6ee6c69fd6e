// kelvane-cli morph BEARER MODULATION OUTPUT [options]: the program's main
// job without the window. Reads both sounds in their files' precision,
// checks the modulation's level, morphs on all cores with a progress line on
// a terminal, and writes the result at the bearer's sample rate, converted
// while it is written: 16-bit mono WAV by default; --stereo keeps both
// channels of a two-channel bearer, --bits and OUTPUT's extension choose the
// format; - reads standard input or writes standard output. Ctrl+C stops
// the morph; nothing is written then.
#include "audio/SoundLoader.h"
#include "audio/SoundWriter.h"
#include "block/ScaledSamples.h"
#include "cli/ChannelOption.h"
#include "cli/Commands.h"
#include "cli/CurveOption.h"
#include "cli/Interrupt.h"
#include "cli/OptionParser.h"
#include "cli/OutputOption.h"
#include "cli/ProgressBar.h"
#include "cli/StandardStreams.h"
#include "morph/ChannelMorph.h"
#include "morph/MixFile.h"
#include "morph/Morph.h"
#include "system/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kVerb = "morph";
// Upper limit for the number typed after --threads. The count really used is lowered further to
// the usable cores.
constexpr int kMaxThreads = 1024;

constexpr const char* kHelp =
    "Usage: kelvane-cli morph BEARER MODULATION OUTPUT [options]\n"
    "Imposes the short-time spectrum of MODULATION on BEARER and writes the\n"
    "result to OUTPUT (16-bit mono WAV, the bearer's sample rate and length).\n"
    "BEARER and MODULATION may be any sound file kelvane reads: WAV (8-, 16-,\n"
    "24-, 32-bit, float), AIFF, FLAC, Ogg Vorbis, Opus, MP3, CAF.\n"
    "\n"
    "Options:\n"
    "  --bearer-block N       analysis block of the bearer: 16, 32, ... 65536 (512)\n"
    "  --modulation-block N   analysis block of the modulation, the same sizes (512)\n"
    "  --placement bins|frequency\n"
    "                         where the modulation's spectrum goes on the\n"
    "                         bearer's: bins (default) bin for bin, so with\n"
    "                         other block sizes its formants move (a bearer\n"
    "                         block of 256 and a modulation block of 1024 put\n"
    "                         them 4 times higher); frequency keeps each at its\n"
    "                         frequency, also across sample rates\n"
    "  --balance CURVE        level of each frame, 1 the bearer's to 5 the\n"
    "                         modulation's (3)\n"
    "  --compression CURVE    1 keeps the bearer's spectrum, 3 imposes the\n"
    "                         modulation's, 5 exaggerates it (3)\n"
    "  --mix FILE.mix         both curves from a .mix file saved by the window\n"
    "                         or by 'kelvane-cli mix'\n"
    "  --bearer-channel left|right|N, --modulation-channel left|right|N\n"
    "                         the channel of a two-channel file (left), or\n"
    "                         channel N of any file (needed beyond two)\n"
    "  --stereo               a two-channel bearer keeps both channels, each\n"
    "                         morphed with the same channel of a two-channel\n"
    "                         modulation (or its one channel), scaled together\n"
    "  --bits 16|24|32f       the result's samples: 16-bit (default), 24-bit or\n"
    "                         32-bit float; OUTPUT's extension picks the\n"
    "                         container: .flac, .aif/.aiff, else WAV\n"
    "  --threads N            threads to read, check, morph and write on, at\n"
    "                         most the CPUs this process may use (all of them)\n"
    "  --quiet                no progress line and no summary\n"
    "\n"
    "CURVE is a constant from 1 to 5 (e.g. 2.5) or breakpoints t:v,t:v,... with\n"
    "times t from 0 (the bearer's start) to 1 (its end) and values v from 1 to 5,\n"
    "joined by straight lines (e.g. 0:1,0.5:5,1:3).\n"
    "An existing OUTPUT is replaced only by a complete new file. - as one\n"
    "input reads standard input, as OUTPUT writes standard output (16-bit WAV).\n";

struct Options {
    std::string bearer, modulation, output;
    MorphSettings settings;
    Block balance{kMixSize}, compression{kMixSize};
    ChannelChoice bearerChannel{"--bearer-channel"}, modulationChannel{"--modulation-channel"};
    BitsChoice bits;
    OutputFormat format;
    bool stereo = false;
    bool quiet = false;
};

// Builds the list for the error message by doubling, so it follows the two limits: from 16 to
// 65536 it holds 13 sizes, "16, 32, 64" and so on.
std::string BlockSizeList() {
    std::string list;
    for (std::int32_t n = kMinBlockSize; n <= kMaxBlockSize; n *= 2) {
        list += (list.empty() ? "" : ", ") + std::to_string(n);
    }
    return list;
}

// The cores this process may run on.
int UsableCores() {
    // The affinity mask counts only the CPUs this process is allowed, so a process confined to 4
    // CPUs of a 16-CPU machine gets 4. The call fails when the kernel's mask is larger than
    // cpu_set_t.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    // hardware_concurrency may return 0 when the number is unknown; the maximum keeps the result
    // at 1 or more.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Accepts text only if all of it is one number in range: "512" passes, while "512x", " 512",
// "+512" and an empty text fail. On "512x" value has already been set to 512 when false is
// returned, so callers parse into a local variable and copy it after their checks.
bool ParseInt(const std::string& text, std::int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Parses args into o and loads the --mix file; returns -1 to go on,
// otherwise the exit code.
int ParseOptions(const Args& args, Options& o) {
    std::string mixFile;
    bool curveGiven = false;
    o.balance.Fill(3.0);
    o.compression.Fill(3.0);
    OptionParser parser(kVerb, kHelp);
    parser.Flag("--quiet", [&] { o.quiet = true; });
    parser.Flag("--stereo", [&] { o.stereo = true; });
    o.bits.Declare(parser);
    const auto blockSize = [&](const char* name, std::int32_t& size) {
        parser.Value(name, [name, &size](const std::optional<std::string>& value) {
            std::int32_t n = 0;
            if (!value || !ParseInt(*value, n) || !IsMorphBlockSize(n)) {
                return std::string(name) + " must be one of " + BlockSizeList() +
                       (value ? ", not '" + *value + "'" : "");
            }
            size = n;
            return std::string();
        });
    };
    blockSize("--bearer-block", o.settings.bearerBlock);
    blockSize("--modulation-block", o.settings.modulationBlock);
    parser.Value("--placement", [&](const std::optional<std::string>& value) {
        if (value && *value == "bins") {
            o.settings.placement = SpectrumPlacement::Bins;
        } else if (value && *value == "frequency") {
            o.settings.placement = SpectrumPlacement::Frequency;
        } else {
            return "--placement must be bins or frequency" +
                   (value ? ", not '" + *value + "'" : std::string());
        }
        return std::string();
    });
    const auto curve = [&](const char* name, Block& function) {
        parser.Value(name, [name, &function, &curveGiven](const std::optional<std::string>& value) {
            if (!value) {
                return std::string(name) +
                       " needs a value: a CURVE, a number from 1 to 5 or t:v points";
            }
            std::string error;
            if (!ParseCurve(*value, function, error)) {
                return name + (": " + error);
            }
            curveGiven = true;
            return std::string();
        });
    };
    curve("--balance", o.balance);
    curve("--compression", o.compression);
    parser.Value("--mix", [&](const std::optional<std::string>& value) {
        if (!value) {
            return std::string("--mix needs a value: a .mix file");
        }
        if (value->empty()) {
            return std::string("--mix needs a file name, not an empty one");
        }
        if (IsStandardStream(*value)) {
            return std::string("--mix reads a named .mix file, not standard input (-)");
        }
        mixFile = *value;
        return std::string();
    });
    o.bearerChannel.Declare(parser);
    o.modulationChannel.Declare(parser);
    parser.Value("--threads", [&](const std::optional<std::string>& value) {
        std::int32_t n = 0;
        if (!value || !ParseInt(*value, n) || n < 1 || n > kMaxThreads) {
            return "--threads must be a whole number from 1 to " + std::to_string(kMaxThreads) +
                   (value ? ", not '" + *value + "'" : "");
        }
        // More threads than cores cannot be faster, and the machine may
        // not be able to start them.
        o.settings.threads = std::min(n, UsableCores());
        return std::string();
    });
    Args files;
    if (const int code = parser.Parse(args, files); code >= 0) {
        return code;
    }
    if (files.size() != 3) {
        return UsageError(kVerb, "expects a bearer, a modulation and an output sound file");
    }
    o.bearer = files[0];
    o.modulation = files[1];
    o.output = files[2];
    std::string problem;
    o.format = o.bits.For(o.output, problem);
    if (!problem.empty()) {
        return UsageError(kVerb, problem);
    }
    if (IsStandardStream(o.bearer) && IsStandardStream(o.modulation)) {
        return UsageError(kVerb, "only one input can be standard input (-)");
    }
    if (IsStandardStream(o.output)) {
        if (const std::string refused = StandardOutputRefusal(); !refused.empty()) {
            return UsageError(kVerb, refused);
        }
    }
    if (!mixFile.empty()) {
        if (curveGiven) {
            return UsageError(kVerb,
                              "--mix gives both curves; leave out --balance and --compression");
        }
        const MixLoadResult loaded = LoadMixFile(mixFile, o.balance, o.compression);
        switch (loaded.status) {
        case MixLoadStatus::Loaded:
            break;
        case MixLoadStatus::Unreadable:
            PrintError(loaded.error.CliLine());
            return kExitFailure;
        case MixLoadStatus::TooShort:
            PrintError(mixFile + " holds " + std::to_string(loaded.count) + " values, not the " +
                       std::to_string(2 * kMixSize) + " of two mix functions");
            return kExitFailure;
        case MixLoadStatus::NotFinite:
            PrintError(mixFile + " holds a value that is not a finite number");
            return kExitFailure;
        case MixLoadStatus::OutOfRange:
            PrintError(mixFile + " holds " + OutOfRangeText(loaded));
            return kExitFailure;
        }
    }
    return -1;
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

// One input as the window would take it: at least 2 samples.
std::optional<LoadedSound> LoadInput(const std::string& fileName, const ChannelChoice& channel,
                                     bool bothOfStereo, int threads) {
    std::optional<LoadedSound> sound = LoadForCli(fileName, channel, bothOfStereo, threads);
    if (sound && sound->Length() < 2) {
        PrintError((IsStandardStream(fileName) ? kStandardInputName : fileName) +
                   std::string(": it holds fewer than 2 samples"));
        return std::nullopt;
    }
    return sound;
}

// Morphs every bearer channel with its modulation channel (the same one of
// a two-channel modulation, else its only one), reporting the passes of all
// of them as one count. Nothing when stopped. peak: the results' joint peak.
std::optional<std::vector<std::unique_ptr<Block>>>
MorphSound(const LoadedSound& bearer, const LoadedSound& modulation, const Options& o,
           const InterruptWatch& interrupt, bool& modulationEmpty, double& peak) {
    const auto views = [](const LoadedSound& sound) {
        std::vector<SampleView> channels;
        for (const SoundChannel& c : sound.channels) {
            channels.push_back(c.View());
        }
        return channels;
    };
    // Each sound's own rate: the frequency placement reads both.
    MorphSettings settings = o.settings;
    settings.modulationDelta = 1.0 / modulation.sampleRate;
    ProgressBar bar(!o.quiet);
    ChannelsOutcome outcome =
        MorphChannels(views(bearer), views(modulation), 1.0 / bearer.sampleRate, o.balance,
                      o.compression, settings, [&](std::int32_t pass, std::int32_t frames) {
                          bar.Show(pass, frames);
                          return !interrupt.Interrupted();
                      });
    if (outcome.status == MorphStatus::ModulationEmpty) {
        modulationEmpty = true;
        return std::nullopt;
    }
    if (outcome.status != MorphStatus::Completed) {
        return std::nullopt;
    }
    peak = outcome.peak;
    return std::move(outcome.channels);
}

// The morphed sound, ready to be written: its channels and their peak.
struct Morphed {
    std::vector<std::unique_ptr<Block>> channels;
    double peak = 0.0;
    std::int32_t rate = 0;

    std::vector<const Block*> Pointers() const {
        std::vector<const Block*> p;
        for (const std::unique_ptr<Block>& c : channels) {
            p.push_back(c.get());
        }
        return p;
    }
};

// Loads both sounds and morphs them; returns -1 to go on and write the
// result, otherwise the exit code.
int MorphToResult(const Options& o, const InterruptWatch& interrupt, int threads,
                  Morphed& morphed) {
    const auto interrupted = [&] {
        PrintError("interrupted; nothing written");
        return interrupt.Answer();
    };
    const std::optional<LoadedSound> bearer =
        LoadInput(o.bearer, o.bearerChannel, o.stereo, threads);
    if (!bearer) {
        return kExitFailure;
    }
    const bool stereo = bearer->channels.size() == 2;
    if (o.stereo && !stereo) {
        PrintError("note: " + o.bearer + " has one channel to morph; --stereo gives a mono result");
    }
    const std::optional<LoadedSound> modulation =
        LoadInput(o.modulation, o.modulationChannel, stereo && !o.modulationChannel.given, threads);
    if (!modulation) {
        return kExitFailure;
    }
    if (interrupt.Interrupted()) {
        return interrupted();
    }
    const std::int32_t bearerRate = bearer->sampleRate;
    const std::int32_t modulationRate = modulation->sampleRate;
    const std::int32_t n2 = o.settings.modulationBlock;
    // Only whether the level is above 0 matters here.
    bool someLevel = false;
    for (const SoundChannel& c : modulation->channels) {
        someLevel = someLevel || ModulationVaries(c.View(), n2);
    }
    if (!someLevel) {
        PrintError("Modulation signal seems empty?");
        PrintError(o.modulation + ": " + std::to_string(modulation->Length()) +
                   " samples, no block of " + std::to_string(n2) +
                   " of them varies; a smaller --modulation-block may help");
        return kExitFailure;
    }
    const bool byFrequency = o.settings.placement == SpectrumPlacement::Frequency;
    if (modulationRate != bearerRate && !byFrequency) {
        PrintError("note: the modulation's sample rate (" + std::to_string(modulationRate) +
                   " Hz) differs from the bearer's (" + std::to_string(bearerRate) +
                   " Hz); its spectrum is laid onto the bearer's bin by bin "
                   "(--placement frequency keeps its frequencies)");
    }

    bool modulationEmpty = false;
    double peak = 0.0;
    std::optional<std::vector<std::unique_ptr<Block>>> results =
        MorphSound(*bearer, *modulation, o, interrupt, modulationEmpty, peak);
    if (modulationEmpty) {
        PrintError("Modulation signal seems empty?");
        return kExitFailure;
    }
    if (!results || interrupt.Interrupted()) {
        return interrupted();
    }
    morphed.channels = std::move(*results);
    morphed.rate = bearerRate;
    morphed.peak = peak;
    if (std::isnan(morphed.peak)) {
        PrintError("the morphed sound is not a finite number everywhere (the mix values are too "
                   "large); nothing written");
        return kExitFailure;
    }
    if (morphed.peak == 0.0) {
        std::string why;
        if (bearer->Length() < o.settings.bearerBlock) {
            why = ": the bearer (" + std::to_string(bearer->Length()) +
                  " samples) is shorter than one bearer block (" +
                  std::to_string(o.settings.bearerBlock) + ")";
        }
        PrintError("the morphed sound is silent; nothing written" + why);
        return kExitFailure;
    }
    return -1;
}

} // namespace

int RunMorph(const Args& args) {
    Options o;
    if (const int exit = ParseOptions(args, o); exit >= 0) {
        return exit;
    }
    // Every stage on the threads asked for: reading, the level check, the
    // morph, the extremes and the conversion of the result.
    const int threads = ResolveThreads(o.settings.threads);
    // The output's library is loaded beside the reading and the morph
    // (joined before the write, or on the way out). Without a thread for
    // it, the write loads it.
    std::jthread writerLibrary;
    try {
        writerLibrary = std::jthread([&format = o.format] { LoadWriterFor(format); });
    } catch (const std::system_error&) {
    }
    Morphed morphed;
    // Signals stop the morph through its progress callback; during the
    // write they end the process at once, removing the temporary file.
    try {
        const InterruptWatch interrupt;
        if (const int exit = MorphToResult(o, interrupt, threads, morphed); exit >= 0) {
            return exit;
        }
    } catch (const std::bad_alloc&) {
        PrintError("not enough memory to morph " + o.bearer + " with " + o.modulation +
                   "; nothing written");
        return kExitFailure;
    } catch (const std::system_error& e) {
        // A thread that could not start, for want of memory or of threads.
        PrintError("not enough memory to morph " + o.bearer + " with " + o.modulation +
                   " (a thread could not start: " + e.what() + "); nothing written");
        return kExitFailure;
    }
    if (writerLibrary.joinable()) {
        writerLibrary.join();
    }
    const std::vector<const Block*> channels = morphed.Pointers();
    const std::int32_t frames = channels.front()->GetSize();
    const auto count = static_cast<std::int32_t>(channels.size());
    if (const Result<void> written = WriteSoundOutput(
            o.output, o.format,
            ScaledBlocksOutput(channels, morphed.rate, morphed.peak, o.format.encoding, threads));
        !written) {
        PrintError(written.error().CliLine());
        return kExitFailure;
    }
    NoteWritten();
    if (!o.quiet) {
        SummaryStream(o.output) << "Wrote " << OutputName(o.output) << ": "
                                << WrittenText(o.format, count) << ", " << morphed.rate << " Hz, "
                                << frames << " frames ("
                                << Seconds(static_cast<double>(frames) / morphed.rate) << ")\n";
    }
    return kExitOk;
}
