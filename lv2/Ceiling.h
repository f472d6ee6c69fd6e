// The output ceiling: a peak limiter that keeps every sample within kLevel
// (-1 dBFS), and the peaks between samples below full range.
//
// The peak of a sample is the larger of its magnitude and that of the
// sound halfway back to the sample before, interpolated by the cubic through
// the last four samples (which overrates a tone near a quarter of the rate,
// never by much). The envelope jumps to any larger peak at once, holds it for
// a few milliseconds and then falls back exponentially; the gain is kLevel
// over the envelope while the envelope is above kLevel, and exactly 1 below
// it, so that a signal that stays below the ceiling passes unchanged. The
// peak is taken over all channels, which keeps the stereo image. The plugin
// has no latency to spare for a look-ahead: an over is cut at its first
// sample and the following ones are turned down smoothly.
//
// Real-time: no allocation, one thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

class Ceiling {
public:
    static constexpr double kLevel = 0.89125093813374556; // -1 dBFS
    // After its hold the envelope starts from at most this many times the
    // level (60 dB), so that a burst of garbage is forgotten within a
    // fraction of a second.
    static constexpr double kDeepest = 1000.0;

    explicit Ceiling(double sampleRate);

    void Reset();

    // The gain for one sample of every channel, w[c] (finite), and the
    // peaks between it and the sample before: at most kLevel over the
    // largest of them.
    double Gain(const double* w, int channels) {
        double peak = 0.0;
        for (int c = 0; c < channels; ++c) {
            auto& h = m_History[static_cast<std::size_t>(c)];
            const double mid = 0.0625 * h[0] - 0.3125 * h[1] + 0.9375 * h[2] + 0.3125 * w[c];
            h[0] = h[1];
            h[1] = h[2];
            h[2] = w[c];
            peak = std::max(peak, std::max(std::fabs(w[c]), std::fabs(mid)));
        }
        if (m_iHold > 0) {
            --m_iHold;
        } else if (m_dEnvelope > kLevel) {
            m_dEnvelope = std::min(m_dEnvelope * m_dRelease, kDeepest * kLevel);
        }
        if (peak > m_dEnvelope) {
            m_dEnvelope = peak;
            m_iHold = m_iHoldSamples;
        }
        return m_dEnvelope > kLevel ? kLevel / m_dEnvelope : 1.0;
    }

private:
    const std::int32_t m_iHoldSamples;
    const double m_dRelease;                          // the envelope's factor per sample
    std::array<std::array<double, 3>, 2> m_History{}; // each channel's last three samples
    std::int32_t m_iHold = 0;
    double m_dEnvelope = 0.0;
};
