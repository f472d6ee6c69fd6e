#include "audio/SoundSamples.h"

#include <algorithm>
#include <cmath>

std::vector<std::int16_t> SoundSamples(const Block& sound) {
    const double* data = sound.Data();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(sound.GetSize()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Clamped first, so that the rounding never leaves the 16-bit range.
        samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(data[i], -32768.0, 32767.0)));
    }
    return samples;
}

std::int32_t SoundRate(const Block& sound) {
    return static_cast<std::int32_t>(std::lround(1.0 / sound.Delta()));
}
