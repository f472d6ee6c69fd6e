#include "morph/SpectrumLoops.h"

#include "system/Clones.h"

#include <algorithm>
#include <cmath>

// Needs n of at least 1, since at 0 the range would start past its end; a single sample counts as
// constant.
bool IsConstant(const double* x, std::int32_t n) {
    return std::all_of(x + 1, x + n, [x](double v) { return v == x[0]; });
}

namespace {

// A dependency chain of n additions would cost more than the transform.
constexpr int kLanes = 16;

// Floating-point addition depends on grouping, so moving a parenthesis here can change the last
// bits of results.
double AddLanes(const double* s) {
    double t[kLanes / 2];
    for (int l = 0; l < kLanes / 2; ++l) {
        t[l] = s[l] + s[l + kLanes / 2];
    }
    return ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
}

} // namespace

KELVANE_CLONES double Sum(const double* x, std::int32_t n) {
    double s[kLanes] = {};
    std::int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int l = 0; l < kLanes; ++l) {
            s[l] += x[i + l];
        }
    }
    // With n = 35 the blocks take 0 to 31 and this adds 32 to 34.
    for (; i < n; ++i) {
        s[0] += x[i];
    }
    return AddLanes(s);
}

KELVANE_CLONES void AddTo(const double* x, double add, double* y, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        y[i] = x[i] + add;
    }
}

KELVANE_CLONES double Magnitudes(const double* x, std::int32_t h, double* mag) {
    double s[kLanes] = {};
    std::int32_t k = 0;
    for (; k + kLanes <= h; k += kLanes) {
        for (int l = 0; l < kLanes; ++l) {
            // Both parts are read before mag[k + l] is written, so mag may be x.
            const double re = x[k + l], im = x[h + k + l];
            const double m = std::sqrt(re * re + im * im);
            mag[k + l] = m;
            s[l] += m;
        }
    }
    for (; k < h; ++k) {
        const double m = std::sqrt(x[k] * x[k] + x[h + k] * x[h + k]);
        mag[k] = m;
        s[0] += m;
    }
    return AddLanes(s);
}

KELVANE_CLONES double MaxPower(const double* x, std::int32_t h) {
    double s[kLanes] = {};
    std::int32_t k = 0;
    for (; k + kLanes <= h; k += kLanes) {
        for (int l = 0; l < kLanes; ++l) {
            const double re = x[k + l], im = x[h + k + l];
            const double p = re * re + im * im;
            s[l] = p > s[l] ? p : s[l];
        }
    }
    for (; k < h; ++k) {
        const double p = x[k] * x[k] + x[h + k] * x[h + k];
        s[0] = p > s[0] ? p : s[0];
    }
    return *std::max_element(s, s + kLanes);
}
