// Writing 16-bit PCM WAV files with the canonical 44-byte header.
//
// An existing file is replaced only by a complete new one: the samples go to
// a temporary file in the same folder, which is renamed over the target once
// every write and the close succeeded. On failure the old file is left as it
// was and "Can not create " + name, titled "Error", goes to the WaveUser.
#pragma once

#include <cstdint>
#include <string>

// count is the total number of 16-bit values (interleaved by channel).
// Returns true when the file was written completely.
bool WriteWave(const std::string& fileName, const std::int16_t* samples, std::int32_t count,
               std::int16_t channels, std::int32_t sampleRate);
