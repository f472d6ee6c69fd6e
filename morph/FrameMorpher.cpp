#include "morph/FrameMorpher.h"

#include "morph/Morph.h"
#include "morph/Placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Sum of n values in four interleaved partial sums, always in the same order
// (a dependency chain of n additions would cost more than the transform).
double Sum4(const double* x, std::int32_t n) {
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s[0] += x[i];
        s[1] += x[i + 1];
        s[2] += x[i + 2];
        s[3] += x[i + 3];
    }
    for (; i < n; ++i) {
        s[0] += x[i];
    }
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Magnitudes of the packed spectrum x of 2h points, bin 0 pairing the DC and
// the Nyquist terms: mag[k] = sqrt(x[k]^2 + x[h + k]^2), k < count.
void Magnitudes(const double* x, std::int32_t h, std::int32_t count, double* mag) {
    for (std::int32_t k = 0; k < count; ++k) {
        mag[k] = std::sqrt(x[k] * x[k] + x[h + k] * x[h + k]);
    }
}

// ScaleContrast's map of one value b of a block with mean m: factor * b + 1
// when m is 0, else (b * (1 / m) - 1) * factor + 1, step by step as it
// applies to a block.
struct Contrast {
    Contrast(double mean, double f) : m(mean), inv(mean != 0.0 ? 1.0 / mean : 0.0), factor(f) {}
    double operator()(double b) const {
        if (m != 0.0) {
            b = b * inv + -1.0;
        }
        return b * factor + 1.0;
    }
    double m, inv, factor;
};

} // namespace

MorphPlan::MorphPlan(const Block& bearerIn, const Block& modulationIn, const Block& balanceIn,
                     const Block& compressionIn, std::int32_t n1In, std::int32_t n2In)
    : bearer(bearerIn), modulation(modulationIn), balance(balanceIn), compression(compressionIn),
      n1(n1In), n2(n2In), hop(n1In / 2),
      frames(bearerIn.GetSize(), modulationIn.GetSize(), n1In, n2In), bearerFFT(n1In),
      modulationFFT(n2In), window(n1In), keep(std::min(n1In / 2, n2In / 2)) {
    MakeHannWindow(window);
}

FrameMorpher::FrameMorpher(const MorphPlan& plan)
    : m_Plan(plan), m_Work(std::max(plan.n1, plan.n2)), m_Stretch(plan.n2),
      m_Magnitude(static_cast<std::size_t>(plan.keep)), m_Placed(plan.hop),
      m_BearerMag(static_cast<std::size_t>(plan.hop)),
      m_Buffers(2 * static_cast<std::size_t>(plan.n1)) {}

void FrameMorpher::AnalyzeStretch(std::int32_t u) {
    const std::int32_t n2 = m_Plan.n2;
    const std::int32_t h2 = n2 / 2;
    m_Stretch.CopyRange(m_Plan.modulation, u, u + n2 - 1, 0);
    m_Stretch.Domain() = dmTime;
    // Exact zeros for a constant stretch: silence has no spectrum.
    m_Stretch.RemoveMean();
    double* x = m_Stretch.Data();
    m_Plan.modulationFFT.Forward(x, m_Work);
    // The magnitudes go over the transform's real half, which is not read
    // again; the first keep of them are kept.
    Magnitudes(x, h2, h2, x);
    m_dStretchMean = Sum4(x, h2) / static_cast<double>(h2);
    std::memcpy(m_Magnitude.data(), x, m_Magnitude.size() * sizeof(double));
    m_iStretchAt = u;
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
    if (std::all_of(frame + 1, frame + p.n1, [frame](double x) { return x == frame[0]; })) {
        std::fill(out, out + p.n1, 0.0);
        return;
    }
    std::memcpy(out, frame, static_cast<std::size_t>(p.n1) * sizeof(double));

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
    const double* mag = m_Magnitude.data();
    const std::int32_t keep = p.keep;
    PlaceShape(
        p.n2, [&](std::int32_t i) { return modShape(i < keep ? mag[i] : 0.0); }, m_Placed);

    // The bearer frame: its magnitudes, their mean, the new magnitudes; the
    // phases stay (a zero bin gets phase 0, as the polar form gives it).
    p.bearerFFT.Forward(out, m_Work);
    double* a = m_BearerMag.data();
    Magnitudes(out, h, h, a);
    const double meanX = Sum4(a, h) / static_cast<double>(h);
    const Contrast bearerShape(meanX, 1.0 - gamma);
    const double* placed = m_Placed.Data();
    for (std::int32_t j = 0; j < h; ++j) {
        const double newMag = bearerShape(a[j]) * placed[j];
        if (a[j] != 0.0) {
            const double s = newMag / a[j];
            out[j] *= s;
            out[h + j] *= s;
        } else {
            out[j] = newMag;
            out[h + j] = 0.0;
        }
    }
    p.bearerFFT.Inverse(out, m_Work);

    const double gain = (1.0 - beta) * meanX + beta * m_dStretchMean;
    const double* w = p.window.Data();
    for (std::int32_t i = 0; i < p.n1; ++i) {
        out[i] = out[i] * w[i] * gain;
    }
}
