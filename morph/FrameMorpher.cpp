#include "morph/FrameMorpher.h"

MorphPlan::MorphPlan(const SampleView& bearerIn, const SampleView& modulationIn,
                     const Block& balanceIn, const Block& compressionIn, std::int32_t n1In,
                     std::int32_t n2In)
    : bearer(bearerIn), modulation(modulationIn), balance(balanceIn), compression(compressionIn),
      n1(n1In), n2(n2In), hop(n1In / 2), frames(bearerIn.length, modulationIn.length, n1In, n2In),
      bearerSize(n1In), modulationSize(n2In) {}

FrameMorpher::FrameMorpher(const MorphPlan& plan)
    : m_Plan(plan), m_Kernel(plan.n1, plan.n2),
      m_Buffers(new double[2 * static_cast<std::size_t>(plan.n1)]) {
    if (!plan.bearer.InPlace() || !plan.modulation.InPlace()) {
        m_Taken.reset(new double[static_cast<std::size_t>(plan.n1) + plan.n2]);
    }
    m_Kernel.Use(plan.bearerSize, plan.modulationSize);
}

void FrameMorpher::Compute(std::int32_t k, double* out) {
    const MorphPlan& p = m_Plan;
    const std::int32_t u = p.frames.ReadPosition(k);
    if (u != m_iStretchAt) {
        const double* stretch = p.modulation.Direct(u);
        if (stretch == nullptr) {
            double* taken = m_Taken.get() + p.n1;
            p.modulation.Take(u, p.n2, taken);
            stretch = taken;
        }
        m_Kernel.AnalyzeStretch(stretch);
        m_iStretchAt = u;
    }
    const std::int32_t first = k * p.hop;
    const double* frame = p.bearer.Direct(first);
    if (frame == nullptr) {
        p.bearer.Take(first, p.n1, m_Taken.get());
        frame = m_Taken.get();
    }
    const std::int32_t v = p.frames.MixIndex(k);
    m_Kernel.Compute(frame, p.balance.Data()[v], p.compression.Data()[v], out);
}
