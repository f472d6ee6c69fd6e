/*
 * Samples a piecewise linear curve in one pass: t only rises, so next never has to step back.
 */
#include "morph/MixCurve.h"

#include "block/BlockAssert.h"
#include "morph/Morph.h"

Block MixFunctionFrom(const std::vector<MixPoint>& points) {
    BLOCK_ASSERT(!points.empty());
    Block f(kMixSize);
    std::size_t next = 0; // the first point later than t
    for (std::int32_t i = 0; i < kMixSize; ++i) {
        const double t = static_cast<double>(i) / (kMixSize - 1);
        while (next < points.size() && points[next].t <= t) {
            ++next;
        }
        if (next == 0) {
            f.At(i) = points.front().value;
        } else if (next == points.size()) {
            f.At(i) = points.back().value;
        } else {
            // Here a.t <= t < b.t, so the divisor is positive. Between (0.25, 1) and (0.75, 5), t
            // = 0.5 gives 1 + 4 * 0.25 / 0.5 = 3.
            const MixPoint& a = points[next - 1];
            const MixPoint& b = points[next];
            f.At(i) = a.value + (b.value - a.value) * (t - a.t) / (b.t - a.t);
        }
    }
    return f;
}
