// Reading one channel of a WAV file as 16-bit signed samples.
//
// Accepts integer PCM (format tag 1, or WAVE_FORMAT_EXTENSIBLE with the PCM
// sub-format): 8-bit with 1 to 4 channels, converted as (b - 128) * 256, and
// 16-bit with 1 or 2 channels, taken as stored. The chunks are found as
// WaveHeader.h describes; only the frames the file really holds are read,
// an incomplete last frame is dropped.
//
// Errors go to the installed WaveUser, titled "Error": "Can not load " +
// name (no such file, no usable header, no sample data; nothing is shown
// for an empty name) or "Unexpected kind of data - format is not
// supported!". For a two-channel file the channel question comes first,
// then the format check.
//
// Runs on one thread at a time: ChannelToUse and the WaveUser are shared.
#pragma once

#include "audio/WaveHeader.h"
#include "audio/WaveSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The channel used by the last read (0 left/first, 1 right); the channel
// question opens with it. Lives for the whole process.
extern std::int32_t ChannelToUse;

// Reads the samples of one channel. channel < 0 lets the reader decide (ask
// the user for a two-channel file, channel 0 otherwise) and receives the
// decision; channel >= 0 names it, and a channel the file does not have is
// refused as an unsupported format. Returns nothing on failure, with count
// and sampleRate untouched; otherwise count is the number of samples returned.
std::optional<std::vector<std::int16_t>> ReadWave(const std::string& fileName, std::int32_t& count,
                                                  std::int32_t& sampleRate, std::int32_t& channel);

// The same from any source; fileName is what the user is shown.
std::optional<std::vector<std::int16_t>> ReadWaveFrom(WaveSource& source,
                                                      const std::string& fileName,
                                                      std::int32_t& count, std::int32_t& sampleRate,
                                                      std::int32_t& channel);

// What ReadWave sees of a file, without asking for a channel or changing
// ChannelToUse: true with the layout of a file ReadWave would read; false
// after reporting the message ReadWave would give.
bool InspectWave(const std::string& fileName, WaveLayout& layout);

// The texts of the sound-file messages.
inline constexpr const char* kWaveErrorTitle = "Error";
inline constexpr const char* kCanNotLoadText = "Can not load ";
inline constexpr const char* kUnsupportedFormatText =
    "Unexpected kind of data - format is not supported!";
