// Writing 16-bit PCM WAV files with the canonical 44-byte header.
//
// An existing file is replaced only by a complete new one: the samples go to
// a temporary file in the same folder, which is renamed over the target once
// every write, the flush to disk and the close succeeded; a replaced file
// keeps its permissions, a symbolic link keeps pointing at the file it named,
// and a file the user may not write is refused, as opening it would be.
// A target that exists but is not a regular file (/dev/null, a pipe) is
// written directly. On any failure the temporary file is removed, the old
// file is left as it was and "Can not create " + name, titled "Error", goes
// to the WaveUser.
//
// Runs on one thread at a time (the WaveUser is shared).
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr const char* kCanNotCreateText = "Can not create ";
// Values per write call; the program has always used 32678, not 32768.
constexpr std::int32_t kWavePieceValues = 32678;
constexpr std::size_t kWaveHeaderSize = 44;

// The header of a file of count 16-bit values: "RIFF", data size + 36,
// "WAVE", a 16-byte "fmt " chunk (PCM, channels, sampleRate, block align
// channels * 2, bytes per second block align * rate, 16 bits), "data", size.
std::array<std::uint8_t, kWaveHeaderSize> MakeWaveHeader(std::int32_t count, std::int16_t channels,
                                                         std::int32_t sampleRate);

// count is the total number of 16-bit values (interleaved by channel).
// Returns true when the file was written completely. Refused like a file
// that cannot be created: a negative count, fewer than 1 channel, a sample
// rate below 1, or more samples than a WAV file's 32-bit sizes can hold.
bool WriteWave(const std::string& fileName, const std::int16_t* samples, std::int32_t count,
               std::int16_t channels, std::int32_t sampleRate);
