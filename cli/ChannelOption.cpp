/*
 * Turns the --channel option into a channel number and reads one channel of a sound file or of
 * standard input as 16-bit samples. The reader's channel question is answered by a CliWaveUser
 * installed for the length of the read, which afterwards tells whether the option mattered.
 */
#include "cli/ChannelOption.h"

#include "audio/WaveReader.h"
#include "cli/CliWaveUser.h"
#include "cli/StandardStreams.h"

// channel is written only when value is accepted.
bool ParseChannel(const std::string& value, std::int32_t& channel) {
    if (value == "left" || value == "right") {
        channel = value == "left" ? 0 : 1;
        return true;
    }
    return false;
}

// channelGiven is only ever set to true here, so the caller must initialise it, and channel's
// default too.
int ParseFilesAndChannel(const Args& args, const char* verb, const char* help, Args& files,
                         std::int32_t& channel, bool& channelGiven) {
    OptionParser parser(verb, help);
    // The callback returns the message for a bad value and an empty string for a good one.
    parser.Value("--channel", [&](const std::optional<std::string>& value) -> std::string {
        if (!value) {
            return "--channel needs a value: left or right";
        }
        if (!ParseChannel(*value, channel)) {
            return "--channel must be left or right, not '" + *value + "'";
        }
        channelGiven = true;
        return {};
    });
    return parser.Parse(args, files);
}

namespace {

// A named file, or "-": all of standard input, parsed in memory.
Result<WaveSamples> ReadWaveInput(const std::string& fileName) {
    if (!IsStandardStream(fileName)) {
        return ReadWaveFile(fileName, -1);
    }
    return ParseStandardInput(
        [](WaveSource& source) { return ReadWaveSource(source, kStandardInputName, -1); });
}

} // namespace

std::optional<std::vector<std::int16_t>> ReadWaveChannel(const std::string& fileName,
                                                         std::int32_t channel, const char* option,
                                                         std::int32_t& count,
                                                         std::int32_t& sampleRate) {
    // user is declared before installed, so it is destroyed after it and outlives the
    // installation.
    CliWaveUser user(channel);
    ScopedWaveUser installed(user);
    Result<WaveSamples> read = ReadWaveInput(fileName);
    if (!read) {
        PrintError(read.error().CliLine());
        return std::nullopt;
    }
    // A null option suppresses this note, which does not make the read fail.
    if (option != nullptr && !user.WasAsked()) {
        PrintError("note: " + fileName + " is not a two-channel file; " + option + " is ignored");
    }
    // The count is taken before the samples are moved out; on failure neither output is written.
    count = static_cast<std::int32_t>(read.value().samples.size());
    sampleRate = read.value().sampleRate;
    return std::move(read.value().samples);
}
