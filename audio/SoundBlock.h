// Turning a sound file into sound Blocks, as the window holds them: one
// channel, mean removed, m_dDelta = 1 / sample rate.
#pragma once

#include "audio/SoundLoader.h"
#include "audio/WaveSource.h"
#include "block/Block.h"
#include "system/FileError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A sound as loaded, with the sample rate of its file.
struct SoundFile {
    std::unique_ptr<Block> block;
    std::int32_t sampleRate = 0;
    std::int32_t channel = 0; // block's channel in the file (0 first)
    // The other channel of a two-channel file, when the request kept both.
    std::unique_ptr<Block> other;
    // A cut-short file's notice (LoadedSound::notice); empty for a whole file.
    std::string notice;
};

// Reads fileName with LoadSound (channel -1: decided without a question,
// the first of a two-channel file). Fails with the loader's error, or when
// the file holds fewer than 2 samples with an error whose text is empty
// (the window says nothing) and whose detail says so.
Result<SoundFile> LoadSoundFile(const std::string& fileName, std::int32_t channel = -1);
// The same with any request (both channels of a two-channel file, a
// question that decides the channel).
Result<SoundFile> LoadSoundFile(const std::string& fileName, const SoundRequest& request);
// The same from any source (standard input read into memory); fileName is
// what an error names.
Result<SoundFile> LoadSoundSource(WaveSource& source, const std::string& fileName,
                                  std::int32_t channel = -1);

// The same with the program's older signature: null on any failure, whose
// reason goes to *error when error is given; sampleRate is the file's
// whenever the file could be read. The question decides the channel.
std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate,
                                      FileError* error = nullptr,
                                      const ChannelQuestion& question = {});
