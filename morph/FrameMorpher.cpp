#include "morph/FrameMorpher.h"

MorphPlan::MorphPlan(const Block& bearerIn, const Block& modulationIn, const Block& balanceIn,
                     const Block& compressionIn, std::int32_t n1In, std::int32_t n2In)
    : bearer(bearerIn), modulation(modulationIn), balance(balanceIn), compression(compressionIn),
      n1(n1In), n2(n2In), hop(n1In / 2),
      frames(bearerIn.GetSize(), modulationIn.GetSize(), n1In, n2In), bearerSize(n1In),
      modulationSize(n2In) {}

FrameMorpher::FrameMorpher(const MorphPlan& plan)
    : m_Plan(plan), m_Kernel(plan.n1, plan.n2),
      m_Buffers(new double[2 * static_cast<std::size_t>(plan.n1)]) {
    m_Kernel.Use(plan.bearerSize, plan.modulationSize);
}

void FrameMorpher::Compute(std::int32_t k, double* out) {
    const MorphPlan& p = m_Plan;
    const std::int32_t u = p.frames.ReadPosition(k);
    if (u != m_iStretchAt) {
        m_Kernel.AnalyzeStretch(p.modulation.Data() + u);
        m_iStretchAt = u;
    }
    const std::int32_t v = p.frames.MixIndex(k);
    m_Kernel.Compute(p.bearer.Data() + static_cast<std::size_t>(k) * p.hop, p.balance.Data()[v],
                     p.compression.Data()[v], out);
}
