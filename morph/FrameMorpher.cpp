#include "morph/FrameMorpher.h"

#include "morph/Clones.h"
#include "morph/Morph.h"
#include "morph/Placement.h"
#include "morph/SpectrumLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// ScaleContrast's map of one value b of a block with mean m, as it applies
// to a whole block: b * (1 / m) + -1 when m is not 0, then * factor + 1.
struct Contrast {
    Contrast(double m, double f)
        : scale(m != 0.0 ? 1.0 / m : 1.0), shift(m != 0.0 ? -1.0 : 0.0), factor(f) {}
    double operator()(double b) const { return (b * scale + shift) * factor + 1.0; }
    double scale, shift, factor;
};

// The bearer's bins get their new magnitudes contrast(a) * placed and keep
// their phases; a bin of magnitude 0 has phase 0. x is the packed spectrum
// of 2h points, a its magnitudes.
KELVANE_CLONES void Reshape(double* x, std::int32_t h, const double* a, const double* placed,
                            Contrast contrast) {
    for (std::int32_t j = 0; j < h; ++j) {
        const double newMag = contrast(a[j]) * placed[j];
        const bool zero = a[j] == 0.0;
        const double s = zero ? 0.0 : newMag / a[j];
        x[j] = zero ? newMag : x[j] * s;
        x[h + j] = x[h + j] * s;
    }
}

KELVANE_CLONES void WindowAndGain(double* x, const double* w, double gain, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        x[i] = x[i] * w[i] * gain;
    }
}

} // namespace

MorphPlan::MorphPlan(const Block& bearerIn, const Block& modulationIn, const Block& balanceIn,
                     const Block& compressionIn, std::int32_t n1In, std::int32_t n2In)
    : bearer(bearerIn), modulation(modulationIn), balance(balanceIn), compression(compressionIn),
      n1(n1In), n2(n2In), hop(n1In / 2),
      frames(bearerIn.GetSize(), modulationIn.GetSize(), n1In, n2In), bearerFFT(n1In),
      modulationFFT(n2In), window(n1In), keep(std::min(n1In / 2, n2In / 2)) {
    // MakeHannWindow's steps, on the plan at hand.
    FFTWork work(n1);
    double* w = window.Data();
    w[0] = 1.0;
    w[1] = -0.5;
    bearerFFT.Inverse(w, work);
    window *= 1.0 / window.FindExtremes().dMax;
}

FrameMorpher::FrameMorpher(const MorphPlan& plan)
    : m_Plan(plan), m_Work(std::max(plan.n1, plan.n2)), m_Stretch(plan.n2),
      m_Magnitude(new double[static_cast<std::size_t>(plan.keep)]), m_Placed(plan.hop),
      m_BearerMag(new double[static_cast<std::size_t>(plan.hop)]),
      m_Buffers(new double[2 * static_cast<std::size_t>(plan.n1)]) {}

void FrameMorpher::AnalyzeStretch(std::int32_t u) {
    const std::int32_t n2 = m_Plan.n2;
    const std::int32_t h2 = n2 / 2;
    const double* stretch = m_Plan.modulation.Data() + u;
    m_iStretchAt = u;
    // Removing the mean of a constant stretch leaves exact zeros, whose
    // spectrum is zero: silence has no shape and no level.
    if (IsConstant(stretch, n2)) {
        std::fill(m_Magnitude.get(), m_Magnitude.get() + m_Plan.keep, 0.0);
        m_dStretchMean = 0.0;
        return;
    }
    double* x = m_Stretch.Data();
    AddTo(stretch, -(Sum(stretch, n2) / static_cast<double>(n2)), x, n2);
    m_Plan.modulationFFT.Forward(x, m_Work);
    // The magnitudes go over the transform's real half, which is not read
    // again; the first keep of them are kept.
    m_dStretchMean = Magnitudes(x, h2, x) / static_cast<double>(h2);
    std::memcpy(m_Magnitude.get(), x, static_cast<std::size_t>(m_Plan.keep) * sizeof(double));
}

void FrameMorpher::Compute(std::int32_t k, double* out) {
    const MorphPlan& p = m_Plan;
    const std::int32_t h = p.hop;
    const double* frame = p.bearer.Data() + static_cast<std::size_t>(k) * h;
    // A bearer frame without variation (digital silence, also with an
    // offset) has no phases to carry the modulation: all its bins but the
    // first are exact zeros, which the polar form would give phase 0, and
    // the frame would come out as a click at the modulation's level. It
    // stays silent instead.
    if (IsConstant(frame, p.n1)) {
        std::fill(out, out + p.n1, 0.0);
        return;
    }

    const std::int32_t u = p.frames.ReadPosition(k);
    if (u != m_iStretchAt) {
        AnalyzeStretch(u);
    }
    const std::int32_t v = p.frames.MixIndex(k);
    const double beta = MixWeight(p.balance.Data()[v]);
    const double gamma = 2.0 * MixWeight(p.compression.Data()[v]);

    // The modulation's shape on the bearer's bins. Its elements past the
    // N2 / 2 magnitudes are the zeros of the power spectrum's upper half.
    const Contrast modShape(m_dStretchMean, gamma);
    const double* mag = m_Magnitude.get();
    const std::int32_t keep = p.keep;
    PlaceShape(
        p.n2, [&](std::int32_t i) { return modShape(i < keep ? mag[i] : 0.0); }, m_Placed);

    // The bearer frame: its magnitudes and their mean, then the new
    // magnitudes on its phases.
    p.bearerFFT.Forward(frame, out, m_Work);
    double* a = m_BearerMag.get();
    const double meanX = Magnitudes(out, h, a) / static_cast<double>(h);
    Reshape(out, h, a, m_Placed.Data(), Contrast(meanX, 1.0 - gamma));
    p.bearerFFT.Inverse(out, m_Work);
    WindowAndGain(out, p.window.Data(), (1.0 - beta) * meanX + beta * m_dStretchMean, p.n1);
}
