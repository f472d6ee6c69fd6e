#include "morph/FrameKernel.h"

#include "block/BlockAssert.h"
#include "morph/Morph.h"
#include "morph/Placement.h"
#include "morph/SpectrumLoops.h"
#include "system/Clones.h"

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

FrameSize::FrameSize(std::int32_t nIn) : n(nIn), fft(nIn), window(nIn) {
    // MakeHannWindow's steps, on the plan at hand.
    FFTWork work(n);
    double* w = window.Data();
    w[0] = 1.0;
    w[1] = -0.5;
    fft.Inverse(w, work);
    window *= 1.0 / window.FindExtremes().dMax;
}

FrameKernel::FrameKernel(std::int32_t maxN1, std::int32_t maxN2, bool everySize)
    : m_Work(std::max(maxN1, maxN2)), m_Stretch(new double[static_cast<std::size_t>(maxN2)]),
      m_Magnitude(new double[static_cast<std::size_t>(std::min(maxN1 / 2, maxN2 / 2))]),
      m_BearerMag(new double[static_cast<std::size_t>(maxN1 / 2)]) {
    BLOCK_ASSERT(maxN1 >= 2 && maxN2 >= 2);
    for (std::int32_t h = maxN1 / 2; h >= 1 && (everySize || h == maxN1 / 2); h /= 2) {
        m_Placed.emplace_back(h);
    }
}

void FrameKernel::Use(const FrameSize& bearer, const FrameSize& modulation) {
    const std::int32_t hop = bearer.n / 2;
    const std::int32_t maxHop = m_Placed.front().GetSize();
    BLOCK_ASSERT(hop <= maxHop && modulation.n <= m_Work.MaxSize());
    m_pBearer = &bearer;
    m_pModulation = &modulation;
    m_iKeep = std::min(hop, modulation.n / 2);
    const auto placed = static_cast<std::size_t>(Log2(maxHop) - Log2(hop));
    BLOCK_ASSERT(placed < m_Placed.size());
    m_pPlaced = &m_Placed[placed];
    m_dStretchMean = 0.0;
    std::fill(m_Magnitude.get(), m_Magnitude.get() + m_iKeep, 0.0);
}

void FrameKernel::AnalyzeStretch(const double* stretch) {
    const std::int32_t n2 = m_pModulation->n;
    const std::int32_t h2 = n2 / 2;
    // Removing the mean of a constant stretch leaves exact zeros, whose
    // spectrum is zero: silence has no shape and no level.
    if (IsConstant(stretch, n2)) {
        std::fill(m_Magnitude.get(), m_Magnitude.get() + m_iKeep, 0.0);
        m_dStretchMean = 0.0;
        return;
    }
    double* x = m_Stretch.get();
    AddTo(stretch, -(Sum(stretch, n2) / static_cast<double>(n2)), x, n2);
    m_pModulation->fft.Forward(x, m_Work);
    // The magnitudes go over the transform's real half, which is not read
    // again; the first keep of them are kept.
    m_dStretchMean = Magnitudes(x, h2, x) / static_cast<double>(h2);
    std::memcpy(m_Magnitude.get(), x, static_cast<std::size_t>(m_iKeep) * sizeof(double));
}

void FrameKernel::Compute(const double* frame, double balance, double compression, double* out) {
    const std::int32_t n1 = m_pBearer->n;
    const std::int32_t h = n1 / 2;
    // A bearer frame without variation (digital silence, also with an
    // offset) has no phases to carry the modulation: all its bins but the
    // first are exact zeros, which the polar form would give phase 0, and
    // the frame would come out as a click at the modulation's level. It
    // stays silent instead.
    if (IsConstant(frame, n1)) {
        std::fill(out, out + n1, 0.0);
        return;
    }
    const double beta = MixWeight(balance);
    const double gamma = 2.0 * MixWeight(compression);

    // The modulation's shape on the bearer's bins. Its elements past the
    // N2 / 2 magnitudes are the zeros of the power spectrum's upper half.
    const Contrast modShape(m_dStretchMean, gamma);
    const double* mag = m_Magnitude.get();
    const std::int32_t keep = m_iKeep;
    PlaceShape(
        m_pModulation->n, [&](std::int32_t i) { return modShape(i < keep ? mag[i] : 0.0); },
        *m_pPlaced);

    // The bearer frame: its magnitudes and their mean, then the new
    // magnitudes on its phases.
    const RealFFT& fft = m_pBearer->fft;
    fft.Forward(frame, out, m_Work);
    double* a = m_BearerMag.get();
    const double meanX = Magnitudes(out, h, a) / static_cast<double>(h);
    Reshape(out, h, a, m_pPlaced->Data(), Contrast(meanX, 1.0 - gamma));
    fft.Inverse(out, m_Work);
    WindowAndGain(out, m_pBearer->window.Data(), (1.0 - beta) * meanX + beta * m_dStretchMean, n1);
}
