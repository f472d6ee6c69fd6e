// Turning a WAV file into a sound Block: one channel, mean removed,
// m_dDelta = 1 / sample rate.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <memory>
#include <string>

// Reads fileName with ReadWave (channel -1: the user is asked for a
// two-channel file). Returns null when the reader failed (it has reported
// why) or the file holds fewer than 2 samples (nothing is reported).
std::unique_ptr<Block> ReadSoundBlock(const std::string& fileName, std::int32_t& sampleRate);
