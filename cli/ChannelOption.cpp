#include "cli/ChannelOption.h"

#include "audio/SoundLoader.h"
#include "audio/SoundSamples.h"
#include "cli/StandardStreams.h"

#include <charconv>

bool ChannelChoice::Parse(const std::string& value) {
    if (value == "left" || value == "right") {
        channel = value == "left" ? 0 : 1;
        given = true;
        numbered = false;
        return true;
    }
    std::int32_t n = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, n);
    if (ec != std::errc() || ptr != end || n < 1 || n > 65535) {
        return false;
    }
    channel = n - 1;
    given = true;
    numbered = true;
    return true;
}

std::string ChannelChoice::Problem(const std::optional<std::string>& value) const {
    return std::string(option) + " must be left or right" +
           (value ? ", not '" + *value + "'," : "") + " or a channel number from 1";
}

void ChannelChoice::Declare(OptionParser& parser) {
    parser.Value(option, [this](const std::optional<std::string>& value) -> std::string {
        if (!value) {
            return std::string(option) + " needs a value: left, right or a channel number";
        }
        return Parse(*value) ? std::string() : Problem(value);
    });
}

int ParseFilesAndChannel(const Args& args, const char* verb, const char* help, Args& files,
                         ChannelChoice& channel) {
    OptionParser parser(verb, help);
    channel.Declare(parser);
    return parser.Parse(args, files);
}

std::optional<LoadedSound> LoadForCli(const std::string& fileName, const ChannelChoice& channel,
                                      bool bothOfStereo, int threads) {
    SoundRequest request;
    request.bothOfStereo = bothOfStereo;
    request.threads = threads;
    // The channel question is answered from the option: left or right for a
    // two-channel file; a number answers for a file with more channels too,
    // which is refused without one.
    bool asked = false;
    std::int32_t neededAmong = 0;
    ChannelQuestion& question = request.question;
    question.chooseChannel = [&](const std::string&, std::int32_t* pChannel) {
        asked = true;
        *pChannel = channel.channel;
    };
    if (channel.numbered) {
        question.named = channel.channel;
    }
    question.chooseAmong = [&](const std::string&, const std::string&, std::int32_t channels) {
        neededAmong = channels;
        return ChannelQuestion::kNotAsked;
    };
    // A named file, or "-": all of standard input, parsed in memory.
    Result<LoadedSound> loaded =
        IsStandardStream(fileName) ? ParseStandardInput([&](WaveSource& source) {
            return LoadSoundFrom(source, kStandardInputName, request);
        })
                                   : LoadSound(fileName, request);
    if (!loaded) {
        FileError error = loaded.error();
        if (neededAmong > 0) {
            error.detail =
                "give " + std::string(channel.option) + " 1 to " + std::to_string(neededAmong);
        }
        PrintError(error.CliLine());
        return std::nullopt;
    }
    LoadedSound& sound = loaded.value();
    // A named channel answers every file with more than two channels.
    asked = asked || (channel.numbered && sound.info.channels > 2);
    if (channel.given && !asked) {
        PrintError("note: " + fileName +
                   (sound.channels.size() == 2 ? " keeps both its channels; "
                                               : " is not a two-channel file; ") +
                   channel.option + " is ignored");
    }
    if (!sound.notice.empty()) {
        PrintError("note: " + sound.notice);
    }
    return std::move(sound);
}

std::optional<std::vector<std::int16_t>> ReadWaveChannel(const std::string& fileName,
                                                         const ChannelChoice& channel,
                                                         std::int32_t& count,
                                                         std::int32_t& sampleRate) {
    std::optional<LoadedSound> sound = LoadForCli(fileName, channel);
    if (!sound) {
        return std::nullopt;
    }
    count = sound->Length();
    sampleRate = sound->sampleRate;
    return ChannelSamples(sound->channels.front());
}
