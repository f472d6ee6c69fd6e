#include "morph/FrameKernel.h"

#include "block/BlockAssert.h"
#include "morph/Morph.h"
#include "morph/Placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

FrameSize::FrameSize(std::int32_t nIn, FFTPath path)
    : n(nIn), fft(nIn, path), window(nIn), loops(FrameLoopsFor(fft.VectorWidth())) {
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
      m_Magnitude(new double[static_cast<std::size_t>(maxN1 / 2)]),
      m_BearerMag(new double[static_cast<std::size_t>(maxN1 / 2)]) {
    BLOCK_ASSERT(maxN1 >= 2 && maxN2 >= 2);
    for (std::int32_t h = maxN1 / 2; h >= 1 && (everySize || h == maxN1 / 2); h /= 2) {
        m_Placed.emplace_back(h);
    }
}

void FrameKernel::Use(const FrameSize& bearer, const FrameSize& modulation,
                      SpectrumPlacement placement, double rateRatio) {
    const std::int32_t hop = bearer.n / 2;
    const std::int32_t maxHop = m_Placed.front().GetSize();
    BLOCK_ASSERT(hop <= maxHop && modulation.n <= m_Work.MaxSize());
    m_pBearer = &bearer;
    m_pModulation = &modulation;
    m_dBinsPerBin = 0.0;
    if (placement == SpectrumPlacement::Frequency) {
        // Where each bin is at the frequency of the same bin (ratio 1, the
        // modulation's block at least the hop, so copied bin for bin), the
        // bins are the placement.
        const double ratio = BinsPerBearerBin(bearer.n, modulation.n, rateRatio);
        m_dBinsPerBin = ratio == 1.0 && modulation.n >= hop ? 0.0 : ratio;
    }
    m_iKeep = m_dBinsPerBin > 0.0 ? hop : std::min(hop, modulation.n / 2);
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
    double sum = 0.0;
    const FrameLoops& loops = m_pModulation->loops;
    if (!loops.sumIfVaries(stretch, n2, sum)) {
        std::fill(m_Magnitude.get(), m_Magnitude.get() + m_iKeep, 0.0);
        m_dStretchMean = 0.0;
        return;
    }
    // The transform removes the mean as it reads the stretch.
    double* x = m_Stretch.get();
    m_pModulation->fft.Forward(stretch, x, m_Work, -(sum / static_cast<double>(n2)));
    // The magnitudes go over the transform's real half, which is not read
    // again; the first keep of them are kept, or all are placed.
    m_dStretchMean = loops.magnitudes(x, h2, x) / static_cast<double>(h2);
    if (m_dBinsPerBin > 0.0) {
        PlaceByFrequency(x, h2, m_dBinsPerBin, m_Magnitude.get(), m_iKeep);
    } else {
        std::memcpy(m_Magnitude.get(), x, static_cast<std::size_t>(m_iKeep) * sizeof(double));
    }
}

void FrameKernel::Compute(const double* frame, double balance, double compression, double* out) {
    const std::int32_t n1 = m_pBearer->n;
    double gain = 0.0;
    if (!ComputeUnwindowed(SampleView{SampleType::Double, frame, n1, 0.0}, 0, balance, compression,
                           out, gain)) {
        std::fill(out, out + n1, 0.0);
        return;
    }
    m_pBearer->loops.window(out, m_pBearer->window.Data(), gain, n1, out);
}

bool FrameKernel::ComputeUnwindowed(const SampleView& view, std::int32_t first, double balance,
                                    double compression, double* out, double& gain) {
    const std::int32_t n1 = m_pBearer->n;
    const std::int32_t h = n1 / 2;
    const FrameLoops& loops = m_pBearer->loops;
    // A bearer frame without variation (digital silence, also with an
    // offset) has no phases to carry the modulation: all its bins but the
    // first are exact zeros, which the polar form would give phase 0, and
    // the frame would come out as a click at the modulation's level. It
    // stays silent instead.
    const double* frame = view.Direct(first);
    if (frame != nullptr ? loops.isConstant(frame, n1) : loops.take(view, first, n1, out)) {
        return false;
    }
    if (frame == nullptr) {
        frame = out;
    }
    const double beta = MixWeight(balance);
    const double gamma = 2.0 * MixWeight(compression);

    // The bearer frame: its magnitudes and their mean, then the new
    // magnitudes on its phases: contrast(a) times the modulation's shape on
    // the bearer's bins. The shape's elements past the N2 / 2 magnitudes
    // are the zeros of the power spectrum's upper half. Magnitudes placed by
    // frequency are on the bearer's bins already.
    const RealFFT& fft = m_pBearer->fft;
    fft.Forward(frame, out, m_Work);
    double* a = m_BearerMag.get();
    const double meanX = loops.magnitudes(out, h, a) / static_cast<double>(h);
    const Contrast contrast(meanX, 1.0 - gamma);
    const Contrast modShape(m_dStretchMean, gamma);
    const double* mag = m_Magnitude.get();
    const std::int32_t keep = m_iKeep;
    if (m_pModulation->n < h && m_dBinsPerBin == 0.0) {
        // Spread over the bins, with straight lines between.
        PlaceShape(
            m_pModulation->n, [&](std::int32_t i) { return modShape(i < keep ? mag[i] : 0.0); },
            *m_pPlaced);
        loops.reshape(out, h, a, m_pPlaced->Data(), contrast);
    } else {
        loops.reshapeShaped(out, h, a, mag, keep, modShape, contrast);
    }
    fft.Inverse(out, m_Work);
    gain = (1.0 - beta) * meanX + beta * m_dStretchMean;
    return true;
}
