// Sounds and mix functions for the morph tests, and the reference morph: the
// frame loop written step by step with the signal library's operations, as
// the morph is defined, for comparison with the fused, threaded engine.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <functional>
#include <memory>

// A chord of a few harmonic tones with a slow swell, mean removed, spacing
// 1 / 44100: a bearer with structure in every bin.
Block ChordSound(std::int32_t length, std::uint32_t seed = 1);
// Noise whose spectral envelope changes over time, like a voice: a
// modulation. gaps: stretches of digital silence (exact zeros) and of a
// constant offset are cut into it.
Block VoiceLikeSound(std::int32_t length, bool gaps = false, std::uint32_t seed = 2);

// kMixSize values of value(x) with x from 0 to 1.
Block MixCurve(const std::function<double(double)>& value);
Block ConstantMix(double value);

std::unique_ptr<Block> ReferenceMorph(const Block& bearer, const Block& modulation,
                                      const Block& balance, const Block& compression,
                                      std::int32_t n1, std::int32_t n2);

// Largest |a[i] - b[i]|; the sizes must agree.
double MaxDifference(const Block& a, const Block& b);
double Peak(const Block& b);
