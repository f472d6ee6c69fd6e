// The colour map: dark to bright with steadily rising lightness, along a
// purple-to-orange path, and its table agreeing with the function.
#include "plot/ColorMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::uint32_t Red(std::uint32_t c) {
    return c >> 16;
}
std::uint32_t Green(std::uint32_t c) {
    return (c >> 8) & 0xff;
}
std::uint32_t Blue(std::uint32_t c) {
    return c & 0xff;
}

TEST(ColorMap, LightnessRisesSteadilyFromDarkToBright) {
    const ColorTable table = MakeColorTable();
    const double first = OkLabLightness(table[0]);
    const double last = OkLabLightness(table[255]);
    EXPECT_LT(first, 0.15);
    EXPECT_GT(last, 0.9);
    for (std::size_t i = 1; i < table.size(); ++i) {
        const double l = OkLabLightness(table[i]);
        EXPECT_GE(l, OkLabLightness(table[i - 1])) << i;
        // Even steps: lightness follows a straight line in t.
        EXPECT_NEAR(l, first + (last - first) * static_cast<double>(i) / 255.0, 0.01) << i;
    }
}

TEST(ColorMap, PassesThroughPurpleAndOrange) {
    const std::uint32_t purple = ColorMapRgb(0.3);
    EXPECT_GT(Blue(purple), Green(purple));
    EXPECT_GT(Red(purple), Green(purple));
    const std::uint32_t orange = ColorMapRgb(0.75);
    EXPECT_GT(Red(orange), Green(orange));
    EXPECT_GT(Green(orange), Blue(orange));
}

TEST(ColorMap, TableMatchesTheFunctionAndEndsClamp) {
    const ColorTable table = MakeColorTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i], ColorMapRgb(static_cast<double>(i) / 255.0)) << i;
        EXPECT_EQ(table[i] >> 24, 0u) << i;
    }
    EXPECT_EQ(ColorMapRgb(-1.0), table[0]);
    EXPECT_EQ(ColorMapRgb(NAN), table[0]);
    EXPECT_EQ(ColorMapRgb(2.0), table[255]);
}

TEST(ColorMap, LightnessOfKnownColours) {
    EXPECT_NEAR(OkLabLightness(0x000000), 0.0, 1e-9);
    EXPECT_NEAR(OkLabLightness(0xffffff), 1.0, 1e-6);
    EXPECT_NEAR(OkLabLightness(0xff0000), 0.627955, 1e-4);
}

} // namespace
