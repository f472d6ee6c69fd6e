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
// lanes (the extremes do not depend on the order in which they are found),
// and whether every element is finite: v * 0 is 0 for a finite v and NaN for
// an infinite one or NaN, which the comparisons alone would pass over.
KELVANE_CLONES void Extremes16(const double* x, std::int32_t n, double& dMax, double& dMin,
                               bool& finite) {
    double hi[kLanes], lo[kLanes], zero[kLanes];
    std::fill(hi, hi + kLanes, x[0]);
    std::fill(lo, lo + kLanes, x[0]);
    std::fill(zero, zero + kLanes, 0.0);
    std::int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int l = 0; l < kLanes; ++l) {
            const double v = x[i + l];
            hi[l] = v > hi[l] ? v : hi[l];
            lo[l] = v < lo[l] ? v : lo[l];
            zero[l] += v * 0.0;
        }
    }
    for (; i < n; ++i) {
        hi[0] = x[i] > hi[0] ? x[i] : hi[0];
        lo[0] = x[i] < lo[0] ? x[i] : lo[0];
        zero[0] += x[i] * 0.0;
    }
    dMax = *std::max_element(hi, hi + kLanes);
    dMin = *std::min_element(lo, lo + kLanes);
    finite = std::all_of(zero, zero + kLanes, [](double z) { return z == 0.0; });
}

// Every x is finite and |x| <= peak, so x * scale lies in -32768 .. 32768;
// the clamp keeps the conversion defined all the same (only a positive peak
// reaches 32768, which 16 bits store as 32767). Values truncate toward zero.
KELVANE_CLONES void ToSamples(const double* x, std::int32_t n, double scale, std::int16_t* out) {
    for (std::int32_t i = 0; i < n; ++i) {
        const double v = std::clamp(x[i] * scale, -32768.0, 32767.0);
        out[i] = static_cast<std::int16_t>(v);
    }
}

// The same for a peak so small that 32768 / peak overflows.
void ToSamplesDividing(const double* x, std::int32_t n, double peak, std::int16_t* out) {
    for (std::int32_t i = 0; i < n; ++i) {
        const double v = std::clamp(x[i] / peak * 32768.0, -32768.0, 32767.0);
        out[i] = static_cast<std::int16_t>(v);
    }
}

} // namespace

std::optional<std::vector<std::int16_t>> BlockToSamples(const Block& block) {
    const std::int32_t n = block.GetSize();
    if (n == 0) {
        return std::nullopt;
    }
    double dMax, dMin;
    bool finite = false;
    Extremes16(block.Data(), n, dMax, dMin, finite);
    const double peak = std::fabs(dMin) > dMax ? std::fabs(dMin) : dMax;
    // A result with an infinite or undefined value has no scale.
    if (peak == 0.0 || !finite) {
        return std::nullopt;
    }
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(n));
    AdviseHugePages(samples.data(), sizeof(std::int16_t) * static_cast<std::size_t>(n));
    samples.resize(static_cast<std::size_t>(n));
    if (const double scale = 32768.0 / peak; std::isfinite(scale)) {
        ToSamples(block.Data(), n, scale, samples.data());
    } else {
        ToSamplesDividing(block.Data(), n, peak, samples.data());
    }
    return samples;
}

bool IsFiniteEverywhere(const Block& block) {
    const double* x = block.Data();
    return std::all_of(x, x + block.GetSize(), [](double v) { return std::isfinite(v); });
}
