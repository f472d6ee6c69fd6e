#include "lv2/OutputStage.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kGainSeconds = 0.01;

double Toward(double value, double target, double step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

// a + w (b - a), exactly a at w 0 and exactly b at w 1.
double Blend(double a, double b, double w) {
    if (w <= 0.0) {
        return a;
    }
    return w >= 1.0 ? b : a + w * (b - a);
}

} // namespace

OutputStage::OutputStage(int channels, double sampleRate)
    : m_iChannels(channels), m_dFadeStep(1.0 / std::max(1.0, kFadeSeconds * sampleRate)),
      m_dSmooth(1.0 - std::exp(-1.0 / std::max(1.0, kGainSeconds * sampleRate))),
      m_iFadeSamples(static_cast<std::int32_t>(std::ceil(kFadeSeconds * sampleRate))),
      m_Level(sampleRate), m_Ceiling(sampleRate) {
    BLOCK_ASSERT(channels >= 1 && channels <= kMaxChannels);
}

void OutputStage::Reset() {
    m_bStarted = false;
    m_Level.Reset();
    m_Ceiling.Reset();
}

void OutputStage::LaneStarted(std::int32_t bearerBlock, std::int32_t modulationBlock) {
    m_Level.Retune(std::max(bearerBlock, modulationBlock) + m_iFadeSamples);
}

void OutputStage::Process(const LiveControls& controls, const double* const* wet,
                          const double* const* dry, const double* side, float* const* out,
                          std::uint32_t offset, std::uint32_t count) {
    m_Gain.target = std::pow(10.0, controls.gainDb / 20.0);
    m_Auto.target = controls.autoLevel ? 1.0 : 0.0;
    m_Limiter.target = controls.limiter ? 1.0 : 0.0;
    m_Mix.target = std::clamp(controls.mix, 0.0, 1.0);
    m_Enabled.target = controls.enabled ? 1.0 : 0.0;
    if (!m_bStarted) {
        m_bStarted = true;
        for (Smoothed* s : {&m_Gain, &m_Auto, &m_Limiter, &m_Mix, &m_Enabled}) {
            s->value = s->target;
        }
    } else if (controls.balance != m_Last.balance || controls.compression != m_Last.compression) {
        // The change is in the output once the frames made with it have
        // replaced the old ones.
        m_Level.Retune(std::max(controls.bearerBlock, controls.modulationBlock) + m_iFadeSamples);
    }
    m_Last = controls;
    const double perChannel = 1.0 / m_iChannels;
    const auto settled = [this] {
        return m_Gain.value == m_Gain.target && m_Auto.value == m_Auto.target &&
               m_Limiter.value == m_Limiter.target && m_Mix.value == m_Mix.target &&
               m_Enabled.value == m_Enabled.target;
    };
    bool moving = !settled();
    for (std::uint32_t j = 0; j < count; ++j) {
        if (moving) {
            m_Gain.value += (m_Gain.target - m_Gain.value) * m_dSmooth;
            if (std::fabs(m_Gain.value - m_Gain.target) <= 1e-9 * m_Gain.target) {
                m_Gain.value = m_Gain.target;
            }
            for (Smoothed* s : {&m_Auto, &m_Limiter, &m_Mix, &m_Enabled}) {
                s->value = Toward(s->value, s->target, m_dFadeStep);
            }
            moving = !settled();
        }

        double w[kMaxChannels];
        double dry2 = 0.0, wet2 = 0.0;
        for (int c = 0; c < m_iChannels; ++c) {
            const double x = wet[c][j], d = dry[c][j];
            wet2 += x * x;
            dry2 += d * d;
            w[c] = x * m_Gain.value;
        }
        const double level = m_Level.Next(dry2 * perChannel, wet2 * perChannel, side[j]);
        for (int c = 0; c < m_iChannels; ++c) {
            if (m_Auto.value > 0.0) {
                w[c] *= Blend(1.0, level, m_Auto.value);
            }
            if (!std::isfinite(w[c])) {
                w[c] = 0.0;
            }
        }
        const double ceiling = m_Ceiling.Gain(w, m_iChannels);
        for (int c = 0; c < m_iChannels; ++c) {
            double y = w[c];
            if (ceiling < 1.0) {
                y = Blend(y, y * ceiling, m_Limiter.value);
            }
            y = Blend(dry[c][j], y, m_Mix.value);
            y = Blend(dry[c][j], y, m_Enabled.value);
            out[c][offset + j] = std::fabs(y) <= FLT_MAX ? static_cast<float>(y) : 0.0f;
        }
    }
}
