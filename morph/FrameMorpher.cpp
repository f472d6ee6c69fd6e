#include "morph/FrameMorpher.h"

#include <algorithm>

MorphPlan::MorphPlan(const SampleView& bearerIn, const SampleView& modulationIn,
                     const Block& balanceIn, const Block& compressionIn, std::int32_t n1In,
                     std::int32_t n2In, FFTPath path)
    : bearer(bearerIn), modulation(modulationIn), balance(balanceIn), compression(compressionIn),
      n1(n1In), n2(n2In), hop(n1In / 2), frames(bearerIn.length, modulationIn.length, n1In, n2In),
      bearerSize(n1In, path),
      modulationOwn(n1In == n2In ? std::nullopt : std::make_optional<FrameSize>(n2In, path)),
      modulationSize(modulationOwn ? *modulationOwn : bearerSize) {}

FrameMorpher::FrameMorpher(const MorphPlan& plan)
    : m_Plan(plan), m_Kernel(plan.n1, plan.n2, false),
      m_Buffers(new double[static_cast<std::size_t>(plan.n1) + plan.hop]) {
    m_Kernel.Use(plan.bearerSize, plan.modulationSize);
}

std::size_t FrameMorpher::ScratchBytes(std::int32_t n1, std::int32_t n2) {
    // The transform's work (about 2 N), the stretch, its kept magnitudes,
    // the placed shape, the bearer's magnitudes, the frame and a half.
    const std::size_t h = static_cast<std::size_t>(n1) / 2;
    const std::size_t doubles = 2 * static_cast<std::size_t>(std::max(n1, n2)) +
                                static_cast<std::size_t>(n2) +
                                std::min(h, static_cast<std::size_t>(n2) / 2) + 2 * h + 3 * h;
    return doubles * sizeof(double);
}

bool FrameMorpher::Compute(std::int32_t k, double* out, double& gain) {
    const MorphPlan& p = m_Plan;
    const std::int32_t u = p.frames.ReadPosition(k);
    if (u != m_iStretchAt) {
        m_Kernel.AnalyzeStretch(p.modulation, u);
        m_iStretchAt = u;
    }
    const std::int32_t v = p.frames.MixIndex(k);
    return m_Kernel.ComputeUnwindowed(p.bearer, k * p.hop, p.balance.Data()[v],
                                      p.compression.Data()[v], out, gain);
}
