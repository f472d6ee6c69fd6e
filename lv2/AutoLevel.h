// Auto level: the gain that brings the morph's loudness to the bearer's.
//
// Two mean-square followers, one on the bearer (the dry signal, aligned with
// the morph) and one on the morph (the wet), are updated every kStep samples
// from the energy of those samples, with a time constant of half a second;
// the gain is the square root of their ratio, within kMinGain .. kMaxGain,
// smoothed sample by sample. The followers start as the mean of the steps
// heard so far: the first step heard sets them, and the gain, at once.
//
// Pauses: the followers skip the steps in which the sidechain (aligned as
// the dry is) is silent or more than 20 dB below its recent level (the
// pauses of a voice, and their noise), and those in which the bearer or the
// morph is silent: there the gain holds, so that a pause neither pumps the
// level up nor leaves a loud onset behind it. The recent level forgets at
// 3 dB a second, so that a voice that goes on softly is heard again.
//
// Controls: a change of Balance, Compression or the block sizes changes the
// morph's level on purpose, by as much as 40 dB. Retune has the followers
// start again once the change has reached the output: from then on they are
// the mean of the steps heard, until that mean is as long as their time
// constant, so that the level is about right within a few tens of
// milliseconds and settles over the half second. (Until the change arrives
// they go on as before.) A further change starts them again, when it
// arrives.
//
// A step counts at most 20 dB above the followers, so that a click moves
// them little. A silent morph stays silent, whatever the gain. Before the
// morph is first heard the gain is 1.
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

    // The morph's level changes on purpose, reaching the output within
    // delay samples.
    void Retune(std::int32_t delay);

    // One sample: the squares of the dry, the wet and the sidechain,
    // averaged over their channels. Returns the gain for the wet of this
    // sample.
    double Next(double dry2, double wet2, double side2) {
        m_dDrySum += dry2;
        m_dWetSum += wet2;
        m_dSideSum += side2;
        if (++m_iCount == kStep) {
            Update();
        }
        m_dGain += (m_dTarget - m_dGain) * m_dSmooth;
        return m_dGain;
    }

private:
    void Update();

    const double m_dFollow; // the followers' coefficient per step
    const double m_dQuick;  // the sidechain's short follower, per step
    const double m_dForget; // its recent level's decay per step
    const double m_dSmooth; // the gain's one-pole coefficient per sample
    std::int32_t m_iCount = 0;
    double m_dDrySum = 0.0, m_dWetSum = 0.0, m_dSideSum = 0.0;
    double m_dDry = 0.0, m_dWet = 0.0; // the followers: mean squares
    double m_dSide = 0.0;              // the sidechain's short-term mean square
    double m_dLoudest = 0.0;           // its recent maximum, forgetting
    std::int64_t m_iHeard = 0;         // steps heard since the followers started
    bool m_bHeard = false;             // the morph has been heard
    bool m_bRetune = false;            // a change is on its way to the output
    std::int32_t m_iWait = 0;          // steps until it arrives
    std::int32_t m_iLatest = 0;        // steps until the latest change arrives
    double m_dTarget = 1.0, m_dGain = 1.0;
};
