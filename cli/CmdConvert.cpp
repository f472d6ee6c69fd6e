// kelvane-cli convert IN OUT [--channel left|right|N] [--bits 16|24|32f]:
// one channel of any sound file the program reads, written as it is (not
// scaled) at its sample rate: 16-bit WAV by default, the container from
// OUT's extension; - as IN reads standard input, as OUT writes standard
// output (16-bit WAV).
#include "audio/SoundSamples.h"
#include "cli/ChannelOption.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/OutputOption.h"
#include "cli/StandardStreams.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr const char* kVerb = "convert";
constexpr const char* kHelp =
    "Usage: kelvane-cli convert IN OUT [--channel left|right|N] [--bits 16|24|32f]\n"
    "Reads one channel of IN (any sound file kelvane reads; for a two-channel\n"
    "file the one --channel names, left by default; a file with more channels\n"
    "needs its number) and writes it to OUT as mono at the same sample rate,\n"
    "16-bit unless --bits says otherwise (32f: 32-bit float). OUT's extension\n"
    "picks the container: .flac, .aif or .aiff; WAV for any other name. - as IN\n"
    "reads standard input, as OUT writes standard output (16-bit WAV).\n";

} // namespace

int RunConvert(const Args& args) {
    Args files;
    ChannelChoice channel;
    BitsChoice bits;
    OptionParser parser(kVerb, kHelp);
    channel.Declare(parser);
    bits.Declare(parser);
    if (const int code = parser.Parse(args, files); code >= 0) {
        return code;
    }
    if (files.size() != 2) {
        return UsageError(kVerb, "expects an input and an output sound file");
    }
    const std::string& in = files[0];
    const std::string& out = files[1];
    std::string problem;
    const OutputFormat format = bits.For(out, problem);
    if (!problem.empty()) {
        return UsageError(kVerb, problem);
    }
    if (IsStandardStream(out)) {
        if (const std::string refused = StandardOutputRefusal(); !refused.empty()) {
            return UsageError(kVerb, refused);
        }
    }

    const std::optional<LoadedSound> sound = LoadForCli(in, channel);
    if (!sound) {
        return kExitFailure;
    }
    const SoundChannel& samples = sound->channels.front();
    const std::int32_t count = samples.Length();
    const std::int32_t sampleRate = sound->sampleRate;
    const SoundOutput output{1, sampleRate, count,
                             [&](std::int64_t first, std::int32_t n, void* to) {
                                 ChannelToEncoding(samples, format.encoding, first, n, to);
                             }};
    if (const Result<void> written = WriteSoundOutput(out, format, output); !written) {
        PrintError(written.error().CliLine());
        return kExitFailure;
    }
    NoteWritten();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f",
                  static_cast<double>(count) / static_cast<double>(sampleRate));
    SummaryStream(out) << "Wrote " << OutputName(out) << ": " << WrittenText(format, 1) << ", "
                       << sampleRate << " Hz, " << count << " frames (" << duration << " s)\n";
    return kExitOk;
}
