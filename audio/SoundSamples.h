// Turning a sound Block back into 16-bit samples at its own level, for
// listening to an input as it was loaded.
//
// Each value is rounded to the nearest integer (halves away from zero) and
// held within -32768 ... 32767; nothing is scaled. (BlockToSamples, which
// scales the morph's result to full range, is for the result.) The sample
// rate is the integer nearest to 1 / the block's spacing. Pure functions.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <vector>

std::vector<std::int16_t> SoundSamples(const Block& sound);

// The block's spacing must be positive.
std::int32_t SoundRate(const Block& sound);
