// The colour path lives in OKLab (Ottosson 2020), where straight lines and
// equal lightness steps look even. The control colours are given in sRGB for
// readability and converted once per call; gamma and the OKLab matrices are
// the published definitions.
#include "plot/ColorMap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

struct Lab {
    double L, a, b;
};

// Dark to bright: near black, indigo, plum, brick red, orange, pale yellow.
// Their lightness increases, so the path never turns darker.
constexpr std::uint32_t kControls[] = {0x020108, 0x2a0c5a, 0x7a1f78, 0xc8414f, 0xf58a26, 0xfcf7b8};
constexpr std::size_t kCount = std::size(kControls);

double ToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double FromLinear(double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

Lab RgbToLab(std::uint32_t rgb) {
    const double r = ToLinear(((rgb >> 16) & 0xff) / 255.0);
    const double g = ToLinear(((rgb >> 8) & 0xff) / 255.0);
    const double b = ToLinear((rgb & 0xff) / 255.0);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

std::uint32_t ToByte(double linear) {
    const double c = FromLinear(std::clamp(linear, 0.0, 1.0));
    return static_cast<std::uint32_t>(std::lround(c * 255.0));
}

std::uint32_t LabToRgb(const Lab& lab) {
    const double l = lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    const double m = lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    const double s = lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    const double r = 4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3;
    const double g = -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3;
    const double b = -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3;
    return (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

} // namespace

std::uint32_t ColorMapRgb(double t) {
    // Not (t > 0) also catches NaN.
    t = !(t > 0.0) ? 0.0 : std::min(t, 1.0);
    std::array<Lab, kCount> lab;
    for (std::size_t i = 0; i < kCount; ++i) {
        lab[i] = RgbToLab(kControls[i]);
    }
    // Place each control colour at the t of its lightness, so that L is
    // linear in t between the ends.
    const double target = lab[0].L + t * (lab[kCount - 1].L - lab[0].L);
    std::size_t i = 0;
    while (i + 2 < kCount && lab[i + 1].L < target) {
        ++i;
    }
    const double w = std::clamp((target - lab[i].L) / (lab[i + 1].L - lab[i].L), 0.0, 1.0);
    return LabToRgb({target, lab[i].a + w * (lab[i + 1].a - lab[i].a),
                     lab[i].b + w * (lab[i + 1].b - lab[i].b)});
}

ColorTable MakeColorTable() {
    ColorTable table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = ColorMapRgb(static_cast<double>(i) / 255.0);
    }
    return table;
}

double OkLabLightness(std::uint32_t rgb) {
    return RgbToLab(rgb).L;
}
