// kelvane-cli convert IN.wav OUT.wav [--channel left|right]: one channel of
// a WAV file through the program's own reader and writer, as 16-bit mono at
// the file's sample rate.
#include "cli/ChannelOption.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/StandardStreams.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr const char* kVerb = "convert";
constexpr const char* kHelp =
    "Usage: kelvane-cli convert IN.wav OUT.wav [--channel left|right]\n"
    "Reads one channel of IN.wav (for a two-channel file the one --channel\n"
    "names, left by default) and writes it to OUT.wav as 16-bit mono at\n"
    "the same sample rate. - as IN.wav reads standard input, as OUT.wav writes\n"
    "standard output.\n";

} // namespace

// Both verb-specific checks and the parser can end the run early. ParseFilesAndChannel returns a
// negative number to go on, and 0 also ends the run because kExitOk is 0.
int RunConvert(const Args& args) {
    Args files;
    std::int32_t channel = 0;
    bool channelGiven = false;
    if (const int code = ParseFilesAndChannel(args, kVerb, kHelp, files, channel, channelGiven);
        code >= 0) {
        return code;
    }
    if (files.size() != 2) {
        return UsageError(kVerb, "expects an input and an output WAV file");
    }
    const std::string& in = files[0];
    const std::string& out = files[1];
    // An empty refusal means that standard output may be used. It is asked for before the input is
    // read, so a refused output costs no reading.
    if (IsStandardStream(out)) {
        if (const std::string refused = StandardOutputRefusal(); !refused.empty()) {
            return UsageError(kVerb, refused);
        }
    }

    std::int32_t count = 0;
    std::int32_t sampleRate = 0;
    // A null option name tells the reader that no channel was chosen on the command line. count
    // and sampleRate are filled in by this call.
    const auto samples =
        ReadWaveChannel(in, channel, channelGiven ? "--channel" : nullptr, count, sampleRate);
    if (!samples) {
        return kExitFailure;
    }
    if (const Result<void> written = WriteWaveOutput(out, samples->data(), count, 1, sampleRate);
        !written) {
        PrintError(written.error().CliLine());
        return kExitFailure;
    }
    // Must follow a successful write: from here an ending signal no longer reports "nothing
    // written".
    NoteWritten();
    char duration[32];
    // Dividing as double keeps the fraction: 66150 frames at 44100 Hz give 1.500.
    std::snprintf(duration, sizeof duration, "%.3f",
                  static_cast<double>(count) / static_cast<double>(sampleRate));
    SummaryStream(out) << "Wrote " << OutputName(out) << ": 16-bit mono, " << sampleRate << " Hz, "
                       << count << " frames (" << duration << " s)\n";
    return kExitOk;
}
