#include "plot/TimeAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TimeSpan TimeSpan::Zoomed(double factor, double anchor, double minSpan) const {
    if (!(factor > 0.0)) {
        return *this;
    }
    const double span = std::clamp(Span() / factor, std::min(minSpan, 1.0), 1.0);
    const double a = std::clamp(anchor, first, last);
    const double where = Span() > 0.0 ? (a - first) / Span() : 0.5;
    return TimeSpan{a - where * span, a - where * span + span}.ScrolledTo(a - where * span);
}

TimeSpan TimeSpan::ScrolledTo(double start) const {
    const double span = std::clamp(Span(), 0.0, 1.0);
    const double f = std::clamp(start, 0.0, 1.0 - span);
    // The last view ends exactly at the end, whatever the rounding.
    return f + span >= 1.0 ? TimeSpan{1.0 - span, 1.0} : TimeSpan{f, f + span};
}

std::string TimeText(double seconds, int decimals, bool minutes) {
    decimals = std::clamp(decimals, 0, 6);
    char text[64];
    if (!minutes) {
        std::snprintf(text, sizeof text, "%.*f s", decimals, seconds);
        return text;
    }
    // Rounded first, so that 59.96 s with one decimal reads 1:00.0.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(seconds) * scale) / scale;
    const auto whole = static_cast<long long>(std::floor(rounded));
    const double rest = rounded - static_cast<double>(whole - whole % 60);
    const char* sign = seconds < 0.0 && rounded > 0.0 ? "-" : "";
    if (decimals == 0) {
        std::snprintf(text, sizeof text, "%s%lld:%02lld", sign, whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%s%lld:%0*.*f", sign, whole / 60, decimals + 3, decimals,
                      rest);
    }
    return text;
}

namespace {

// The steps in seconds, smallest first.
std::vector<double> Steps() {
    std::vector<double> steps;
    for (double decade = 1e-4; decade < 10.0; decade *= 10.0) {
        for (const double m : {1.0, 2.0, 5.0}) {
            steps.push_back(m * decade);
        }
    }
    for (const double s : {10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0,
                           7200.0, 18000.0, 36000.0}) {
        steps.push_back(s);
    }
    return steps;
}

int DecimalsOf(double step) {
    int decimals = 0;
    while (decimals < 6 && std::fabs(step - std::round(step)) > 1e-9 * std::max(1.0, step)) {
        step *= 10.0;
        ++decimals;
    }
    return decimals;
}

} // namespace

std::vector<TimeTick> TimeTicks(double t0, double t1, double width, bool minutes,
                                const std::function<int(const std::string&)>& textWidth) {
    std::vector<TimeTick> ticks;
    if (!(t1 > t0) || !(width > 0.0) || !std::isfinite(t0) || !std::isfinite(t1)) {
        return ticks;
    }
    const double pixelsPerSecond = width / (t1 - t0);
    for (const double step : Steps()) {
        const int decimals = DecimalsOf(step);
        // The widest label of this step: the end of the range.
        const int wide = std::max(textWidth(TimeText(t1, decimals, minutes)),
                                  textWidth(TimeText(t0, decimals, minutes)));
        if (step * pixelsPerSecond < wide * 1.5 + 8) {
            continue;
        }
        const double firstIndex = std::ceil(t0 / step - 1e-9);
        for (double i = firstIndex; i * step <= t1 + step * 1e-9; i += 1.0) {
            const double t = i * step;
            const double x = (t - t0) * pixelsPerSecond;
            ticks.push_back(
                {t, x, TimeText(std::fabs(t) < step * 1e-6 ? 0.0 : t, decimals, minutes)});
        }
        break;
    }
    return ticks;
}
