// The named steps of the morph, the conversion of its result to 16-bit
// samples, and the modulation level.
#include "fft/BLOFFT.h"
#include "morph/MixCurve.h"
#include "morph/Morph.h"
#include "tests/block/BlockTestUtil.h"
#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

namespace {

TEST(MakeHannWindowTest, PeriodicHannWindow) {
    for (const std::int32_t n : {16, 64, 4096}) {
        SCOPED_TRACE(n);
        Block w(n);
        MakeHannWindow(w);
        for (std::int32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(w.At(i), 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n), 1e-15);
        }
        // Overlap-added at a hop of N / 2 the window sums to one.
        for (std::int32_t i = 0; i < n / 2; ++i) {
            ASSERT_NEAR(w.At(i) + w.At(i + n / 2), 1.0, 1e-15);
        }
        EXPECT_EQ(w.At(n / 2), 1.0);
    }
    Block w16(16);
    MakeHannWindow(w16);
    EXPECT_NEAR(w16.At(0), 0.0, 1e-16);
    EXPECT_NEAR(w16.At(4), 0.5, 1e-15);
    EXPECT_EQ(w16.At(8), 1.0);
    EXPECT_NEAR(w16.At(12), 0.5, 1e-15);
}

TEST(PlaceSpectrumTest, CopiesOrSpreadsTheShape) {
    struct Case {
        const char* what;
        Block shape;
        std::int32_t gridSize;
        std::vector<double> grid;
    } cases[] = {
        {"as long: bin for bin", MakeBlock({1, 2, 3, 4}), 4, {1, 2, 3, 4}},
        {"longer: the lowest bins", MakeBlock({1, 2, 3, 4, 5, 6}), 3, {1, 2, 3}},
        {"half as long: every other bin, lines between, the last bin 0",
         MakeBlock({2, 4, 6, 8}),
         8,
         {2, 3, 4, 5, 6, 7, 8, 0}},
        {"a quarter: r = 4", MakeBlock({4, 8}), 8, {4, 5, 6, 7, 8, 0, 0, 0}},
        // The shape's upper elements at 0 (gamma = 1): everything above the
        // last magnitude stays 0.
        {"zero tail", MakeBlock({1, 3, 0, 0}), 8, {1, 2, 3, 0, 0, 0, 0, 0}},
        // A zero between non-zero values is a gap like any other.
        {"inner zero", MakeBlock({4, 0, 8, 2}), 8, {4, 5, 6, 7, 8, 5, 2, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block grid(c.gridSize);
        grid.Fill(99.0);
        PlaceSpectrum(c.shape, grid);
        EXPECT_EQ(Elements(grid), c.grid);
    }
}

TEST(MixWeightTest, MapsTheEditorRangeOntoZeroToOne) {
    EXPECT_EQ(MixWeight(1.0), 0.0);
    EXPECT_EQ(MixWeight(3.0), 0.5);
    EXPECT_EQ(MixWeight(5.0), 1.0);
    EXPECT_EQ(MixWeight(2.0), 0.25);
}

TEST(ScaleContrastTest, AroundTheMean) {
    struct Case {
        const char* what;
        Block block;
        double factor;
        double mean;
        std::vector<double> after;
    } cases[] = {
        {"factor 1 divides by the mean",
         MakeBlock({1, 2, 3, 6}),
         1.0,
         3.0,
         {1.0 / 3, 2.0 / 3, 1, 2}},
        {"factor 0 flattens", MakeBlock({1, 2, 3, 6}), 0.0, 3.0, {1, 1, 1, 1}},
        {"factor 2 doubles the deviations", MakeBlock({2, 6}), 2.0, 4.0, {0, 2}},
        {"factor -1 inverts them", MakeBlock({2, 6}), -1.0, 4.0, {1.5, 0.5}},
        {"mean 0: factor * b + 1", MakeBlock({-1, 1}), 3.0, 0.0, {-2, 4}},
        // A power block: the mean of the first half, the map over all of it,
        // so the zeros of the upper half become 1 - factor.
        {"power block", MakeBlock({2, 6, 0, 0}, dmPower), 1.0, 4.0, {0.5, 1.5, 0, 0}},
        {"power block, factor 2", MakeBlock({2, 6, 0, 0}, dmPower), 2.0, 4.0, {0, 2, -1, -1}},
        {"silent power block", MakeBlock({0, 0, 0, 0}, dmPower), 2.0, 0.0, {1, 1, 1, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScaleContrast(c.block, c.factor), c.mean);
        const std::vector<double> got = Elements(c.block);
        ASSERT_EQ(got.size(), c.after.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.after[i], 1e-15) << i;
        }
    }
}

TEST(BlockToSamplesTest, PeakToFullScale) {
    struct Case {
        Block block;
        std::vector<std::int16_t> samples;
    } cases[] = {
        {MakeBlock({0.5, -1.0, 0.25}), {16384, -32768, 8192}},
        {MakeBlock({0.3, 1.0}), {9830, 32767}},
        {MakeBlock({-0.3, 1.0}), {-9830, 32767}},
        // Equal peaks: the positive one sets the scale.
        {MakeBlock({-2.0, 2.0, 1.0}), {-32768, 32767, 16384}},
        // Truncation toward zero on both sides.
        {MakeBlock({-0.99999, 1.0, 0.99999}), {-32767, 32767, 32767}},
    };
    for (const Case& c : cases) {
        const auto samples = BlockToSamples(c.block);
        ASSERT_TRUE(samples);
        EXPECT_EQ(*samples, c.samples);
    }
    EXPECT_FALSE(BlockToSamples(MakeBlock({0.0, 0.0, 0.0})));
    EXPECT_FALSE(BlockToSamples(Block()));
}

// A value with no finite scale is refused wherever it lies: the first
// element (which seeds the extremes), inside the 16-lane loop, in the tail.
TEST(BlockToSamplesTest, RefusesInfiniteAndNaNAnywhere) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double bad : {nan, inf, -inf}) {
        for (const std::int32_t at : {0, 5, 20, 36}) {
            Block block(37);
            for (std::int32_t i = 0; i < 37; ++i) {
                block.At(i) = 0.001 * i;
            }
            block.At(at) = bad;
            SCOPED_TRACE(std::to_string(bad) + " at " + std::to_string(at));
            EXPECT_FALSE(BlockToSamples(block));
            EXPECT_FALSE(IsFiniteEverywhere(block));
        }
    }
    // Finite but huge, and so tiny that 32768 / peak overflows: still scaled.
    const auto huge = BlockToSamples(MakeBlock({1e308, -0.5e308, 0.0}));
    ASSERT_TRUE(huge);
    EXPECT_EQ(*huge, (std::vector<std::int16_t>{32767, -16384, 0}));
    const auto tiny = BlockToSamples(MakeBlock({1e-310, -0.5e-310, 0.0}));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(*tiny, (std::vector<std::int16_t>{32767, -16384, 0}));
    EXPECT_TRUE(IsFiniteEverywhere(MakeBlock({1e308, -1e308})));
}

TEST(MixFunctionFromTest, StraightLinesBetweenBreakpoints) {
    const auto at = [](double x) { return static_cast<std::int32_t>(std::lround(x * 1023)); };
    const Block ramp = MixFunctionFrom({{0.0, 1.0}, {1.0, 5.0}});
    ASSERT_EQ(ramp.GetSize(), kMixSize);
    for (std::int32_t i = 0; i < kMixSize; ++i) {
        ASSERT_NEAR(ramp.At(i), 1.0 + 4.0 * i / 1023.0, 1e-12) << i;
    }
    EXPECT_EQ(ramp.At(0), 1.0);
    EXPECT_EQ(ramp.At(1023), 5.0);

    // Level before the first and after the last point; a corner between.
    const Block inner = MixFunctionFrom({{0.25, 2.0}, {0.5, 4.0}, {0.75, 3.0}});
    EXPECT_EQ(inner.At(0), 2.0);
    EXPECT_EQ(inner.At(at(0.2)), 2.0);
    EXPECT_NEAR(inner.At(at(0.375)), 3.0, 0.01);
    EXPECT_NEAR(inner.At(at(0.5)), 4.0, 0.01);
    EXPECT_NEAR(inner.At(at(0.625)), 3.5, 0.01);
    EXPECT_EQ(inner.At(at(0.8)), 3.0);
    EXPECT_EQ(inner.At(1023), 3.0);

    const Block constant = MixFunctionFrom({{0.6, 4.5}});
    EXPECT_EQ(constant.FindExtremes().dMin, 4.5);
    EXPECT_EQ(constant.FindExtremes().dMax, 4.5);
}

// The level as defined: the largest bin power of any whole block, from the
// library's own transform.
double LibraryLevel(const Block& modulation, std::int32_t n2) {
    double level = 0.0;
    Block frame(n2);
    for (std::int32_t i = 0; i + n2 <= modulation.GetSize(); i += n2) {
        frame.CopyRange(modulation, i, i + n2 - 1, 0);
        frame.Domain() = dmTime;
        Analyze(frame.RemoveMean(), false, false);
        level = std::max(level, frame.FindExtremes().dMax);
    }
    return level;
}

TEST(AnalyzeModulationTest, LargestBinPowerOfTheWholeBlocks) {
    const Block voice = VoiceLikeSound(20000);
    for (const std::int32_t n2 : {16, 512, 4096}) {
        SCOPED_TRACE(n2);
        const double expected = LibraryLevel(voice, n2);
        ASSERT_GT(expected, 0.0);
        EXPECT_NEAR(AnalyzeModulation(voice, n2), expected, 1e-12 * expected);
        // The blocks shared out over threads: the very same number.
        EXPECT_EQ(AnalyzeModulation(voice, n2, 7), AnalyzeModulation(voice, n2));
        EXPECT_EQ(AnalyzeModulation(voice, n2, 0), AnalyzeModulation(voice, n2));
    }

    // Exactly N2 samples: that block's largest bin power.
    Block exact(512);
    exact.CopyRange(voice, 3000, 3511, 0);
    EXPECT_NEAR(AnalyzeModulation(exact, 512), LibraryLevel(exact, 512),
                1e-12 * LibraryLevel(exact, 512));

    // 2 N2 - 1 samples with variation only past the first block: ignored.
    Block tail(2 * 512 - 1);
    tail.Fill(5.0);
    tail.At(700) = 100.0;
    EXPECT_EQ(AnalyzeModulation(tail, 512), 0.0);

    // Silence, and a constant offset.
    EXPECT_EQ(AnalyzeModulation(Block(4096), 512), 0.0);
    Block offset(4096);
    offset.Fill(-3.25);
    EXPECT_EQ(AnalyzeModulation(offset, 512), 0.0);

    // 1000 samples: no whole block of 1024, one of 512.
    Block short1000(1000);
    short1000.CopyRange(voice, 0, 999, 0);
    EXPECT_EQ(AnalyzeModulation(short1000, 1024), 0.0);
    EXPECT_GT(AnalyzeModulation(short1000, 512), 0.0);
}

} // namespace
