#include "block/ScaledSamples.h"

#include "block/BlockAssert.h"
#include "block/Clones.h"
#include "block/Parallel.h"

#include <algorithm>
#include <cmath>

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

// |x| <= peak, so x * scale lies in -full .. full and truncates toward
// zero; only a positive peak reaches full, which is stored as full - 1.
template <typename Sample, std::int32_t Full, int Stride>
KELVANE_CLONES void Truncate(const double* x, std::int32_t n, double scale, Sample* out) {
    for (std::int32_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int32_t>(x[i] * scale);
        out[i * Stride] = static_cast<Sample>(v > Full - 1 ? Full - 1 : v);
    }
}

template <int Stride>
KELVANE_CLONES void Divide(const double* x, std::int32_t n, double peak, float* out) {
    for (std::int32_t i = 0; i < n; ++i) {
        out[i * Stride] = static_cast<float>(x[i] / peak);
    }
}

// Each channel's values into every channels-th output; a result has one
// or two channels.
template <typename Sample, typename Mono, typename Stereo>
void Interleave(const std::vector<const Block*>& channels, std::int64_t first, std::int32_t count,
                Sample* out, Mono mono, Stereo stereo) {
    BLOCK_ASSERT(channels.size() == 1 || channels.size() == 2);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        BLOCK_ASSERT(first >= 0 && first + count <= channels[c]->GetSize());
        const double* x = channels[c]->Data() + first;
        if (channels.size() == 1) {
            mono(x, count, out);
        } else {
            stereo(x, count, out + c);
        }
    }
}

} // namespace

double ResultPeak(const std::vector<const Block*>& channels, int threads) {
    double peak = 0.0;
    for (const Block* b : channels) {
        const std::int32_t n = b->GetSize();
        if (n == 0) {
            continue;
        }
        // The extremes of the parts are the extremes of the whole.
        const int parts = ParallelParts(n, ResolveThreads(threads));
        std::vector<double> highs(static_cast<std::size_t>(parts)), lows(highs.size());
        ParallelFor(n, parts, [&](int part, std::int64_t first, std::int64_t last) {
            Extremes16(b->Data() + first, static_cast<std::int32_t>(last - first),
                       highs[static_cast<std::size_t>(part)], lows[static_cast<std::size_t>(part)]);
        });
        const double dMax = *std::max_element(highs.begin(), highs.end());
        const double dMin = *std::min_element(lows.begin(), lows.end());
        peak = std::max(peak, std::fabs(dMin) > dMax ? std::fabs(dMin) : dMax);
    }
    return peak;
}

namespace {

// Sample = value * Full / peak, truncated.
template <typename Sample, std::int32_t Full>
void ScaleTruncated(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                    std::int32_t count, Sample* out) {
    const double scale = Full / peak;
    Interleave(
        channels, first, count, out,
        [scale](const double* x, std::int32_t n, Sample* o) {
            Truncate<Sample, Full, 1>(x, n, scale, o);
        },
        [scale](const double* x, std::int32_t n, Sample* o) {
            Truncate<Sample, Full, 2>(x, n, scale, o);
        });
}

} // namespace

void ScaleResult16(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                   std::int32_t count, std::int16_t* out) {
    ScaleTruncated<std::int16_t, 32768>(channels, peak, first, count, out);
}

void ScaleResult24(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                   std::int32_t count, std::int32_t* out) {
    ScaleTruncated<std::int32_t, 8388608>(channels, peak, first, count, out);
}

void ScaleResultFloat(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                      std::int32_t count, float* out) {
    Interleave(
        channels, first, count, out,
        [peak](const double* x, std::int32_t n, float* o) { Divide<1>(x, n, peak, o); },
        [peak](const double* x, std::int32_t n, float* o) { Divide<2>(x, n, peak, o); });
}
