/*
 * Edits a block's values in place over an index range. The three range edits first pass their
 * indices through one helper that orders them, cuts them to the block and reports whether any
 * element remains, so a range wholly outside changes nothing; the snapping works on a lone value.
 */
#include "block/CurveTools.h"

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
    const std::int32_t n = curve.GetSize();
    const double* p = curve.Data();
    // A separate buffer bases each mean on unsmoothed values; writing in place would feed earlier
    // results into later windows.
    std::vector<double> smoothed(static_cast<std::size_t>(last - first + 1));
    for (std::int32_t i = first; i <= last; ++i) {
        const std::int32_t lo = std::max(0, i - radius);
        const std::int32_t hi = std::min(n - 1, i + radius);
        double sum = 0.0;
        for (std::int32_t k = lo; k <= hi; ++k) {
            sum += p[k];
        }
        smoothed[static_cast<std::size_t>(i - first)] = sum / (hi - lo + 1);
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
