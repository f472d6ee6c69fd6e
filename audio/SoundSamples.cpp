/*
 * Converts stored samples, all on the 16-bit scale, into the numbers an output encoding wants.
 * Blocks are rounded directly; loaded channels go through doubles first, so one loop serves both
 * integer and float storage.
 */
#include "audio/SoundSamples.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamped first, so that the rounding never leaves the range.
template <typename Sample>
Sample Rounded(double v, double lo, double hi) {
    // Rounding 32767.6 first would give 32768, which a 16-bit sample can not hold.
    return static_cast<Sample>(std::lround(std::clamp(v, lo, hi)));
}

} // namespace

// A mean removed at loading is not added back.
std::vector<std::int16_t> SoundSamples(const Block& sound) {
    const double* data = sound.Data();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(sound.GetSize()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = Rounded<std::int16_t>(data[i], -32768.0, 32767.0);
    }
    return samples;
}

std::int32_t SoundRate(const Block& sound) {
    // Rounded because the reciprocal of a reciprocal may land just below the rate, and a plain
    // cast would lose 1 Hz.
    return static_cast<std::int32_t>(std::lround(1.0 / sound.Delta()));
}

std::vector<std::int16_t> ChannelSamples(const SoundChannel& channel) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(channel.Length()));
    ChannelToEncoding(channel, SampleEncoding::Pcm16, 0, channel.Length(), samples.data());
    return samples;
}

void ChannelToEncoding(const SoundChannel& channel, SampleEncoding encoding, std::int64_t first,
                       std::int32_t count, void* out) {
    std::vector<double> values(static_cast<std::size_t>(count));
    channel.RawView().Take(static_cast<std::int32_t>(first), count, values.data());
    for (std::int32_t i = 0; i < count; ++i) {
        const double v = values[static_cast<std::size_t>(i)];
        switch (encoding) {
        case SampleEncoding::Pcm16:
            static_cast<std::int16_t*>(out)[i] = Rounded<std::int16_t>(v, -32768.0, 32767.0);
            break;
        case SampleEncoding::Pcm24:
            // 100.5 becomes 25728; full scale, 32768 * 256, is held at 8388607.
            static_cast<std::int32_t*>(out)[i] =
                Rounded<std::int32_t>(v * 256.0, -8388608.0, 8388607.0);
            break;
        case SampleEncoding::Float32:
            // Not clamped: peaks above full scale survive.
            static_cast<float*>(out)[i] = static_cast<float>(v / 32768.0);
            break;
        }
    }
}
