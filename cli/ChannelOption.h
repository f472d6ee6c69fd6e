// The --channel option of the verbs that read one channel of a WAV file, and
// the read itself as those verbs do it: the channel question answered from
// the option, a refusal printed as one line, and a note when the option was
// given for a file that has not two channels.
#pragma once

#include "cli/Commands.h"
#include "cli/OptionParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "left" is 0, "right" 1; anything else is refused.
bool ParseChannel(const std::string& value, std::int32_t& channel);

// Parses "FILE... [--channel left|right] [--help]" for verb. Returns -1 to go
// on, otherwise the exit code (help printed, or a usage error reported).
int ParseFilesAndChannel(const Args& args, const char* verb, const char* help, Args& files,
                         std::int32_t& channel, bool& channelGiven);

// Reads one channel of fileName; on failure prints "kelvane-cli: <file>:
// <why>" and returns nothing. option names the channel option the user
// gave (for the note), or is null when none was given.
std::optional<std::vector<std::int16_t>> ReadWaveChannel(const std::string& fileName,
                                                         std::int32_t channel, const char* option,
                                                         std::int32_t& count,
                                                         std::int32_t& sampleRate);
