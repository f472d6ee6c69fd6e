#include "block/CurveTools.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// first ... last inside the block, in order; false when nothing is left.
bool Inside(const Block& curve, std::int32_t& first, std::int32_t& last) {
    if (curve.GetSize() < 1) {
        return false;
    }
    if (first > last) {
        std::swap(first, last);
    }
    first = std::max<std::int32_t>(first, 0);
    last = std::min<std::int32_t>(last, curve.GetSize() - 1);
    return first <= last;
}

} // namespace

void DrawCurveLine(Block& curve, std::int32_t k0, double v0, std::int32_t k1, double v1) {
    std::int32_t first = k0;
    std::int32_t last = k1;
    if (!Inside(curve, first, last)) {
        return;
    }
    // Taken from the uncut ends, so clipping keeps the slope: a line from -2 (value 0) to 2 (value
    // 8) gives element 0 the value 4.
    const double span = static_cast<double>(k1) - k0;
    for (std::int32_t i = first; i <= last; ++i) {
        // Computed from the ends, not accumulated: the ends come out exact.
        const double t = span == 0.0 ? 1.0 : (i - static_cast<double>(k0)) / span;
        curve.At(i) = i == k1 ? v1 : (i == k0 ? v0 : v0 + (v1 - v0) * t);
    }
}

void SetCurveValue(Block& curve, std::int32_t first, std::int32_t last, double value) {
    if (Inside(curve, first, last)) {
        std::fill(curve.Data() + first, curve.Data() + last + 1, value);
    }
}

void SmoothCurve(Block& curve, std::int32_t first, std::int32_t last, std::int32_t radius) {
    if (!Inside(curve, first, last) || radius < 1) {
        return;
    }
    // Up to this radius every mean is its own sum, as it has always been.
    constexpr std::int32_t kDirectRadius = 64;
    const std::int32_t n = curve.GetSize();
    const double* p = curve.Data();
    std::vector<double> smoothed(static_cast<std::size_t>(last - first + 1));
    if (radius <= kDirectRadius) {
        for (std::int32_t i = first; i <= last; ++i) {
            const std::int32_t lo = std::max(0, i - radius);
            const std::int32_t hi = std::min(n - 1, i + radius);
            double sum = 0.0;
            for (std::int32_t k = lo; k <= hi; ++k) {
                sum += p[k];
            }
            smoothed[static_cast<std::size_t>(i - first)] = sum / (hi - lo + 1);
        }
    } else {
        // A running sum over the window, wide enough that the rounding of
        // its additions and removals stays far below what a curve shows;
        // each mean is held inside the values it averages over.
        const std::int32_t lo0 = std::max(0, first - radius);
        const std::int32_t hi0 = std::min(n - 1, last + radius);
        const auto [least, most] = std::minmax_element(p + lo0, p + hi0 + 1);
        long double sum = 0.0L;
        std::int32_t lo = lo0;
        std::int32_t hi = lo0 - 1; // the window holds lo ... hi
        for (std::int32_t i = first; i <= last; ++i) {
            const std::int32_t wantLo = std::max(0, i - radius);
            const std::int32_t wantHi = std::min(n - 1, i + radius);
            while (hi < wantHi) {
                sum += p[++hi];
            }
            while (lo < wantLo) {
                sum -= p[lo++];
            }
            const double mean = static_cast<double>(sum / (hi - lo + 1));
            smoothed[static_cast<std::size_t>(i - first)] = std::clamp(mean, *least, *most);
        }
    }
    std::copy(smoothed.begin(), smoothed.end(), curve.Data() + first);
}

double SnapValue(double value, double step) {
    // Written as a negation so that a NaN step is caught too. Value 0.37 with step 0.25 gives
    // round(1.48) = 1, hence 0.25.
    if (!(step > 0.0) || !std::isfinite(value)) {
        return value;
    }
    return std::round(value / step) * step;
}

Block ResampleCurve(const Block& curve, std::int32_t points) {
    const std::int64_t n = curve.GetSize();
    Block out(std::max(points, 1));
    if (n < 1) {
        return out;
    }
    const double* p = curve.Data();
    for (std::int64_t j = 0; j < out.GetSize(); ++j) {
        const std::int64_t i = points >= n ? j * n / points : (j * n + points - 1) / points;
        out.Data()[j] = p[std::min(i, n - 1)];
    }
    return out;
}

std::pair<CurvePart, CurvePart> CurveChange(const std::vector<double>& before,
                                            const std::vector<double>& after) {
    const auto size = [](const std::vector<double>& v) {
        return static_cast<std::int32_t>(v.size());
    };
    if (before.size() != after.size()) {
        return {CurvePart{size(before), 0, before}, CurvePart{size(after), 0, after}};
    }
    const auto [from, to] = std::mismatch(before.begin(), before.end(), after.begin());
    if (from == before.end()) {
        return {CurvePart{size(before), 0, {}}, CurvePart{size(after), 0, {}}};
    }
    const auto first = from - before.begin();
    auto last = before.size();
    while (before[last - 1] == after[last - 1]) {
        --last;
    }
    const auto f = static_cast<std::ptrdiff_t>(first);
    const auto l = static_cast<std::ptrdiff_t>(last);
    return {CurvePart{size(before), static_cast<std::int32_t>(first),
                      std::vector<double>(before.begin() + f, before.begin() + l)},
            CurvePart{size(after), static_cast<std::int32_t>(first),
                      std::vector<double>(after.begin() + f, after.begin() + l)}};
}

void PutCurvePart(Block& curve, const CurvePart& part) {
    if (curve.GetSize() != part.size) {
        Block sized(part.size);
        std::copy_n(curve.Data(), std::min(curve.GetSize(), part.size), sized.Data());
        curve = std::move(sized);
    }
    BLOCK_ASSERT(part.first >= 0 &&
                 part.first + static_cast<std::int64_t>(part.values.size()) <= part.size);
    std::copy(part.values.begin(), part.values.end(), curve.Data() + part.first);
}
