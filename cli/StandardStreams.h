// "-" as a file name: standard input where a verb reads a WAV file,
// standard output where it writes one, as sox and most sound tools take it
// (a file really named "-" is "./-").
//
// Standard input is read whole into memory and parsed there, so a pipe
// works like a file: up to the smaller of 4 GiB (the largest WAV file) and
// an eighth of the machine's memory (the morph needs several times the
// file's size besides), beyond which it is refused with a message.
// Standard output gets the WAV file straight, header first; the summary
// lines then go to stderr. Main thread.
#pragma once

#include "audio/WaveSource.h"
#include "system/FileError.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kStandardStreamName = "-";
inline constexpr const char* kStandardInputName = "standard input";
inline constexpr const char* kStandardOutputName = "standard output";

inline bool IsStandardStream(const std::string& fileName) {
    return fileName == kStandardStreamName;
}

// The most bytes ReadStandardInput takes.
std::uint64_t StandardInputLimit();

// All of standard input; refused when it is a terminal, beyond
// StandardInputLimit(), when memory runs out, or on a read error, with the
// reason.
Result<std::vector<std::uint8_t>> ReadStandardInput();

// Reads all of standard input and parses it in memory: parse(source)'s
// Result, or why standard input could not be read.
template <typename Parse>
auto ParseStandardInput(Parse parse) -> decltype(parse(std::declval<WaveSource&>())) {
    const Result<std::vector<std::uint8_t>> bytes = ReadStandardInput();
    if (!bytes) {
        return bytes.error();
    }
    MemoryWaveSource source(bytes.value().data(), bytes.value().size());
    return parse(source);
}

// Why standard output cannot take a WAV file (it is a terminal), or empty.
std::string StandardOutputRefusal();

// Writes a 16-bit WAV file to fileName (WriteWaveFile) or, for "-", to
// standard output (WriteWaveStream).
Result<void> WriteWaveOutput(const std::string& fileName, const std::int16_t* samples,
                             std::int32_t count, std::int16_t channels, std::int32_t sampleRate);

// How the summary names the output: "standard output" for "-".
inline std::string OutputName(const std::string& output) {
    return IsStandardStream(output) ? kStandardOutputName : output;
}

// Where a verb's summary goes: stderr when the sound goes to stdout.
std::ostream& SummaryStream(const std::string& output);
