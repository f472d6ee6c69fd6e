// Turning a WAV file into a sound Block: one channel, mean removed,
// m_dDelta = 1 / sample rate.
#pragma once

#include "audio/WaveSource.h"
#include "block/Block.h"
#include "block/FileError.h"

#include <cstdint>
#include <memory>
#include <string>

// A sound as loaded, with the sample rate of its file.
struct SoundFile {
    std::unique_ptr<Block> block;
    std::int32_t sampleRate = 0;
};

// Reads fileName with ReadWaveFile (channel -1: the user is asked for a
// two-channel file). Fails with the reader's error, or when the file holds
// fewer than 2 samples with an error whose text is empty (the window says
// nothing) and whose detail says so.
Result<SoundFile> LoadSoundFile(const std::string& fileName, std::int32_t channel = -1);
// The same from any source (standard input read into memory); fileName is
// what an error names.
Result<SoundFile> LoadSoundSource(WaveSource& source, const std::string& fileName,
                                  std::int32_t channel = -1);

// The same with the program's older signature: null on any failure, whose
// reason goes to *error when error is given; sampleRate is the file's
// whenever the file could be read.
std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate,
                                      FileError* error = nullptr);
