/*
 * Morphs two live signals block by block with overlapping frames, at a fixed delay. Process stores
 * a stretch of input in the histories, ComputeDueFrames adds each frame that has become complete
 * into a lane's ring, and Emit takes the finished samples out. One lane normally runs; when a
 * block size changes, the second starts with the new sizes and Emit crossfades to it. Both lanes
 * read the same histories and are timed by m_iPos, the number of samples taken in since Reset.
 * Reset makes the next Process start afresh.
 */
#include "lv2/LiveMorph.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cmath>

namespace {

// Input history per signal: room for a lane that starts late to compute the
// frames behind it (up to 2 N1 + N2 samples back).
constexpr std::int64_t kHistory = 32768;
// The overlap-add ring of a lane: the samples from the one being output to
// the last a computed frame reaches, fewer than kMaxSegment + kMaxBlock.
constexpr std::int64_t kSums = 16384;
// The most samples taken in before the outputs for them are written.
constexpr std::int64_t kMaxSegment = 4096;

constexpr double kFadeSeconds = 0.02;
constexpr double kGainSeconds = 0.01;
// The limiter is transparent below this level and approaches 1 above it.
constexpr double kKnee = 0.75;

double SoftLimit(double x) {
    const double a = std::fabs(x);
    if (a <= kKnee) {
        return x;
    }
    const double y = kKnee + (1.0 - kKnee) * std::tanh((a - kKnee) / (1.0 - kKnee));
    return x < 0.0 ? -y : y;
}

// Clamping to the target makes the value land on it exactly, which the equality tests in Emit rely
// on.
double Toward(double value, double target, double step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

// Rounds down for negative a too, where plain division rounds toward zero: -1 by 512 gives -1, not
// 0. A lane's readFrom is negative near the start of the stream. b must be positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

double GainOf(const LiveControls& c) {
    return std::pow(10.0, c.gainDb / 20.0);
}

} // namespace

LiveMorph::History::History() : m_Data(new double[2 * kHistory]) {
    Clear();
}

void LiveMorph::History::Clear() {
    std::fill(m_Data.get(), m_Data.get() + 2 * kHistory, 0.0);
}

// Each sample is stored twice, kHistory apart, so that From can hand out a plain pointer to as
// many as kHistory consecutive samples without a wrap. Position 32773 goes to 5 and to 32773. The
// mask needs kHistory to be a power of two, and also maps negative positions into the ring, where
// they read as the zeros of Clear.
void LiveMorph::History::Put(std::int64_t pos, double v) {
    const std::int64_t i = pos & (kHistory - 1);
    m_Data[i] = v;
    m_Data[i + kHistory] = v;
}

const double* LiveMorph::History::From(std::int64_t pos) const {
    return m_Data.get() + (pos & (kHistory - 1));
}

double LiveMorph::History::At(std::int64_t pos) const {
    return m_Data[pos & (kHistory - 1)];
}

// All frame sizes, rings and largest-size kernels are created here, so that a later change of
// block size only selects among them. At 48000 Hz the fade step is 1/960 per sample. The inner max
// keeps a step from exceeding 1 at very low rates.
LiveMorph::LiveMorph(int channels, double sampleRate)
    : m_iChannels(channels), m_dFadeStep(1.0 / std::max(1.0, kFadeSeconds * sampleRate)),
      m_dSmooth(1.0 - std::exp(-1.0 / std::max(1.0, kGainSeconds * sampleRate))),
      m_Bearer(static_cast<std::size_t>(channels)),
      m_Modulation(static_cast<std::size_t>(channels)), m_Frame(new double[kMaxBlock]) {
    BLOCK_ASSERT(channels >= 1 && channels <= kMaxChannels);
    for (std::int32_t n = kMinBlock; n <= kMaxBlock; n *= 2) {
        m_Sizes.push_back(std::make_unique<FrameSize>(n));
    }
    for (Lane& lane : m_Lanes) {
        for (int c = 0; c < channels; ++c) {
            lane.kernels.push_back(std::make_unique<FrameKernel>(kMaxBlock, kMaxBlock));
            lane.sums.emplace_back(new double[kSums]());
        }
    }
}

std::int32_t LiveMorph::BlockSizeFor(double value) {
    // Written as a negation so that NaN ends here too, instead of reaching the logarithm.
    if (!(value >= kMinBlock)) {
        return kMinBlock;
    }
    if (value >= kMaxBlock) {
        return kMaxBlock;
    }
    // Rounds on the logarithmic scale: 1400 (log2 10.45) goes to 1024, 1500 (10.55) to 2048.
    return static_cast<std::int32_t>(std::exp2(std::round(std::log2(value))));
}

// The rings of the lanes are not touched; StartLane zeroes them before they are used again.
void LiveMorph::Reset() {
    for (int c = 0; c < m_iChannels; ++c) {
        m_Bearer[static_cast<std::size_t>(c)].Clear();
        m_Modulation[static_cast<std::size_t>(c)].Clear();
    }
    m_iPos = 0;
    m_bStarted = false;
    m_bFading = false;
}

// During a crossfade this is already the latency of the new lane.
std::int32_t LiveMorph::Latency() const {
    const Lane& lane = m_Lanes[static_cast<std::size_t>(m_iCurrent)];
    return m_bStarted ? lane.latency : 0;
}

const FrameSize& LiveMorph::Size(std::int32_t n) const {
    // The constructor stored the sizes by rising power of two, so n must be one of those powers
    // from kMinBlock to kMaxBlock.
    return *m_Sizes[static_cast<std::size_t>(Log2(n) - Log2(kMinBlock))];
}

void LiveMorph::StartLane(Lane& lane, std::int32_t n1, std::int32_t n2,
                          const LiveControls& controls) {
    lane.n1 = n1;
    lane.n2 = n2;
    lane.hop = n1 / 2;
    // A frame beginning at sample t needs max(n1, n2) samples, the last of which is t + latency.
    // Blocks of 1024 and 2048 give 2047.
    lane.latency = std::max(n1, n2) - 1;
    // The next output sample is result sample readFrom; the frame before the
    // one that holds it reaches it too.
    lane.readFrom = m_iPos - lane.latency;
    // With m_iPos 10000, n1 1024 and a latency of 2047, readFrom is 7953. It lies in hop 15, and
    // frame 14 (7168 to 8191) covers it as well, so computing begins with 14.
    lane.next = std::max<std::int64_t>(0, FloorDiv(lane.readFrom, lane.hop) - 1);
    for (int c = 0; c < m_iChannels; ++c) {
        lane.kernels[static_cast<std::size_t>(c)]->Use(Size(n1), Size(n2));
        double* sums = lane.sums[static_cast<std::size_t>(c)].get();
        std::fill(sums, sums + kSums, 0.0);
    }
    ComputeDueFrames(lane, controls);
}

void LiveMorph::ComputeDueFrames(Lane& lane, const LiveControls& controls) {
    for (; lane.Due() <= m_iPos; ++lane.next) {
        const std::int64_t start = lane.next * lane.hop;
        // Samples before readFrom are never taken from this lane. Added to the ring, they would
        // stay there and sound kSums samples later.
        const std::int64_t from = std::max(start, lane.readFrom);
        for (int c = 0; c < m_iChannels; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            FrameKernel& kernel = *lane.kernels[ch];
            kernel.AnalyzeStretch(m_Modulation[ch].From(start));
            // A modulation without variation has nothing to impose.
            if (kernel.StretchIsSilent()) {
                continue;
            }
            kernel.Compute(m_Bearer[ch].From(start), controls.balance, controls.compression,
                           m_Frame.get());
            double* sums = lane.sums[ch].get();
            for (std::int64_t t = from; t < start + lane.n1; ++t) {
                sums[t & (kSums - 1)] += m_Frame[static_cast<std::size_t>(t - start)];
            }
        }
    }
}

void LiveMorph::Process(const LiveControls& controls, const float* const* bearer,
                        const float* const* modulation, float* const* out, std::uint32_t n) {
    // Only the targets change here; Emit moves the actual values toward them sample by sample. The
    // first call after a reset jumps to them, so that the sound does not begin with a ramp.
    m_dGainTarget = GainOf(controls);
    m_dEnabledTarget = controls.enabled ? 1.0 : 0.0;
    m_dLimiterTarget = controls.limiter ? 1.0 : 0.0;
    const std::int32_t n1 = controls.bearerBlock, n2 = controls.modulationBlock;
    if (!m_bStarted) {
        m_bStarted = true;
        m_dGain = m_dGainTarget;
        m_dEnabled = m_dEnabledTarget;
        m_dLimiter = m_dLimiterTarget;
        m_iCurrent = 0;
        // No change of size is taken up during a fade, since both lanes are busy. The sizes are
        // compared again on each call, so a change still wanted is taken up after the fade.
        StartLane(m_Lanes[0], n1, n2, controls);
    } else if (!m_bFading) {
        const Lane& current = m_Lanes[static_cast<std::size_t>(m_iCurrent)];
        if (current.n1 != n1 || current.n2 != n2) {
            m_iCurrent ^= 1;
            m_bFading = true;
            m_dLaneFade = 0.0;
            StartLane(m_Lanes[static_cast<std::size_t>(m_iCurrent)], n1, n2, controls);
        }
    }

    for (std::uint32_t i = 0; i < n;) {
        Lane& current = m_Lanes[static_cast<std::size_t>(m_iCurrent)];
        Lane& other = m_Lanes[static_cast<std::size_t>(m_iCurrent ^ 1)];
        std::int64_t count = std::min<std::int64_t>(n - i, kMaxSegment);
        // Stops where the next frame becomes due, so that it is computed before its samples are
        // needed. ComputeDueFrames leaves Due() beyond m_iPos, so count is at least 1 and the loop
        // advances.
        count = std::min(count, current.Due() - m_iPos);
        if (m_bFading) {
            count = std::min(count, other.Due() - m_iPos);
        }
        // The inputs of all channels are stored before Emit writes, so an output buffer may be the
        // very buffer of an input.
        for (int c = 0; c < m_iChannels; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            for (std::int64_t j = 0; j < count; ++j) {
                m_Bearer[ch].Put(m_iPos + j, bearer[c][i + j]);
                m_Modulation[ch].Put(m_iPos + j, modulation[c][i + j]);
            }
        }
        m_iPos += count;
        ComputeDueFrames(current, controls);
        if (m_bFading) {
            ComputeDueFrames(other, controls);
        }
        Emit(out, i, static_cast<std::uint32_t>(count));
        i += static_cast<std::uint32_t>(count);
    }
}

void LiveMorph::Emit(float* const* out, std::uint32_t offset, std::uint32_t count) {
    Lane& current = m_Lanes[static_cast<std::size_t>(m_iCurrent)];
    Lane& other = m_Lanes[static_cast<std::size_t>(m_iCurrent ^ 1)];
    // One lane's result sample at output sample s, taken out of its ring,
    // and the bearer sample it belongs to.
    const auto take = [this](Lane& lane, std::size_t ch, std::int64_t s, double& dry) {
        const std::int64_t t = s - lane.latency;
        dry = m_Bearer[ch].At(t);
        double& slot = lane.sums[ch][t & (kSums - 1)];
        const double wet = slot;
        // The slot must be zero again before a later frame adds to it, which also means that a
        // sample can be taken only once.
        slot = 0.0;
        return wet;
    };
    // The last stage of a sample: gain, limiter, bypass.
    const auto finish = [this](double wet, double dry) {
        double y = wet * m_dGain;
        if (m_dLimiter > 0.0) {
            y += m_dLimiter * (SoftLimit(y) - y);
        }
        if (m_dEnabled < 1.0) {
            // The bypassed signal is the bearer delayed by the lane's latency, so it stays in time
            // with the morph while the two are mixed.
            y = dry + m_dEnabled * (y - dry);
        }
        return static_cast<float>(y);
    };
    // Process has already advanced m_iPos past this segment.
    const std::int64_t first = m_iPos - count;
    if (!m_bFading && m_dGain == m_dGainTarget && m_dEnabled == m_dEnabledTarget &&
        m_dLimiter == m_dLimiterTarget) {
        // Nothing moves: the same, channel by channel.
        for (int c = 0; c < m_iChannels; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            for (std::uint32_t j = 0; j < count; ++j) {
                double dry;
                const double wet = take(current, ch, first + j, dry);
                out[c][offset + j] = finish(wet, dry);
            }
        }
        return;
    }
    // The ramps advance once per sample and are shared by the channels, so here the channels form
    // the inner loop.
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::int64_t s = first + j;
        m_dGain += (m_dGainTarget - m_dGain) * m_dSmooth;
        // An exponential approach may never reach its target; snapping to it lets the simpler path
        // above take over again.
        if (std::fabs(m_dGain - m_dGainTarget) <= 1e-9 * m_dGainTarget) {
            m_dGain = m_dGainTarget;
        }
        m_dEnabled = Toward(m_dEnabled, m_dEnabledTarget, m_dFadeStep);
        m_dLimiter = Toward(m_dLimiter, m_dLimiterTarget, m_dFadeStep);
        // Kept from before the update, so that the sample on which the fade reaches 1 still takes
        // from both lanes.
        const bool fading = m_bFading;
        if (fading) {
            m_dLaneFade = std::min(1.0, m_dLaneFade + m_dFadeStep);
            m_bFading = m_dLaneFade < 1.0;
        }
        for (int c = 0; c < m_iChannels; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            double dry;
            double wet = take(current, ch, s, dry);
            if (fading) {
                double otherDry;
                const double otherWet = take(other, ch, s, otherDry);
                wet = otherWet + m_dLaneFade * (wet - otherWet);
                // The lanes can differ in latency, so their bearer samples differ too and are
                // crossfaded like the results.
                dry = otherDry + m_dLaneFade * (dry - otherDry);
            }
            out[c][offset + j] = finish(wet, dry);
        }
    }
}
