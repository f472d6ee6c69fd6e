#include "morph/FrameMorpher.h"

#include <algorithm>

MorphPlan::MorphPlan(const SampleView& bearerIn, const SampleView& modulationIn,
                     const Block& balanceIn, const Block& compressionIn, std::int32_t n1In,
                     std::int32_t n2In, FFTPath path, SpectrumPlacement placementIn,
                     double rateRatioIn)
    : bearer(bearerIn), modulation(modulationIn), balance(balanceIn), compression(compressionIn),
      n1(n1In), n2(n2In), hop(n1In / 2), placement(placementIn), rateRatio(rateRatioIn),
      frames(bearerIn.length, modulationIn.length, n1In, n2In), bearerSize(n1In, path),
      modulationOwn(n1In == n2In ? std::nullopt : std::make_optional<FrameSize>(n2In, path)),
      modulationSize(modulationOwn ? *modulationOwn : bearerSize) {}

namespace {

// Values taken beyond a stretch: stretches that start up to this far on
// find theirs taken.
constexpr std::int32_t kTakenAhead = 8192;

} // namespace

FrameMorpher::FrameMorpher(const MorphPlan& plan)
    : m_Plan(plan), m_Kernel(plan.n1, plan.n2, false),
      m_Buffers(new double[static_cast<std::size_t>(plan.n1) + plan.hop]) {
    m_Kernel.Use(plan.bearerSize, plan.modulationSize, plan.placement, plan.rateRatio);
    if (!plan.modulation.InPlace()) {
        m_Taken.reset(new double[static_cast<std::size_t>(plan.n2) + kTakenAhead]);
    }
}

const double* FrameMorpher::Stretch(std::int32_t u) {
    const MorphPlan& p = m_Plan;
    if (const double* direct = p.modulation.Direct(u)) {
        return direct;
    }
    if (m_iTakenLength == 0 || u < m_iTakenAt || u + p.n2 > m_iTakenAt + m_iTakenLength) {
        m_iTakenAt = u;
        m_iTakenLength = std::min(p.n2 + kTakenAhead, p.modulation.length - u);
        p.bearerSize.loops.take(p.modulation, u, m_iTakenLength, m_Taken.get());
    }
    return m_Taken.get() + (u - m_iTakenAt);
}

std::size_t FrameMorpher::ScratchBytes(std::int32_t n1, std::int32_t n2) {
    // The transform's work (about 2 N), the stretch, the modulation taken,
    // its kept magnitudes, the placed shape, the bearer's magnitudes, the
    // frame and a half.
    const std::size_t h = static_cast<std::size_t>(n1) / 2;
    const std::size_t doubles = 2 * static_cast<std::size_t>(std::max(n1, n2)) +
                                2 * static_cast<std::size_t>(n2) + kTakenAhead +
                                std::min(h, static_cast<std::size_t>(n2) / 2) + 2 * h + 3 * h;
    return doubles * sizeof(double);
}

bool FrameMorpher::Compute(std::int32_t k, double* out, double& gain) {
    const MorphPlan& p = m_Plan;
    const std::int32_t u = p.frames.ReadPosition(k);
    if (u != m_iStretchAt) {
        m_Kernel.AnalyzeStretch(Stretch(u));
        m_iStretchAt = u;
    }
    const double balance = p.balance.Data()[p.frames.MixIndex(k, p.balance.GetSize())];
    const double compression = p.compression.Data()[p.frames.MixIndex(k, p.compression.GetSize())];
    return m_Kernel.ComputeUnwindowed(p.bearer, k * p.hop, balance, compression, out, gain);
}
