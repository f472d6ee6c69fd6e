#include "block/ScaledSamples.h"

#include "block/BlockAssert.h"
#include "system/Clones.h"
#include "system/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLanes = 16;
// Values per thread at least in the extremes pass: about 0.1 ms of work.
constexpr std::int64_t kPeakGrain = std::int64_t{1} << 17;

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

// |x| <= peak, so x * scale lies in -full .. full and truncates toward
// zero; only a positive peak reaches full, which is stored as full - 1. The
// clamp keeps the conversion defined all the same. A peak so small that
// full / peak overflows divides instead (scale 0 says so).
template <typename Sample, std::int32_t Full, int Stride>
KELVANE_CLONES void Truncate(const double* x, std::int32_t n, double scale, double peak,
                             Sample* out) {
    constexpr double kLow = -static_cast<double>(Full);
    constexpr double kHigh = static_cast<double>(Full) - 1.0;
    if (scale != 0.0) {
        for (std::int32_t i = 0; i < n; ++i) {
            out[i * Stride] = static_cast<Sample>(std::clamp(x[i] * scale, kLow, kHigh));
        }
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            out[i * Stride] = static_cast<Sample>(std::clamp(x[i] / peak * Full, kLow, kHigh));
        }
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

void ValueExtremes::Add(const double* x, std::int32_t n) {
    if (n <= 0) {
        return;
    }
    ValueExtremes range;
    Extremes16(x, n, range.max, range.min, range.finite);
    range.any = true;
    Add(range);
}

void ValueExtremes::Add(const ValueExtremes& other) {
    if (!other.any) {
        return;
    }
    max = any ? std::max(max, other.max) : other.max;
    min = any ? std::min(min, other.min) : other.min;
    finite = finite && other.finite;
    any = true;
}

double ValueExtremes::Peak() const {
    if (!finite) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (!any) {
        return 0.0;
    }
    return std::fabs(min) > max ? std::fabs(min) : max;
}

double ResultPeak(const std::vector<const Block*>& channels, int threads) {
    double peak = 0.0;
    for (const Block* b : channels) {
        const std::int32_t n = b->GetSize();
        // The extremes of the parts are the extremes of the whole.
        std::vector<ValueExtremes> parts(
            static_cast<std::size_t>(ParallelParts(n, ResolveThreads(threads), kPeakGrain)));
        ParallelFor(
            n, static_cast<int>(parts.size()),
            [&](int part, std::int64_t first, std::int64_t last) {
                parts[static_cast<std::size_t>(part)].Add(b->Data() + first,
                                                          static_cast<std::int32_t>(last - first));
            },
            kPeakGrain);
        ValueExtremes whole;
        for (const ValueExtremes& part : parts) {
            whole.Add(part);
        }
        const double p = whole.Peak();
        if (std::isnan(p)) {
            return p;
        }
        peak = std::max(peak, p);
    }
    return peak;
}

namespace {

// Sample = value * Full / peak, truncated.
template <typename Sample, std::int32_t Full>
void ScaleTruncated(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                    std::int32_t count, Sample* out) {
    const double full = Full / peak;
    const double scale = std::isfinite(full) ? full : 0.0;
    Interleave(
        channels, first, count, out,
        [scale, peak](const double* x, std::int32_t n, Sample* o) {
            Truncate<Sample, Full, 1>(x, n, scale, peak, o);
        },
        [scale, peak](const double* x, std::int32_t n, Sample* o) {
            Truncate<Sample, Full, 2>(x, n, scale, peak, o);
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
