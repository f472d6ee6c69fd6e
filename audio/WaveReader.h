// Reading one channel of a WAV file as 16-bit signed samples.
//
// Accepts 8-bit (1 to 4 channels) and 16-bit (1 or 2 channels) integer PCM.
// Errors go to the installed WaveUser ("Can not load " + name, or
// "Unexpected kind of data - format is not supported!", titled "Error").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The channel used by the last read (0 left/first, 1 right); the channel
// question opens with it. Lives for the whole process.
extern std::int32_t ChannelToUse;

// Reads the samples of one channel. channel < 0 lets the reader decide (ask
// the user for a two-channel file, channel 0 otherwise) and receives the
// decision; channel >= 0 names it. Returns nothing on failure, with count and
// sampleRate untouched; otherwise count is the number of samples returned.
std::optional<std::vector<std::int16_t>> ReadWave(const std::string& fileName, std::int32_t& count,
                                                  std::int32_t& sampleRate, std::int32_t& channel);
