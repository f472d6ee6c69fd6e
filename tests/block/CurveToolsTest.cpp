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

TEST(CurveTools, ResampleFinerAndBackGivesTheCurve) {
    // Finer: each point repeated over the new points that begin in its span.
    const Block coarse = MakeBlock({1, 2, 3, 4});
    EXPECT_EQ(Elements(ResampleCurve(coarse, 10)),
              (std::vector<double>{1, 1, 1, 2, 2, 3, 3, 3, 4, 4}));
    // Coarser: the first old point that begins in each new point's span.
    EXPECT_EQ(Elements(ResampleCurve(MakeBlock({1, 2, 3, 4, 5, 6, 7}), 3)),
              (std::vector<double>{1, 4, 6}));
    EXPECT_EQ(Elements(ResampleCurve(coarse, 4)), Elements(coarse));
    // Made finer by any factor and coarse again: the same values.
    Block ramp(1024);
    for (std::int32_t i = 0; i < ramp.GetSize(); ++i) {
        ramp.At(i) = 1.0 + i / 256.0;
    }
    for (const std::int32_t points : {1025, 1999, 2048, 620001}) {
        EXPECT_EQ(Elements(ResampleCurve(ResampleCurve(ramp, points), 1024)), Elements(ramp))
            << points;
    }
}

TEST(CurveTools, AChangeKeepsOnlyTheSpanThatDiffers) {
    const std::vector<double> before{3, 3, 3, 3, 3, 3};
    const std::vector<double> after{3, 2, 3, 1, 3, 3};
    const auto [was, is] = CurveChange(before, after);
    EXPECT_EQ(was, (CurvePart{6, 1, {3, 3, 3}}));
    EXPECT_EQ(is, (CurvePart{6, 1, {2, 3, 1}}));
    Block curve = MakeBlock({3, 2, 3, 1, 3, 3});
    PutCurvePart(curve, was);
    EXPECT_EQ(Elements(curve), before);
    PutCurvePart(curve, is);
    EXPECT_EQ(Elements(curve), after);

    // Another number of points: both whole.
    const auto [coarse, fine] = CurveChange({1, 2}, {1, 1, 2});
    EXPECT_EQ(coarse, (CurvePart{2, 0, {1, 2}}));
    EXPECT_EQ(fine, (CurvePart{3, 0, {1, 1, 2}}));
    PutCurvePart(curve, fine);
    EXPECT_EQ(Elements(curve), (std::vector<double>{1, 1, 2}));
    PutCurvePart(curve, coarse);
    EXPECT_EQ(Elements(curve), (std::vector<double>{1, 2}));

    const auto [same, unchanged] = CurveChange(before, before);
    EXPECT_TRUE(same.values.empty() && unchanged.values.empty());
    EXPECT_EQ(same.size, 6);
}

TEST(CurveTools, AWideSmoothingStaysWithinItsValues) {
    // Wide enough for the running sum: close to the sums element by element,
    // never outside the values averaged, and the edges as a short window.
    Block curve(20000);
    for (std::int32_t i = 0; i < curve.GetSize(); ++i) {
        curve.At(i) = i % 7 == 0 ? 5.0 : 1.0 + (i % 3) * 0.5;
    }
    Block direct(curve);
    SmoothCurve(curve, 0, curve.GetSize() - 1, 500);
    for (const std::int32_t i : {0, 1, 499, 500, 10000, 19999}) {
        const std::int32_t lo = std::max(0, i - 500);
        const std::int32_t hi = std::min(19999, i + 500);
        double sum = 0.0;
        for (std::int32_t k = lo; k <= hi; ++k) {
            sum += direct.At(k);
        }
        EXPECT_NEAR(curve.At(i), sum / (hi - lo + 1), 1e-12) << i;
    }
    Block flat(5000);
    flat.Fill(5.0);
    SmoothCurve(flat, 0, 4999, 1000);
    for (std::int32_t i = 0; i < flat.GetSize(); ++i) {
        ASSERT_EQ(flat.At(i), 5.0) << i;
    }
}
