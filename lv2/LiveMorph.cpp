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

// Rounds down for negative a too, where plain division rounds toward zero: -1 by 512 gives -1, not
// 0. A lane's readFrom is negative near the start of the stream. b must be positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

LiveMorph::History::History() : m_Data(new double[2 * kHistory]) {
    Clear();
}

void LiveMorph::History::Clear() {
    std::fill(m_Data.get(), m_Data.get() + 2 * kHistory, 0.0);
}

void LiveMorph::History::Put(std::int64_t pos, double v) {
    const std::int64_t i = pos & (kHistory - 1);
    // A NaN or an infinity would spread over every frame that holds it.
    if (!std::isfinite(v)) {
        v = 0.0;
    }
    m_Data[i] = v;
    m_Data[i + kHistory] = v;
}

const double* LiveMorph::History::From(std::int64_t pos) const {
    return m_Data.get() + (pos & (kHistory - 1));
}

double LiveMorph::History::At(std::int64_t pos) const {
    return m_Data[pos & (kHistory - 1)];
}

LiveMorph::LiveMorph(int channels, int sidechains, double sampleRate)
    : m_iChannels(channels), m_iSidechains(sidechains),
      m_dFadeStep(1.0 / std::max(1.0, OutputStage::kFadeSeconds * sampleRate)),
      m_Bearer(static_cast<std::size_t>(channels)),
      m_Modulation(static_cast<std::size_t>(sidechains)), m_Frame(new double[kMaxBlock]),
      m_Output(channels, sampleRate) {
    BLOCK_ASSERT(channels >= 1 && channels <= kMaxChannels);
    BLOCK_ASSERT(sidechains == channels || sidechains == 1);
    for (std::int32_t n = kMinBlock; n <= kMaxBlock; n *= 2) {
        m_Sizes.push_back(std::make_unique<FrameSize>(n));
    }
    for (Lane& lane : m_Lanes) {
        for (int c = 0; c < sidechains; ++c) {
            lane.kernels.push_back(std::make_unique<FrameKernel>(kMaxBlock, kMaxBlock));
        }
        for (int c = 0; c < channels; ++c) {
            lane.sums.emplace_back(new double[kSums]());
        }
    }
    for (int c = 0; c < channels; ++c) {
        m_Wet[static_cast<std::size_t>(c)].reset(new double[kMaxSegment]);
        m_Dry[static_cast<std::size_t>(c)].reset(new double[kMaxSegment]);
    }
    m_Side.reset(new double[kMaxSegment]);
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

void LiveMorph::Reset() {
    for (History& h : m_Bearer) {
        h.Clear();
    }
    for (History& h : m_Modulation) {
        h.Clear();
    }
    m_Output.Reset();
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

void LiveMorph::StartLane(Lane& lane, const LiveControls& controls) {
    const std::int32_t n1 = controls.bearerBlock, n2 = controls.modulationBlock;
    lane.n1 = n1;
    lane.n2 = n2;
    lane.frequencyTrue = controls.frequencyTrue;
    lane.hop = n1 / 2;
    lane.latency = std::max(n1, n2) - 1;
    // The next output sample is result sample readFrom; the frame before the
    // one that holds it reaches it too.
    lane.readFrom = m_iPos - lane.latency;
    lane.next = std::max<std::int64_t>(0, FloorDiv(lane.readFrom, lane.hop) - 1);
    for (auto& kernel : lane.kernels) {
        // The sidechain comes at the bearer's rate.
        kernel->Use(Size(n1), Size(n2),
                    lane.frequencyTrue ? SpectrumPlacement::Frequency : SpectrumPlacement::Bins);
    }
    for (auto& sums : lane.sums) {
        std::fill(sums.get(), sums.get() + kSums, 0.0);
    }
    ComputeDueFrames(lane, controls);
}

void LiveMorph::ComputeDueFrames(Lane& lane, const LiveControls& controls) {
    for (; lane.Due() <= m_iPos; ++lane.next) {
        const std::int64_t start = lane.next * lane.hop;
        const std::int64_t from = std::max(start, lane.readFrom);
        for (int m = 0; m < m_iSidechains; ++m) {
            FrameKernel& kernel = *lane.kernels[static_cast<std::size_t>(m)];
            kernel.AnalyzeStretch(m_Modulation[static_cast<std::size_t>(m)].From(start));
            // A modulation without variation has nothing to impose.
            if (kernel.StretchIsSilent()) {
                continue;
            }
            // The bearer of the sidechain's number, or every bearer.
            const bool shared = m_iSidechains < m_iChannels;
            for (int c = shared ? 0 : m; c < (shared ? m_iChannels : m + 1); ++c) {
                const auto ch = static_cast<std::size_t>(c);
                kernel.Compute(m_Bearer[ch].From(start), controls.balance, controls.compression,
                               m_Frame.get());
                double* sums = lane.sums[ch].get();
                for (std::int64_t t = from; t < start + lane.n1; ++t) {
                    sums[t & (kSums - 1)] += m_Frame[static_cast<std::size_t>(t - start)];
                }
            }
        }
    }
}

void LiveMorph::Process(const LiveControls& controls, const float* const* bearer,
                        const float* const* modulation, float* const* out, std::uint32_t n) {
    if (!m_bStarted) {
        m_bStarted = true;
        m_iCurrent = 0;
        StartLane(m_Lanes[0], controls);
    } else if (!m_bFading) {
        const Lane& current = m_Lanes[static_cast<std::size_t>(m_iCurrent)];
        if (current.n1 != controls.bearerBlock || current.n2 != controls.modulationBlock ||
            current.frequencyTrue != controls.frequencyTrue) {
            m_iCurrent ^= 1;
            m_bFading = true;
            m_dLaneFade = 0.0;
            StartLane(m_Lanes[static_cast<std::size_t>(m_iCurrent)], controls);
            m_Output.LaneStarted(controls.bearerBlock, controls.modulationBlock);
        }
    }

    for (std::uint32_t i = 0; i < n;) {
        Lane& current = m_Lanes[static_cast<std::size_t>(m_iCurrent)];
        Lane& other = m_Lanes[static_cast<std::size_t>(m_iCurrent ^ 1)];
        std::int64_t count = std::min<std::int64_t>(n - i, kMaxSegment);
        count = std::min(count, current.Due() - m_iPos);
        if (m_bFading) {
            count = std::min(count, other.Due() - m_iPos);
        }
        for (int c = 0; c < m_iChannels; ++c) {
            for (std::int64_t j = 0; j < count; ++j) {
                m_Bearer[static_cast<std::size_t>(c)].Put(m_iPos + j, bearer[c][i + j]);
            }
        }
        for (int c = 0; c < m_iSidechains; ++c) {
            for (std::int64_t j = 0; j < count; ++j) {
                m_Modulation[static_cast<std::size_t>(c)].Put(m_iPos + j, modulation[c][i + j]);
            }
        }
        m_iPos += count;
        ComputeDueFrames(current, controls);
        if (m_bFading) {
            ComputeDueFrames(other, controls);
        }
        Emit(static_cast<std::uint32_t>(count));
        const double* wet[kMaxChannels] = {m_Wet[0].get(), m_Wet[1].get()};
        const double* dry[kMaxChannels] = {m_Dry[0].get(), m_Dry[1].get()};
        m_Output.Process(controls, wet, dry, m_Side.get(), out, i,
                         static_cast<std::uint32_t>(count));
        i += static_cast<std::uint32_t>(count);
    }
}

void LiveMorph::Emit(std::uint32_t count) {
    Lane& current = m_Lanes[static_cast<std::size_t>(m_iCurrent)];
    Lane& other = m_Lanes[static_cast<std::size_t>(m_iCurrent ^ 1)];
    // One lane's result sample at output sample s, taken out of its ring,
    // and the bearer sample it belongs to.
    const auto take = [this](Lane& lane, std::size_t ch, std::int64_t s, double& dry) {
        const std::int64_t t = s - lane.latency;
        dry = m_Bearer[ch].At(t);
        double& slot = lane.sums[ch][t & (kSums - 1)];
        const double wet = slot;
        slot = 0.0;
        return wet;
    };
    const std::int64_t first = m_iPos - count;
    const bool fading = m_bFading;
    const double fade = m_dLaneFade;
    for (int c = 0; c < m_iChannels; ++c) {
        const auto ch = static_cast<std::size_t>(c);
        double* wet = m_Wet[ch].get();
        double* dry = m_Dry[ch].get();
        if (!fading) {
            for (std::uint32_t j = 0; j < count; ++j) {
                wet[j] = take(current, ch, first + j, dry[j]);
            }
            continue;
        }
        double weight = fade;
        for (std::uint32_t j = 0; j < count; ++j) {
            if (weight >= 1.0) {
                wet[j] = take(current, ch, first + j, dry[j]);
                continue;
            }
            weight = std::min(1.0, weight + m_dFadeStep);
            double otherDry;
            const double otherWet = take(other, ch, first + j, otherDry);
            const double w = take(current, ch, first + j, dry[j]);
            wet[j] = otherWet + weight * (w - otherWet);
            dry[j] = otherDry + weight * (dry[j] - otherDry);
        }
        m_dLaneFade = weight;
    }
    m_bFading = fading && m_dLaneFade < 1.0;
    // The sidechain at the time of the bearer sample.
    const double perSidechain = 1.0 / m_iSidechains;
    for (std::uint32_t j = 0; j < count; ++j) {
        double sum = 0.0;
        for (const History& m : m_Modulation) {
            const double v = m.At(first + j - current.latency);
            sum += v * v;
        }
        m_Side[j] = sum * perSidechain;
    }
}
