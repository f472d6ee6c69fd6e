#include "lv2/AutoLevel.h"

namespace {

constexpr double kFollowSeconds = 0.5;
constexpr double kMeasureSeconds = 0.03;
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
      m_dSmooth(Coefficient(kSmoothSeconds, 1.0, sampleRate)),
      m_iMeasureSteps(std::max(
          1, static_cast<std::int32_t>(std::lround(kMeasureSeconds * sampleRate / kStep)))) {}

void AutoLevel::Reset() {
    m_iCount = 0;
    m_dDrySum = m_dWetSum = m_dSideSum = 0.0;
    m_bPrimed = false;
    m_dDry = m_dWet = m_dSide = m_dLoudest = 0.0;
    m_iWait = m_iMeasure = 0;
    m_dTarget = m_dGain = 1.0;
}

void AutoLevel::Retune(std::int32_t delay) {
    m_iWait = (std::max(0, delay) + m_iCount + kStep - 1) / kStep;
    m_iMeasure = m_iMeasureSteps;
    m_dMeasureDry = m_dMeasureWet = 0.0;
}

void AutoLevel::Update() {
    double d = m_dDrySum / kStep, w = m_dWetSum / kStep;
    const double side = m_dSideSum / kStep;
    m_iCount = 0;
    m_dDrySum = m_dWetSum = m_dSideSum = 0.0;
    if (m_iWait > 0) {
        --m_iWait;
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
    if (!m_bPrimed) {
        m_bPrimed = true;
        m_dDry = d;
        m_dWet = w;
        m_dTarget = m_dGain = Ratio(); // no fade from the neutral gain
        return;
    }
    if (m_iWait == 0 && m_iMeasure > 0) {
        m_dMeasureDry += d;
        m_dMeasureWet += w;
        if (--m_iMeasure == 0) {
            m_dDry = m_dMeasureDry / m_iMeasureSteps;
            m_dWet = m_dMeasureWet / m_iMeasureSteps;
            m_dTarget = Ratio();
            return;
        }
    }
    m_dDry += (std::min(d, kJump * m_dDry) - m_dDry) * m_dFollow;
    m_dWet += (std::min(w, kJump * m_dWet) - m_dWet) * m_dFollow;
    m_dTarget = Ratio();
}

double AutoLevel::Ratio() const {
    return std::clamp(std::sqrt(m_dDry / m_dWet), kMinGain, kMaxGain);
}
