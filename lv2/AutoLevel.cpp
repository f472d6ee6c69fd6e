#include "lv2/AutoLevel.h"

namespace {

constexpr double kFollowSeconds = 0.5;
constexpr double kQuickSeconds = 0.02;
constexpr double kForgetDbPerSecond = 3.0;
constexpr double kSmoothSeconds = 0.01;
// A step is heard above this mean square (-100 dBFS); the sidechain when
// within this ratio (-20 dB) of its recent level.
constexpr double kSilent = 1e-10;
constexpr double kGate = 0.01;
// A step counts at most this many times (+20 dB) the follower's level.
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
    m_dDrySum = m_dWetSum = m_dSideSum = 0.0;
    m_dDry = m_dWet = m_dSide = m_dLoudest = 0.0;
    m_iHeard = 0;
    m_bHeard = false;
    m_iWait = m_iLatest = 0;
    m_bRetune = false;
    m_dTarget = m_dGain = 1.0;
}

void AutoLevel::Retune(std::int32_t delay) {
    m_iLatest = (std::max(0, delay) + m_iCount + kStep - 1) / kStep;
    // A change while another is on its way restarts the followers when the
    // first arrives and again when the latest does: a control moved all
    // the time (a drawn curve) restarts them every block or so.
    if (!m_bRetune) {
        m_bRetune = true;
        m_iWait = m_iLatest;
    }
}

void AutoLevel::Update() {
    const double d = m_dDrySum / kStep, w = m_dWetSum / kStep;
    const double side = m_dSideSum / kStep;
    m_iCount = 0;
    m_dDrySum = m_dWetSum = m_dSideSum = 0.0;
    if (m_iLatest > 0) {
        --m_iLatest;
    }
    if (m_iWait > 0) {
        --m_iWait;
    } else if (m_bRetune) {
        // The change is in the output: the followers start again.
        m_iHeard = 0;
        m_bRetune = m_iLatest > 0;
        m_iWait = m_iLatest;
    }
    // A morph too loud for its energy to be a number leaves the gain alone.
    if (!(std::isfinite(d) && std::isfinite(w) && std::isfinite(side))) {
        return;
    }
    m_dSide += (std::min(side, kJump * std::max(m_dSide, kSilent)) - m_dSide) * m_dQuick;
    m_dLoudest = std::max(m_dSide, m_dLoudest * m_dForget);
    if (d <= kSilent || w <= kSilent || side <= kSilent || side < kGate * m_dLoudest) {
        return;
    }
    // Since a start, the followers are the mean of the steps heard, until
    // that mean is as long as their time constant.
    m_iHeard = std::min<std::int64_t>(m_iHeard + 1, 1 << 30);
    const double mean = 1.0 / static_cast<double>(m_iHeard);
    if (mean > m_dFollow) {
        m_dDry += (d - m_dDry) * mean;
        m_dWet += (w - m_dWet) * mean;
    } else {
        m_dDry += (std::min(d, kJump * m_dDry) - m_dDry) * m_dFollow;
        m_dWet += (std::min(w, kJump * m_dWet) - m_dWet) * m_dFollow;
    }
    m_dTarget = std::clamp(std::sqrt(m_dDry / m_dWet), kMinGain, kMaxGain);
    if (!m_bHeard) {
        m_bHeard = true;
        m_dGain = m_dTarget; // no fade from the neutral gain
    }
}
