#include "cli/ChannelOption.h"

#include "audio/WaveReader.h"
#include "cli/CliWaveUser.h"
#include "cli/Explain.h"
#include "cli/OptionValue.h"

#include <iostream>

bool ParseChannel(const std::string& value, std::int32_t& channel) {
    if (value == "left" || value == "right") {
        channel = value == "left" ? 0 : 1;
        return true;
    }
    return false;
}

int ParseFilesAndChannel(const Args& args, const char* verb, const char* help, Args& files,
                         std::int32_t& channel, bool& channelGiven) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        bool missing = false;
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help") {
            std::cout << help;
            return kExitOk;
        } else if (OptionValue(args, i, "--channel", value, missing)) {
            if (missing) {
                return UsageError(verb, "--channel needs a value: left or right");
            }
            if (!ParseChannel(value, channel)) {
                return UsageError(verb, "--channel must be left or right, not '" + value + "'");
            }
            channelGiven = true;
        } else {
            return UsageError(verb, "unknown option '" + a + "'");
        }
    }
    return -1;
}

std::optional<std::vector<std::int16_t>> ReadWaveChannel(const std::string& fileName,
                                                         std::int32_t channel, const char* option,
                                                         std::int32_t& count,
                                                         std::int32_t& sampleRate) {
    CliWaveUser user(channel);
    ScopedWaveUser installed(user);
    std::int32_t decided = -1;
    auto samples = ReadWave(fileName, count, sampleRate, decided);
    if (!samples) {
        ExplainRefusal(fileName);
        return std::nullopt;
    }
    if (option != nullptr && !user.WasAsked()) {
        PrintError("note: " + fileName + " is not a two-channel file; " + option + " is ignored");
    }
    return samples;
}
