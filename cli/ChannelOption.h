// The channel options of the verbs that read sound files (--channel,
// --bearer-channel, --modulation-channel), and the read itself as those
// verbs do it: the channel question answered from the option, a refusal
// printed as one line, and notes for an option the file did not need and
// for a file that is cut short.
#pragma once

#include "audio/Sound.h"
#include "cli/Commands.h"
#include "cli/OptionParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a channel option said. left and right answer the question of a
// two-channel file; a number N (from 1) names channel N - 1 of any file.
struct ChannelChoice {
    const char* option = "--channel"; // the option's name, for the messages
    std::int32_t channel = 0;         // 0 first (left)
    bool given = false;
    bool numbered = false;

    // Parses value; false (and the choice as it was) when it is none of them.
    bool Parse(const std::string& value);
    // Why value is no channel: "NAME must be left or right, not 'x', or a
    // channel number from 1".
    std::string Problem(const std::optional<std::string>& value) const;
    // Declares the option on parser.
    void Declare(OptionParser& parser);
};

// Parses "FILE... [--channel left|right|N] [--help]" for verb. Returns -1 to
// go on, otherwise the exit code (help printed, or a usage error reported).
int ParseFilesAndChannel(const Args& args, const char* verb, const char* help, Args& files,
                         ChannelChoice& channel);

// Reads fileName; on failure prints "kelvane-cli: <file>: <why>" and returns
// nothing. bothOfStereo keeps both channels of a two-channel file; threads
// convert a WAV file's parts (0: one per CPU).
std::optional<LoadedSound> LoadForCli(const std::string& fileName, const ChannelChoice& channel,
                                      bool bothOfStereo = false, int threads = 1);

// The same read of one channel as 16-bit samples, floats rounded to the
// nearest (for the player).
std::optional<std::vector<std::int16_t>> ReadWaveChannel(const std::string& fileName,
                                                         const ChannelChoice& channel,
                                                         std::int32_t& count,
                                                         std::int32_t& sampleRate);
