#include "lv2/Ceiling.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHoldSeconds = 0.005;
constexpr double kReleaseSeconds = 0.06;

} // namespace

Ceiling::Ceiling(double sampleRate)
    : m_iHoldSamples(static_cast<std::int32_t>(std::lround(kHoldSeconds * sampleRate))),
      m_dRelease(std::exp(-1.0 / std::max(1.0, kReleaseSeconds * sampleRate))) {}

void Ceiling::Reset() {
    m_History = {};
    m_iHold = 0;
    m_dEnvelope = 0.0;
}
