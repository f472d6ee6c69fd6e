#include "morph/Placement.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cmath>

namespace {

// floor(v) as an integer, without the library call the baseline processor
// needs for std::floor.
std::int64_t Floor(double v) {
    const auto t = static_cast<std::int64_t>(v);
    return v < static_cast<double>(t) ? t - 1 : t;
}

} // namespace

double BinsPerBearerBin(std::int32_t n1, std::int32_t n2, double rateRatio) {
    // n2 / n1 is a power of two: the product rounds only in rateRatio.
    return static_cast<double>(n2) / static_cast<double>(n1) * rateRatio;
}

void PlaceByFrequency(const double* mag, std::int32_t n, double ratio, double* out,
                      std::int32_t m) {
    BLOCK_ASSERT(n >= 1 && m >= 0 && ratio > 0.0);
    // Bin i of the spectrum, and 0 from bin n on.
    const auto at = [mag, n](std::int64_t i) { return i < n ? mag[i] : 0.0; };
    if (m == 0) {
        return;
    }
    // Bin 0 pairs the constant term with the Nyquist term in both spectra:
    // it takes the modulation's own, as by bins. The bins around 0 Hz would
    // give the bearer's Nyquist term the voice's low magnitudes.
    out[0] = mag[0];
    std::int32_t j = 1;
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
            // The bins whose stretch meets lo .. hi, none past the last:
            // the first and the last partly covered, those between wholly.
            const std::int64_t first = Floor(lo + 0.5), last = Floor(hi + 0.5);
            const auto covered = [lo, hi](std::int64_t i) {
                const double b = static_cast<double>(i);
                return std::max(0.0, std::min(hi, b + 0.5) - std::max(lo, b - 0.5));
            };
            double sum = at(first) * covered(first);
            if (last > first) {
                sum += at(last) * covered(last);
            }
            std::int64_t i = first + 1;
            const std::int64_t end = std::min<std::int64_t>(last, n);
            // In four partial sums (a chain of additions would take longer
            // than the transform), added up in a fixed order.
            double s[4] = {0.0, 0.0, 0.0, 0.0};
            for (; i + 4 <= end; i += 4) {
                for (int l = 0; l < 4; ++l) {
                    s[l] += mag[i + l];
                }
            }
            for (; i < end; ++i) {
                s[0] += mag[i];
            }
            out[j] = (sum + ((s[0] + s[1]) + (s[2] + s[3]))) / ratio;
        }
    }
    std::fill(out + j, out + m, 0.0);
}
