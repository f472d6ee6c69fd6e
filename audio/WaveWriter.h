// Writing 16-bit PCM WAV files with the canonical 44-byte header.
//
// The file is written through SafeReplace (system/SafeFile.h), under the
// rules of every file the program writes: an existing file is replaced only
// by a complete new one and keeps its permissions, a symbolic link keeps
// pointing at the file it named, a file the user may not write is refused,
// a device or pipe (/dev/null) is written directly; on any failure the old
// file is left as it was. The failure is "Can not create " + name with the
// system's reason as detail; nothing is shown to the user here.
//
// Any thread.
#pragma once

#include "system/FileError.h"
#include "system/SafeFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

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
// Supplies values done .. done + n - 1 of a file (interleaved by channel,
// whole frames): a pointer to them, valid until the next call.
using WaveValues = std::function<const std::int16_t*(std::int64_t done, std::int32_t n)>;
// The file's contents: the header of count values, then the values in
// pieces of at most kWavePieceValues. False when a write failed.
bool WriteWaveContents(FileSink& sink, std::int32_t count, std::int16_t channels,
                       std::int32_t sampleRate, const WaveValues& values);

// The same, with the reason of a failure.
Result<void> WriteWaveFile(const std::string& fileName, const std::int16_t* samples,
                           std::int32_t count, std::int16_t channels, std::int32_t sampleRate);
// The same file written straight to an open descriptor (standard output):
// header and samples in order, nothing temporary, nothing to seek. name is
// what the error names: "Can not write <name>" and the system's reason.
Result<void> WriteWaveStream(int fd, const std::string& name, const std::int16_t* samples,
                             std::int32_t count, std::int16_t channels, std::int32_t sampleRate);
