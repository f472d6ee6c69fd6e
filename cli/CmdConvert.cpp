// kelvane-cli convert IN.wav OUT.wav [--channel left|right]: one channel of
// a WAV file through the program's own reader and writer, as 16-bit mono at
// the file's sample rate.
#include "audio/WaveReader.h"
#include "audio/WaveWriter.h"
#include "cli/CliWaveUser.h"
#include "cli/Commands.h"
#include "cli/Explain.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr const char* kVerb = "convert";

bool ParseChannel(const std::string& value, std::int32_t& channel) {
    if (value == "left") {
        channel = 0;
    } else if (value == "right") {
        channel = 1;
    } else {
        return false;
    }
    return true;
}

} // namespace

int RunConvert(const Args& args) {
    Args files;
    std::int32_t channel = 0;
    bool channelGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help") {
            std::cout << "Usage: kelvane-cli convert IN.wav OUT.wav [--channel left|right]\n"
                         "Reads one channel of IN.wav (for a two-channel file the one --channel\n"
                         "names, left by default) and writes it to OUT.wav as 16-bit mono at\n"
                         "the same sample rate.\n";
            return kExitOk;
        } else if (a == "--channel" || a.rfind("--channel=", 0) == 0) {
            std::string value;
            if (a == "--channel") {
                if (i + 1 >= args.size()) {
                    return UsageError(kVerb, "--channel needs a value: left or right");
                }
                value = args[++i];
            } else {
                value = a.substr(sizeof "--channel=" - 1);
            }
            if (!ParseChannel(value, channel)) {
                return UsageError(kVerb, "--channel must be left or right, not '" + value + "'");
            }
            channelGiven = true;
        } else {
            return UsageError(kVerb, "unknown option '" + a + "'");
        }
    }
    if (files.size() != 2) {
        return UsageError(kVerb, "expects an input and an output WAV file");
    }
    const std::string& in = files[0];
    const std::string& out = files[1];

    CliWaveUser user(channel);
    ScopedWaveUser installed(user);
    std::int32_t count = 0;
    std::int32_t sampleRate = 0;
    std::int32_t decided = -1;
    const auto samples = ReadWave(in, count, sampleRate, decided);
    if (!samples) {
        ExplainRefusal(in);
        return kExitFailure;
    }
    if (channelGiven && !user.WasAsked()) {
        PrintError("note: " + in + " is not a two-channel file; --channel is ignored");
    }
    if (!WriteWave(out, samples->data(), count, 1, sampleRate)) {
        return kExitFailure;
    }
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f",
                  static_cast<double>(count) / static_cast<double>(sampleRate));
    std::cout << "Wrote " << out << ": 16-bit mono, " << sampleRate << " Hz, " << count
              << " frames (" << duration << " s)\n";
    return kExitOk;
}
