// Test sounds for the spectrogram tests: a Block of samples at a sample
// rate, each sample given by a function of its time in seconds.
#pragma once

#include "block/Block.h"

#include <cmath>
#include <cstdint>
#include <numbers>

template <typename F>
Block MakeSound(double dRate, std::int32_t iSamples, F sample) {
    Block b(iSamples);
    b.Delta() = 1.0 / dRate;
    for (std::int32_t i = 0; i < iSamples; ++i) {
        b.At(i) = sample(i / dRate);
    }
    return b;
}

inline double Sine(double dHz, double t, double dAmplitude = 1.0) {
    return dAmplitude * std::sin(2.0 * std::numbers::pi * dHz * t);
}
