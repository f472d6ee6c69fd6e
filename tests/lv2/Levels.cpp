#include "tests/lv2/Levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

// The interpolator: a Hann-windowed sinc reaching kTaps samples each side.
constexpr int kFactor = 4;
constexpr int kTaps = 16;

using Phase = std::array<double, 2 * kTaps>;

std::array<Phase, kFactor> MakePhases() {
    std::array<Phase, kFactor> phases{};
    for (int p = 1; p < kFactor; ++p) {
        const double frac = static_cast<double>(p) / kFactor;
        for (int k = 0; k < 2 * kTaps; ++k) {
            // The sample at offset k - kTaps + 1 from the one before the point.
            const double x = frac - static_cast<double>(k - kTaps + 1);
            const double sinc = std::sin(M_PI * x) / (M_PI * x);
            const double window = 0.5 * (1.0 + std::cos(M_PI * x / kTaps));
            phases[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = sinc * window;
        }
    }
    return phases;
}

} // namespace

double PeakOf(const std::vector<float>& v) {
    double m = 0.0;
    for (const float x : v) {
        m = std::max(m, std::fabs(static_cast<double>(x)));
    }
    return m;
}

double TruePeakOf(const std::vector<float>& v) {
    static const std::array<Phase, kFactor> phases = MakePhases();
    const auto n = static_cast<std::ptrdiff_t>(v.size());
    double m = PeakOf(v);
    for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
        for (int p = 1; p < kFactor; ++p) {
            const Phase& h = phases[static_cast<std::size_t>(p)];
            double y = 0.0;
            for (int k = 0; k < 2 * kTaps; ++k) {
                const std::ptrdiff_t s = i + k - kTaps + 1;
                if (s >= 0 && s < n) {
                    y += h[static_cast<std::size_t>(k)] * v[static_cast<std::size_t>(s)];
                }
            }
            m = std::max(m, std::fabs(y));
        }
    }
    return m;
}

double RmsOf(const std::vector<float>& v) {
    double sum = 0.0;
    for (const float x : v) {
        sum += static_cast<double>(x) * x;
    }
    return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

double Db(double x) {
    return 20.0 * std::log10(x);
}
