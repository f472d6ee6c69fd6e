// Sounds and mix functions for the morph tests, and the reference morph: the
// frame loop written step by step with the signal library's operations, as
// the morph is defined, for comparison with the fused, threaded engine.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A chord of a few harmonic tones with a slow swell, mean removed, spacing
// 1 / 44100: a bearer with structure in every bin.
Block ChordSound(std::int32_t length, std::uint32_t seed = 1);
// Noise whose spectral envelope changes over time, like a voice: a
// modulation. gaps: stretches of digital silence (exact zeros) and of a
// constant offset are cut into it.
Block VoiceLikeSound(std::int32_t length, bool gaps = false, std::uint32_t seed = 2);

// The formants of FormantSound, in Hz.
inline constexpr double kFormants[] = {700.0, 1800.0};
// A harmonic source (100 Hz) shaped with resonances at kFormants, at rate
// samples per second (at least 8000), mean removed: a sung vowel.
Block FormantSound(std::int32_t length, double rate);
// White noise: a bearer whose long-term spectrum is flat.
Block NoiseSound(std::int32_t length, double rate, std::uint32_t seed = 3);
// The frequencies (Hz, rising) of the count highest peaks of the sound's
// long-term spectrum below 4 kHz, smoothed over 300 Hz so that the
// harmonics of a voiced sound merge into its envelope; peaks at least
// 400 Hz apart.
std::vector<double> SpectrumPeaks(const Block& sound, double rate, int count);

// kMixSize values of value(x) with x from 0 to 1.
Block MixCurve(const std::function<double(double)>& value);
Block ConstantMix(double value);

// binsPerBin: 0 places the modulation's spectrum by bins (PlaceSpectrum),
// else by frequency with that many modulation bins per bearer bin.
std::unique_ptr<Block> ReferenceMorph(const Block& bearer, const Block& modulation,
                                      const Block& balance, const Block& compression,
                                      std::int32_t n1, std::int32_t n2, double binsPerBin = 0.0);

// Largest |a[i] - b[i]|; the sizes must agree.
double MaxDifference(const Block& a, const Block& b);
double Peak(const Block& b);
