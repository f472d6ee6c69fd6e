// The --bits option of the verbs that write sound files, and the format it
// makes with the output file's name: 16-bit by default; the container from
// the name's extension (.flac, .aif/.aiff; WAV for every other name, and
// for "-", standard output, which takes 16-bit WAV only). And the write
// itself, to a file or to standard output.
#pragma once

#include "audio/SoundWriter.h"
#include "cli/OptionParser.h"

#include <string>

struct BitsChoice {
    SampleEncoding encoding = SampleEncoding::Pcm16;

    // Declares --bits 16|24|32f on parser.
    void Declare(OptionParser& parser);
    // The format for fileName; a usage error's text when the container
    // cannot hold the encoding (empty otherwise) goes to problem.
    OutputFormat For(const std::string& fileName, std::string& problem) const;
};

// "16-bit mono", "24-bit stereo FLAC", "32-bit float mono AIFF": what a
// verb says it wrote (WAV goes unnamed, as it always has).
std::string WrittenText(const OutputFormat& format, std::int32_t channels);

// Writes output to fileName (WriteSoundFile) or, for "-", to standard
// output (WriteSoundStream).
Result<void> WriteSoundOutput(const std::string& fileName, const OutputFormat& format,
                              const SoundOutput& output);
