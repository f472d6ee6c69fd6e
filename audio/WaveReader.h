// Reading one channel of a WAV file as 16-bit signed samples.
//
// Accepts integer PCM (format tag 1, or WAVE_FORMAT_EXTENSIBLE with the PCM
// sub-format): 8-bit with 1 to 4 channels, converted as (b - 128) * 256, and
// 16-bit with 1 or 2 channels, taken as stored. The chunks are found as
// WaveHeader.h describes; only the frames the file really holds are read,
// an incomplete last frame is dropped.
//
// A failure is returned as a FileError whose text the window shows titled
// "Error": "Can not load " + name (no such file, no usable header, no
// sample data; empty for an empty name) or "Unexpected kind of data -
// format is not supported!"; its detail says why (the system's reason, what
// in the format is refused). The channel is decided as for every format
// (SoundRequest.h: DecideChannel), through the ChannelQuestion the caller
// passes; for a two-channel file the question comes first, then the format
// check.
//
// Reads of distinct sources may run on distinct threads; a question's
// remembered channel is the caller's to share.
#pragma once

#include "audio/SoundRequest.h"
#include "audio/WaveHeader.h"
#include "audio/WaveSource.h"
#include "system/FileError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One channel of a file as read.
struct WaveSamples {
    std::vector<std::int16_t> samples;
    std::int32_t sampleRate = 0;
    std::int32_t channel = 0; // the channel read (0 left/first)
};

// Reads the samples of one channel: channel < 0 lets the reader decide (ask
// the question for a two-channel file, channel 0 otherwise), channel >= 0
// names it, and a channel the file does not have is refused as an
// unsupported format.
Result<WaveSamples> ReadWaveFile(const std::string& fileName, std::int32_t channel,
                                 const ChannelQuestion& question = {});
// The same from any source; fileName is what the error names.
Result<WaveSamples> ReadWaveSource(WaveSource& source, const std::string& fileName,
                                   std::int32_t channel, const ChannelQuestion& question = {});
// The layout of a file ReadWaveFile would read, without asking for a
// channel; otherwise the error it would give.
Result<WaveLayout> InspectWaveFile(const std::string& fileName);
// The same from any source.
Result<WaveLayout> InspectWaveSource(WaveSource& source, const std::string& fileName);

// The same reads with the program's older signatures; a failure's reason
// goes to *error when error is given. Reads the samples of one channel. channel < 0 lets the reader
// decide (ask the question for a two-channel file, channel 0 otherwise) and receives the decision;
// channel >= 0 names it, and a channel the file does not have is refused as an unsupported format.
// Returns nothing on failure, with count and sampleRate untouched; otherwise count is the number of
// samples returned.
std::optional<std::vector<std::int16_t>> ReadWave(const std::string& fileName, std::int32_t& count,
                                                  std::int32_t& sampleRate, std::int32_t& channel,
                                                  FileError* error = nullptr,
                                                  const ChannelQuestion& question = {});

// The same from any source; fileName is what the user is shown.
std::optional<std::vector<std::int16_t>>
ReadWaveFrom(WaveSource& source, const std::string& fileName, std::int32_t& count,
             std::int32_t& sampleRate, std::int32_t& channel, FileError* error = nullptr,
             const ChannelQuestion& question = {});

// Converts frames first .. first + count - 1 of the given channels into
// their arrays (outs[c] gets channel channels[c]), reading the data chunk in
// pieces; false on a read error. The layout's format must be supported and
// the frames inside FrameCount(layout). The one conversion of the reader.
bool ReadWaveFrames(WaveSource& source, const WaveLayout& layout, std::int64_t first,
                    std::int64_t count, std::span<const std::int32_t> channels,
                    std::span<std::int16_t* const> outs);

// InspectWaveFile as true with the layout, or false.
bool InspectWave(const std::string& fileName, WaveLayout& layout, FileError* error = nullptr);

// What the reader converts, for the detail of an unsupported format.
inline constexpr const char* kWaveFormatsRead =
    "kelvane reads integer PCM, 8-bit with 1 to 4 channels or 16-bit with 1 or 2";
