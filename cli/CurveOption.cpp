#include "cli/CurveOption.h"

#include "morph/MixCurve.h"
#include "morph/MixFile.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

// The whole of text as a finite number.
bool ParseNumber(const std::string& text, double& value) {
    // from_chars also reads "inf" and "nan". A NaN would slip through the range tests below, as
    // its comparisons are false.
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

std::string Format(double v) {
    char buf[32];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
}

} // namespace

bool ParseCurve(const std::string& text, Block& function, std::string& error) {
    const std::string quoted = "'" + text + "'";
    std::vector<MixPoint> points;
    if (text.find(':') == std::string::npos) {
        double v;
        if (!ParseNumber(text, v)) {
            error = quoted + " is neither a number nor a list of t:v points";
            return false;
        }
        points.push_back({0.0, v});
    } else {
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            const std::string item =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const std::size_t colon = item.find(':');
            MixPoint p{};
            if (colon == std::string::npos || !ParseNumber(item.substr(0, colon), p.t) ||
                !ParseNumber(item.substr(colon + 1), p.value)) {
                error = "'" + item + "' in " + quoted + " is not a t:v point (e.g. 0.5:3)";
                return false;
            }
            if (p.t < 0.0 || p.t > 1.0) {
                error = "time " + Format(p.t) + " in " + quoted + " is outside 0 to 1";
                return false;
            }
            if (!points.empty() && p.t <= points.back().t) {
                error = "times in " + quoted + " must increase";
                return false;
            }
            points.push_back(p);
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    for (const MixPoint& p : points) {
        if (!IsMixValue(p.value)) {
            error = "value " + Format(p.value) + " in " + quoted + " is outside " + MixRangeText();
            return false;
        }
    }
    function = MixFunctionFrom(points);
    return true;
}
