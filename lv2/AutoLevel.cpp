#include "lv2/AutoLevel.h"

namespace {

constexpr double kFollowSeconds = 0.5;
constexpr double kQuickSeconds = 0.02;
constexpr double kForgetDbPerSecond = 6.0;
constexpr double kSmoothSeconds = 0.01;
// A step is heard above this mean square (-100 dBFS) and when within this
// ratio (-20 dB) of the recent level.
constexpr double kSilent = 1e-10;
constexpr double kGate = 0.01;
// A step counts at most this many times (+20 dB) the follower's level: a
// click, or a burst of garbage, moves the followers by little, where a
// lasting rise is followed within a few steps.
constexpr double kJump = 100.0;

// The one-pole coefficient of a time constant, applied every samples samples.
double Coefficient(double seconds, double samples, double sampleRate) {
    return 1.0 - std::exp(-samples / std::max(1.0, seconds * sampleRate));
}

} // namespace

AutoLevel::AutoLevel(double sampleRate)
    : m_dFollow(Coefficient(kFollowSeconds, kStep, sampleRate)),
      m_dQuick(Coefficient(kQuickSeconds, kStep, sampleRate)),
      m_dForget(std::pow(10.0, -kForgetDbPerSecond / 10.0 * kStep / sampleRate)),
      m_dSmooth(Coefficient(kSmoothSeconds, 1.0, sampleRate)) {}

void AutoLevel::Reset() {
    m_iCount = 0;
    m_dDrySum = m_dWetSum = 0.0;
    m_bPrimed = false;
    m_dDry = m_dWet = m_dShort = m_dLoudest = 0.0;
    m_dTarget = m_dGain = 1.0;
}

void AutoLevel::Update() {
    double d = m_dDrySum / kStep, w = m_dWetSum / kStep;
    m_iCount = 0;
    m_dDrySum = m_dWetSum = 0.0;
    // A morph too loud for its energy to be a number leaves the gain alone.
    if (!(std::isfinite(d) && std::isfinite(w))) {
        return;
    }
    if (m_bPrimed) {
        d = std::min(d, kJump * m_dDry);
        w = std::min(w, kJump * m_dWet);
    }
    m_dShort += (w - m_dShort) * m_dQuick;
    m_dLoudest = std::max(m_dShort, m_dLoudest * m_dForget);
    if (w <= kSilent || w < kGate * m_dLoudest) {
        return;
    }
    const bool first = !m_bPrimed;
    if (first) {
        m_bPrimed = true;
        m_dDry = d;
        m_dWet = w;
        m_dShort = m_dLoudest = w;
    } else {
        m_dDry += (d - m_dDry) * m_dFollow;
        m_dWet += (w - m_dWet) * m_dFollow;
    }
    m_dTarget = std::clamp(std::sqrt(m_dDry / m_dWet), kMinGain, kMaxGain);
    if (first) {
        m_dGain = m_dTarget; // no fade from the neutral gain
    }
}
