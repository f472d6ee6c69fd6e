#include "morph/Placement.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cmath>

double BinsPerBearerBin(std::int32_t n1, std::int32_t n2, double rateRatio) {
    // n2 / n1 is a power of two: the product rounds only in rateRatio.
    return static_cast<double>(n2) / static_cast<double>(n1) * rateRatio;
}

void PlaceByFrequency(const double* mag, std::int32_t n, double ratio, double* out,
                      std::int32_t m) {
    BLOCK_ASSERT(n >= 1 && m >= 0 && ratio > 0.0);
    // Bin i of the spectrum, mirrored at 0, and 0 from bin n on.
    const auto at = [mag, n](std::int64_t i) {
        i = i < 0 ? -i : i;
        return i < n ? mag[i] : 0.0;
    };
    std::int32_t j = 0;
    if (ratio <= 1.0) {
        for (; j < m; ++j) {
            const double x = static_cast<double>(j) * ratio;
            const auto i = static_cast<std::int64_t>(x);
            if (i >= n) {
                break;
            }
            const double f = x - static_cast<double>(i);
            out[j] = f == 0.0 ? mag[i] : mag[i] + f * (at(i + 1) - mag[i]);
        }
    } else {
        const double half = 0.5 * ratio;
        for (; j < m; ++j) {
            const double x = static_cast<double>(j) * ratio;
            const double lo = x - half, hi = x + half;
            if (lo >= static_cast<double>(n) - 0.5) {
                break;
            }
            // The bins whose stretch meets lo .. hi; none past the last.
            const auto first = static_cast<std::int64_t>(std::floor(lo + 0.5));
            const auto last = std::min<std::int64_t>(
                static_cast<std::int64_t>(std::floor(hi + 0.5)), std::int64_t{n} - 1);
            double sum = 0.0;
            for (std::int64_t i = first; i <= last; ++i) {
                const double b = static_cast<double>(i);
                const double covered = std::min(hi, b + 0.5) - std::max(lo, b - 0.5);
                if (covered > 0.0) {
                    sum += at(i) * covered;
                }
            }
            out[j] = sum / ratio;
        }
    }
    std::fill(out + j, out + m, 0.0);
}
