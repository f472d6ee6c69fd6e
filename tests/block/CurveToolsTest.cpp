// The curve tools on small curves, against values worked out by hand.
#include "block/CurveTools.h"

#include "BlockTestUtil.h"

#include <gtest/gtest.h>

TEST(CurveTools, LineSetAndSmoothChangeOnlyTheirRange) {
    Block line = MakeBlock({3, 3, 3, 3, 3, 3});
    DrawCurveLine(line, 4, 1.0, 1, 4.0); // right to left
    EXPECT_EQ(Elements(line), (std::vector<double>{3, 4, 3, 2, 1, 3}));
    DrawCurveLine(line, 2, 5.0, 2, 1.5); // one point: the new value
    EXPECT_EQ(line.At(2), 1.5);
    DrawCurveLine(line, -3, 1.0, 9, 5.0); // held inside the block
    EXPECT_DOUBLE_EQ(line.At(0), 2.0);
    EXPECT_DOUBLE_EQ(line.At(5), 1.0 + 4.0 * 8.0 / 12.0);

    Block set = MakeBlock({1, 2, 3, 4, 5});
    SetCurveValue(set, 3, 1, 2.5);
    EXPECT_EQ(Elements(set), (std::vector<double>{1, 2.5, 2.5, 2.5, 5}));
    SetCurveValue(set, 7, 9, 0.0);
    EXPECT_EQ(Elements(set), (std::vector<double>{1, 2.5, 2.5, 2.5, 5}));

    // Radius 1: means of three, two at the ends; the values read are the
    // old ones, elements outside the range stay.
    Block smooth = MakeBlock({0, 3, 0, 3, 0, 3});
    SmoothCurve(smooth, 0, 4, 1);
    EXPECT_EQ(Elements(smooth), (std::vector<double>{1.5, 1, 2, 1, 2, 3}));
    Block flat = MakeBlock({3, 3, 3, 3});
    SmoothCurve(flat, 0, 3);
    EXPECT_EQ(Elements(flat), (std::vector<double>{3, 3, 3, 3}));
}

TEST(CurveTools, SnapToTheGrid) {
    const struct {
        double value, step, snapped;
    } cases[] = {{3.04, 0.1, 3.0}, {3.06, 0.1, 3.1}, {1.0, 0.1, 1.0},
                 {4.96, 0.1, 5.0}, {2.7, 0.0, 2.7},  {2.7, -1.0, 2.7}};
    for (const auto& c : cases) {
        EXPECT_NEAR(SnapValue(c.value, c.step), c.snapped, 1e-12) << c.value;
    }
}
