// The named steps of the morph and the conversion of its result to samples.
#include "block/BLOFFT.h"
#include "block/HugePages.h"
#include "morph/Clones.h"
#include "morph/Morph.h"
#include "morph/Placement.h"

#include <algorithm>
#include <cmath>

void MakeHannWindow(Block& window) {
    window.Fill(0.0);
    window.At(0) = 1.0;
    window.At(1) = -0.5;
    InverseFFT(window);
    window *= 1.0 / window.FindExtremes().dMax;
}

void PlaceSpectrum(const Block& shape, Block& grid) {
    const double* s = shape.Data();
    PlaceShape(
        shape.GetSize(), [s](std::int32_t i) { return s[i]; }, grid);
}

double MixWeight(double value) {
    return (value - 1.0) * 0.25;
}

double ScaleContrast(Block& block, double factor) {
    const double m = block.Mean();
    if (m != 0.0) {
        block *= 1.0 / m;
        block += -1.0;
    }
    block *= factor;
    block += 1.0;
    return m;
}

namespace {

constexpr int kLanes = 16;

// The largest and the smallest element, as FindExtremes gives them, in 16
// lanes (the extremes do not depend on the order in which they are found).
KELVANE_CLONES void Extremes16(const double* x, std::int32_t n, double& dMax, double& dMin) {
    double hi[kLanes], lo[kLanes];
    std::fill(hi, hi + kLanes, x[0]);
    std::fill(lo, lo + kLanes, x[0]);
    std::int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int l = 0; l < kLanes; ++l) {
            const double v = x[i + l];
            hi[l] = v > hi[l] ? v : hi[l];
            lo[l] = v < lo[l] ? v : lo[l];
        }
    }
    for (; i < n; ++i) {
        hi[0] = x[i] > hi[0] ? x[i] : hi[0];
        lo[0] = x[i] < lo[0] ? x[i] : lo[0];
    }
    dMax = *std::max_element(hi, hi + kLanes);
    dMin = *std::min_element(lo, lo + kLanes);
}

// |x| <= peak, so x * scale lies in -32768 .. 32768 and truncates toward
// zero; only a positive peak reaches 32768, which 16 bits store as 32767.
KELVANE_CLONES void ToSamples(const double* x, std::int32_t n, double scale, std::int16_t* out) {
    for (std::int32_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int32_t>(x[i] * scale);
        out[i] = static_cast<std::int16_t>(v > 32767 ? 32767 : v);
    }
}

} // namespace

std::optional<std::vector<std::int16_t>> BlockToSamples(const Block& block) {
    const std::int32_t n = block.GetSize();
    if (n == 0) {
        return std::nullopt;
    }
    double dMax, dMin;
    Extremes16(block.Data(), n, dMax, dMin);
    const double peak = std::fabs(dMin) > dMax ? std::fabs(dMin) : dMax;
    if (peak == 0.0) {
        return std::nullopt;
    }
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(n));
    AdviseHugePages(samples.data(), sizeof(std::int16_t) * static_cast<std::size_t>(n));
    samples.resize(static_cast<std::size_t>(n));
    ToSamples(block.Data(), n, 32768.0 / peak, samples.data());
    return samples;
}
