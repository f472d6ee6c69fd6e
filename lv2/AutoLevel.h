// Auto level: the gain that brings the morph's loudness to the bearer's.
//
// Two mean-square followers, one on the bearer (the dry signal, aligned with
// the morph) and one on the morph (the wet), are updated every kStep samples
// from the energy of those samples, with a time constant of a few hundred
// milliseconds; the gain is the square root of their ratio, within kMinGain
// .. kMaxGain, smoothed sample by sample. The followers skip the steps in
// which the morph is silent or more than 20 dB below its recent level (the
// pauses of a voice on the sidechain, and their noise): there the gain holds,
// so that a pause neither pumps the level up nor leaves a loud onset behind
// it. The recent level forgets at 6 dB a second, so that a lasting drop
// (Compression turned down) is followed after a while. A silent morph stays
// silent, whatever the gain. Before the morph is first heard the gain is 1;
// the first step heard sets the followers and the gain at once.
//
// Real-time: no allocation, one thread at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

class AutoLevel {
public:
    static constexpr std::int32_t kStep = 64;
    static constexpr double kMinGain = 0.001; // -60 dB
    static constexpr double kMaxGain = 16.0;  // +24 dB

    explicit AutoLevel(double sampleRate);

    void Reset();

    // One sample: the dry's and the wet's squares, averaged over the
    // channels. Returns the gain for the wet of this sample.
    double Next(double dry2, double wet2) {
        m_dDrySum += dry2;
        m_dWetSum += wet2;
        if (++m_iCount == kStep) {
            Update();
        }
        m_dGain += (m_dTarget - m_dGain) * m_dSmooth;
        return m_dGain;
    }

    // The gain the followers ask for, before the smoothing.
    double Target() const { return m_dTarget; }

private:
    void Update();

    const double m_dFollow; // the followers' coefficient per step
    const double m_dQuick;  // the short follower's coefficient per step
    const double m_dForget; // the recent level's decay per step
    const double m_dSmooth; // the gain's one-pole coefficient per sample
    std::int32_t m_iCount = 0;
    double m_dDrySum = 0.0, m_dWetSum = 0.0;
    bool m_bPrimed = false;
    double m_dDry = 0.0, m_dWet = 0.0; // the followers: mean squares
    double m_dShort = 0.0;             // the wet's short-term mean square
    double m_dLoudest = 0.0;           // its recent maximum, forgetting
    double m_dTarget = 1.0, m_dGain = 1.0;
};
