// kelvane-cli morph BEARER.wav MODULATION.wav OUTPUT.wav [options]: the
// program's main job without the window. Reads both sounds as the window
// loads them, checks the modulation's level, morphs on every CPU it may
// use with a progress line on a terminal, and writes the result as 16-bit mono at the
// bearer's sample rate. Ctrl+C stops the morph; nothing is written then.
#include "audio/SoundBlock.h"
#include "audio/WaveWriter.h"
#include "cli/ChannelOption.h"
#include "cli/CliWaveUser.h"
#include "cli/Commands.h"
#include "cli/CurveOption.h"
#include "cli/Interrupt.h"
#include "cli/OptionParser.h"
#include "cli/ProgressBar.h"
#include "cli/StandardStreams.h"
#include "morph/MixFile.h"
#include "morph/Morph.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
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
    "Usage: kelvane-cli morph BEARER.wav MODULATION.wav OUTPUT.wav [options]\n"
    "Imposes the short-time spectrum of MODULATION.wav on BEARER.wav and writes\n"
    "the result to OUTPUT.wav (16-bit mono, the bearer's sample rate and length).\n"
    "\n"
    "Options:\n"
    "  --bearer-block N       analysis block of the bearer: 16, 32, ... 65536 (512)\n"
    "  --modulation-block N   analysis block of the modulation, the same sizes (512)\n"
    "  --balance CURVE        level of each frame, 1 the bearer's to 5 the\n"
    "                         modulation's (3)\n"
    "  --compression CURVE    1 keeps the bearer's spectrum, 3 imposes the\n"
    "                         modulation's, 5 exaggerates it (3)\n"
    "  --mix FILE.mix         both curves from a .mix file saved by the window\n"
    "                         or by 'kelvane-cli mix'\n"
    "  --bearer-channel left|right, --modulation-channel left|right\n"
    "                         the channel of a two-channel file (left)\n"
    "  --threads N            threads to morph on, at most the CPUs this process\n"
    "                         may use (all of them)\n"
    "  --quiet                no progress line and no summary\n"
    "\n"
    "CURVE is a constant from 1 to 5 (e.g. 2.5) or breakpoints t:v,t:v,... with\n"
    "times t from 0 (the bearer's start) to 1 (its end) and values v from 1 to 5,\n"
    "joined by straight lines (e.g. 0:1,0.5:5,1:3).\n"
    "An existing OUTPUT.wav is replaced only by a complete new file. - as one\n"
    "input reads standard input, as OUTPUT.wav writes standard output.\n";

// Everything the command line decides, filled by ParseOptions and only read afterwards. Channel 0
// is the left default. The Given flags tell an explicit "left" from that default, so that
// LoadSound can say when a channel option had no effect.
struct Options {
    std::string bearer, modulation, output;
    MorphSettings settings;
    Block balance{kMixSize}, compression{kMixSize};
    std::int32_t bearerChannel = 0, modulationChannel = 0;
    bool bearerChannelGiven = false, modulationChannelGiven = false;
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
    // mixFile and curveGiven collect what the callbacks see, so the clash between --mix and the
    // curve options is judged after parsing and does not depend on their order.
    std::string mixFile;
    bool curveGiven = false;
    // Both curves are 3 unless an option or the .mix file replaces them.
    o.balance.Fill(3.0);
    o.compression.Fill(3.0);
    OptionParser parser(kVerb, kHelp);
    parser.Flag("--quiet", [&] { o.quiet = true; });
    // Registers a block size option. The callback returns an error text, empty for success, and
    // gets no value when the option stands without one. size changes only after every test has
    // passed: 500 is a number but not a block size, so the message lists the sizes and quotes
    // '500'.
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
    // Registers a curve option. name is captured by value because the callback runs after this
    // helper has returned; the block and curveGiven are reached by reference and live until Parse
    // is done.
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
            // Reached only for a curve that was accepted, after function has been replaced.
            curveGiven = true;
            return std::string();
        });
    };
    curve("--balance", o.balance);
    curve("--compression", o.compression);
    // Only remembers the name; the file is read after all usage checks. An empty name has to be
    // refused here because an empty mixFile later means that --mix was not given.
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
    // Registers a channel option. given records that the user chose, which the channel number
    // alone cannot show, since left is also the default.
    const auto channel = [&](const char* name, std::int32_t& channel, bool& given) {
        parser.Value(name, [name, &channel, &given](const std::optional<std::string>& value) {
            if (!value || !ParseChannel(*value, channel)) {
                return std::string(name) + " must be left or right" +
                       (value ? ", not '" + *value + "'" : "");
            }
            given = true;
            return std::string();
        });
    };
    channel("--bearer-channel", o.bearerChannel, o.bearerChannelGiven);
    channel("--modulation-channel", o.modulationChannel, o.modulationChannelGiven);
    parser.Value("--threads", [&](const std::optional<std::string>& value) {
        std::int32_t n = 0;
        if (!value || !ParseInt(*value, n) || n < 1 || n > kMaxThreads) {
            return "--threads must be a whole number from 1 to " + std::to_string(kMaxThreads) +
                   (value ? ", not '" + *value + "'" : "");
        }
        // More threads than cores cannot be faster, and the machine may
        // not be able to start them.
        o.settings.threads = std::min(n, UsableCores());
        // With 8 usable cores, --threads 64 becomes 8 and --threads 2 stays 2. Without the option
        // the value that MorphSettings starts with is kept.
        return std::string();
    });
    Args files;
    // Runs the callbacks registered above. 0 ends the verb as well, so the test is for any code
    // that is not negative.
    if (const int code = parser.Parse(args, files); code >= 0) {
        return code;
    }
    if (files.size() != 3) {
        return UsageError(kVerb, "expects a bearer, a modulation and an output WAV file");
    }
    o.bearer = files[0];
    o.modulation = files[1];
    o.output = files[2];
    // Standard input can be read to its end only once, so it cannot supply both sounds.
    if (IsStandardStream(o.bearer) && IsStandardStream(o.modulation)) {
        return UsageError(kVerb, "only one input can be standard input (-)");
    }
    // Asked before any sound is loaded, so that a refused output does not cost a whole morph.
    if (IsStandardStream(o.output)) {
        if (const std::string refused = StandardOutputRefusal(); !refused.empty()) {
            return UsageError(kVerb, refused);
        }
    }
    // Comes last, so that usage errors are reported without touching the .mix file.
    if (!mixFile.empty()) {
        if (curveGiven) {
            return UsageError(kVerb,
                              "--mix gives both curves; leave out --balance and --compression");
        }
        // Loads over the constant curves set at the top. Each status other than Loaded ends the
        // run, so partly filled curves never reach the morph.
        const MixLoadResult loaded = LoadMixFile(mixFile, o.balance, o.compression);
        switch (loaded.status) {
        case MixLoadStatus::Loaded:
            break;
        case MixLoadStatus::Unreadable:
            PrintError(loaded.error.CliLine());
            return kExitFailure;
        case MixLoadStatus::TooShort:
            // The file must supply kMixSize values for each of the two functions, hence twice that
            // number in the message.
            PrintError(mixFile + " holds " + std::to_string(loaded.count) + " values, not the " +
                       std::to_string(2 * kMixSize) + " of two mix functions");
            return kExitFailure;
        case MixLoadStatus::NotFinite:
            PrintError(mixFile + " holds a value that is not a finite number");
            return kExitFailure;
        }
    }
    return -1;
}

// A named file, or "-": all of standard input, parsed in memory.
Result<SoundFile> LoadSoundInput(const std::string& fileName) {
    if (!IsStandardStream(fileName)) {
        return LoadSoundFile(fileName);
    }
    return ParseStandardInput(
        [](WaveSource& source) { return LoadSoundSource(source, kStandardInputName); });
}

// One sound as the window loads it; null after a message.
std::unique_ptr<Block> LoadSound(const std::string& fileName, std::int32_t channel,
                                 bool channelGiven, const char* channelOption,
                                 std::int32_t& sampleRate) {
    // Carries the channel choice to the reader while this function runs. user is declared before
    // installed and therefore destroyed after it.
    CliWaveUser user(channel);
    ScopedWaveUser installed(user);
    Result<SoundFile> sound = LoadSoundInput(fileName);
    if (!sound) {
        PrintError(sound.error().CliLine());
        return nullptr;
    }
    // The option was given but the reader never asked for a channel, so it had no influence. This
    // is a note only, and loading goes on.
    if (channelGiven && !user.WasAsked()) {
        PrintError("note: " + fileName + " is not a two-channel file; " + channelOption +
                   " is ignored");
    }
    // Set only on success; after a null return the caller's rate is unchanged. The block is then
    // moved out, handing its ownership to the caller without copying the samples.
    sampleRate = sound.value().sampleRate;
    return std::move(sound.value().block);
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

// Loads both sounds and morphs them into samples at the bearer's rate;
// returns -1 to go on and write them, otherwise the exit code.
int MorphToSamples(const Options& o, const InterruptWatch& interrupt,
                   std::vector<std::int16_t>& samples, std::int32_t& bearerRate) {
    // Answer marks the signal as dealt with, so the destructor of InterruptWatch does not end the
    // process a second time. It returns 128 plus the signal's number, 130 for SIGINT.
    const auto interrupted = [&] {
        PrintError("interrupted; nothing written");
        return interrupt.Answer();
    };
    std::int32_t modulationRate = 0;
    const std::unique_ptr<Block> bearer =
        LoadSound(o.bearer, o.bearerChannel, o.bearerChannelGiven, "--bearer-channel", bearerRate);
    if (!bearer) {
        return kExitFailure;
    }
    const std::unique_ptr<Block> modulation =
        LoadSound(o.modulation, o.modulationChannel, o.modulationChannelGiven,
                  "--modulation-channel", modulationRate);
    if (!modulation) {
        return kExitFailure;
    }
    // While the watch is active a signal is only recorded, so one that came during loading is
    // noticed here, before the analysis starts.
    if (interrupt.Interrupted()) {
        return interrupted();
    }
    const std::int32_t n2 = o.settings.modulationBlock;
    // A result of 0 means that no block of the modulation varies, so there is no spectrum to
    // impose. Testing it here ends the run before the progress line appears. The second message
    // gives the sample count and block size, as a sound shorter than one block ends up here too.
    if (AnalyzeModulation(*modulation, n2, o.settings.threads) == 0.0) {
        PrintError("Modulation signal seems empty?");
        PrintError(o.modulation + ": " + std::to_string(modulation->GetSize()) +
                   " samples, no block of " + std::to_string(n2) +
                   " of them varies; a smaller --modulation-block may help");
        return kExitFailure;
    }
    // Nothing is resampled. With blocks of 512, bin 10 lies at 937.5 Hz in a 48000 Hz modulation
    // but at about 861.3 Hz in a 44100 Hz bearer, so the imposed spectrum shifts in pitch.
    if (modulationRate != bearerRate) {
        PrintError("note: the modulation's sample rate (" + std::to_string(modulationRate) +
                   " Hz) differs from the bearer's (" + std::to_string(bearerRate) +
                   " Hz); its spectrum is laid onto the bearer's bin by bin");
    }

    // Declared outside the inner scope because it is needed after the bar is gone. The bar is
    // destroyed at the closing brace, before any message below is printed.
    MorphOutcome outcome;
    {
        ProgressBar bar(!o.quiet);
        // The callback does two jobs: it draws the progress and, by returning false, asks Morph to
        // stop once a signal has been recorded.
        outcome = Morph(*bearer, *modulation, o.balance, o.compression, o.settings,
                        [&](std::int32_t pass, std::int32_t frames) {
                            bar.Show(pass, frames);
                            return !interrupt.Interrupted();
                        });
    }
    // The second test catches a signal that arrived after the last progress call. The morph is
    // then complete, but its result is dropped and the exit code still tells of the signal.
    if (outcome.status == MorphStatus::Aborted || interrupt.Interrupted()) {
        return interrupted();
    }
    if (outcome.status == MorphStatus::ModulationEmpty) {
        PrintError("Modulation signal seems empty?");
        return kExitFailure;
    }
    // An empty optional stands for two cases, values that are not finite and a silent result. The
    // tests below tell them apart, and the scan for finite values runs only when the conversion
    // has failed.
    std::optional<std::vector<std::int16_t>> converted = BlockToSamples(*outcome.result);
    if (!converted && !IsFiniteEverywhere(*outcome.result)) {
        PrintError("the morphed sound is not a finite number everywhere (the mix values are too "
                   "large); nothing written");
        return kExitFailure;
    }
    if (!converted) {
        std::string why;
        // Adds the likely cause of silence: a bearer of 300 samples with a block of 512 does not
        // fill a single block.
        if (bearer->GetSize() < o.settings.bearerBlock) {
            why = ": the bearer (" + std::to_string(bearer->GetSize()) +
                  " samples) is shorter than one bearer block (" +
                  std::to_string(o.settings.bearerBlock) + ")";
        }
        PrintError("the morphed sound is silent; nothing written" + why);
        return kExitFailure;
    }
    // The caller's vector is touched only here, so it stays empty on every failure.
    samples = std::move(*converted);
    return -1;
}

} // namespace

int RunMorph(const Args& args) {
    Options o;
    if (const int exit = ParseOptions(args, o); exit >= 0) {
        return exit;
    }
    std::vector<std::int16_t> samples;
    std::int32_t bearerRate = 0;
    // Signals stop the morph through its progress callback; during the
    // write they end the process at once, removing the temporary file.
    try {
        // Lives only inside the try block. Its destructor ends the watch before the write begins,
        // and also before a catch handler runs. A signal that nobody has answered by then ends the
        // process in that destructor, so the write is not started.
        const InterruptWatch interrupt;
        if (const int exit = MorphToSamples(o, interrupt, samples, bearerRate); exit >= 0) {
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
    // The output is mono, so the number of samples is also the number of frames.
    const auto count = static_cast<std::int32_t>(samples.size());
    if (const Result<void> written =
            WriteWaveOutput(o.output, samples.data(), count, 1, bearerRate);
        !written) {
        PrintError(written.error().CliLine());
        return kExitFailure;
    }
    // Called only after the write has succeeded; an ending signal before this point reports that
    // nothing was written.
    NoteWritten();
    // --quiet drops this summary and the progress line, while errors and notes are still printed.
    if (!o.quiet) {
        // The stream depends on the output name, because standard output may be carrying the WAV
        // data. 88200 frames at 44100 Hz are shown as 2.000 s.
        SummaryStream(o.output) << "Wrote " << OutputName(o.output) << ": 16-bit mono, "
                                << bearerRate << " Hz, " << count << " frames ("
                                << Seconds(static_cast<double>(count) / bearerRate) << ")\n";
    }
    return kExitOk;
}
