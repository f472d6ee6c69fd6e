// Block arithmetic, element functions, statistics, spectral operations,
// gap filling, histogram and convolution.
#include "block/Block.h"
#include "tests/block/BlockTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pointwise;

namespace {

// Element functions: input, expected output, operation.
struct ElementCase {
    std::string name;
    std::vector<double> in;
    std::vector<double> out;
    // The operation works in place and returns a reference, which the loop below compares with the
    // block's own address.
    std::function<Block&(Block&)> op;
};

// An empty vector gives a block of size 0, which the empty gap-filling and empty kernel cases rely
// on.
Block FromVector(const std::vector<double>& v, BlockDomain domain = dmTime) {
    Block b(static_cast<std::int32_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) {
        b.At(static_cast<std::int32_t>(i)) = v[i];
    }
    b.Domain() = domain;
    return b;
}

TEST(BlockArithmetic, ElementFunctions) {
    // Decibels here are 10 * log10, so doubling a value adds about 3.01. Zero and negative
    // elements take the level of the smallest positive one: in {100, 0, 0.01} that is 0.01, hence
    // -20. A block with no positive element stays as it is.
    const double db = 10.0 * std::log10(2.0);
    // Gaps are runs of zeros between two non-zero elements; FillGaps draws a straight line across
    // them and leaves zeros at either end alone. The smooth form follows 3t^2 - 2t^3: a third of
    // the way gives 3/9 - 2/27 = 7/27 of the rise and two thirds give 20/27. With true it also
    // joins the last value to the first across the ends, so a single value fills the whole block.
    // Sqrt keeps the sign, so -4 becomes -2.
    const ElementCase cases[] = {
        {"Sqrt", {-4, 9, 0, 2.25}, {-2, 3, 0, 1.5}, [](Block& b) -> Block& { return b.Sqrt(); }},
        {"Abs", {-4, 9, 0}, {4, 9, 0}, [](Block& b) -> Block& { return b.Abs(); }},
        {"ToDecibels floor",
         {100, 0, 0.01},
         {20, -20, -20},
         [](Block& b) -> Block& { return b.ToDecibels(); }},
        {"ToDecibels floor before conversion",
         {0.5, 0, 2},
         {-db, -db, db},
         [](Block& b) -> Block& { return b.ToDecibels(); }},
        {"ToDecibels negative takes the floor",
         {-3, 1000, 0.1},
         {-10, 30, -10},
         [](Block& b) -> Block& { return b.ToDecibels(); }},
        {"ToDecibels no positive",
         {0, -1},
         {0, -1},
         [](Block& b) -> Block& { return b.ToDecibels(); }},
        {"ToDecibels no floor stops at the first non-positive",
         {1e39, 0, 1e40},
         {390, 0, 1e40},
         [](Block& b) -> Block& { return b.ToDecibels(); }},
        {"FromDecibels",
         {20, -10, 0},
         {100, 0.1, 1},
         [](Block& b) -> Block& { return b.FromDecibels(); }},
        {"Differentiate",
         {1, 4, 9, 16},
         {0, 3, 5, 7},
         [](Block& b) -> Block& { return b.Differentiate(); }},
        {"Differentiate one element",
         {5},
         {0},
         [](Block& b) -> Block& { return b.Differentiate(); }},
        {"Integrate", {1, 2, 3}, {1, 3, 6}, [](Block& b) -> Block& { return b.Integrate(); }},
        {"Clip", {-9, 0, 9}, {-5, 0, 5}, [](Block& b) -> Block& { return b.Clip(5, -5); }},
        {"Clip reversed bounds",
         {-9, 0, 9},
         {-5, 0, 5},
         [](Block& b) -> Block& { return b.Clip(-5, 5); }},
        {"FillGaps",
         {0, 2, 0, 0, 8, 0},
         {0, 2, 4, 6, 8, 0},
         [](Block& b) -> Block& { return b.FillGaps(); }},
        {"FillGaps several gaps",
         {1, 0, 3, 0, 0, 0, -5},
         {1, 2, 3, 1, -1, -3, -5},
         [](Block& b) -> Block& { return b.FillGaps(); }},
        {"FillGaps none", {0, 0, 0}, {0, 0, 0}, [](Block& b) -> Block& { return b.FillGaps(); }},
        {"FillGapsSmooth",
         {0, 2, 0, 0, 8, 0},
         {0, 2, 2 + 6 * 7.0 / 27, 2 + 6 * 20.0 / 27, 8, 0},
         [](Block& b) -> Block& { return b.FillGapsSmooth(false); }},
        {"FillGapsSmooth periodic single",
         {0, 5, 0, 0},
         {5, 5, 5, 5},
         [](Block& b) -> Block& { return b.FillGapsSmooth(true); }},
        // One curve of length 3 from value 4 at index 3 - 5 to value 1 at index 1.
        {"FillGapsSmooth periodic wraps",
         {0, 1, 0, 4, 0},
         {4 - 20.0 / 9, 1, 2.5, 4, 4 - 7.0 / 9},
         [](Block& b) -> Block& { return b.FillGapsSmooth(true); }},
        {"FillGapsSmooth none",
         {0, 0},
         {0, 0},
         [](Block& b) -> Block& { return b.FillGapsSmooth(true); }},
        {"FillGapsSmooth empty", {}, {}, [](Block& b) -> Block& { return b.FillGapsSmooth(true); }},
        {"RemoveMean",
         {1, 2, 3, 6},
         {-2, -1, 0, 3},
         [](Block& b) -> Block& { return b.RemoveMean(); }},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(c.name);
        Block b = FromVector(c.in);
        Block& r = c.op(b);
        EXPECT_EQ(&r, &b);
        // Pointwise also fails when the sizes differ, so an operation that changed the length
        // would be noticed.
        EXPECT_THAT(Elements(b), Pointwise(DoubleNear(1e-12), c.out));
    }
}

TEST(BlockArithmetic, FillGapsSmoothLongGapDoesNotOverflow) {
    // L^3 of this gap is far beyond 64-bit integers.
    Block b(3'000'000);
    // The test relies on a new block holding zeros: with both ends set, everything between them is
    // one gap of length 2999999, whose cube is about 2.7e19.
    b.At(0) = 1.0;
    b.At(b.GetSize() - 1) = 3.0;
    b.FillGapsSmooth(false);
    // With an even size the index n / 2 lies half a step past the true middle. The curve climbs 3
    // per unit of t there, so the value is about 2 + 3 * 0.5 / 2999999, or 5e-7 above 2, within
    // the tolerance.
    EXPECT_NEAR(b.At(b.GetSize() / 2), 2.0, 1e-6);
    for (std::int32_t i = 1; i < b.GetSize(); ++i) {
        // A smooth rise from 1 to 3 never falls, so an overflow anywhere along the gap would show
        // as a drop. ASSERT ends the test at the first one instead of reporting up to millions.
        ASSERT_GE(b.At(i), b.At(i - 1)) << i;
    }
}

TEST(BlockArithmetic, ElementWiseWithABlock) {
    struct Case {
        const char* name;
        BlockDomain d1, d2;
        std::vector<double> a, b, out;
        std::function<void(Block&, const Block&)> op;
    };
    // Complex blocks keep the real parts in the first half and the imaginary parts in the second,
    // so {1, 0, 2, 1} holds 1 + 2i and 0 + 1i. The product is complex when both sides are dmComp
    // and goes element by element in the other pairings listed. An odd size 3 has one pair, at
    // indices 0 and 1.
    const Case cases[] = {
        {"+=",
         dmTime,
         dmTime,
         {1, 2, 3},
         {2, 0, 4},
         {3, 2, 7},
         [](Block& x, const Block& y) { x += y; }},
        {"-=",
         dmComp,
         dmComp,
         {1, 2, 3},
         {2, 0, 4},
         {-1, 2, -1},
         [](Block& x, const Block& y) { x -= y; }},
        {"/= gives 0 for a zero divisor",
         dmTime,
         dmTime,
         {1, 2, 3},
         {2, 0, 4},
         {0.5, 0, 0.75},
         [](Block& x, const Block& y) { x /= y; }},
        {"/= is real whatever the domains",
         dmComp,
         dmComp,
         {1, 2, 3, 4},
         {2, 0, 4, 8},
         {0.5, 0, 0.75, 0.5},
         [](Block& x, const Block& y) { x /= y; }},
        // (1 + 2i)(3 + 4i) = -5 + 10i, (0 + 1i)(1 + 2i) = -2 + 1i
        {"*= complex",
         dmComp,
         dmComp,
         {1, 0, 2, 1},
         {3, 1, 4, 2},
         {-5, -2, 10, 1},
         [](Block& x, const Block& y) { x *= y; }},
        {"*= real when one is dmTime",
         dmComp,
         dmTime,
         {1, 0, 2, 1},
         {3, 1, 4, 2},
         {3, 0, 8, 2},
         [](Block& x, const Block& y) { x *= y; }},
        {"*= real when the other is dmTime",
         dmTime,
         dmComp,
         {1, 0, 2, 1},
         {3, 1, 4, 2},
         {3, 0, 8, 2},
         [](Block& x, const Block& y) { x *= y; }},
        {"*= real for dmPower",
         dmPower,
         dmPower,
         {1, 0, 2, 1},
         {3, 1, 4, 2},
         {3, 0, 8, 2},
         [](Block& x, const Block& y) { x *= y; }},
        // (1 + 3i)(2 + 5i) = -13 + 11i; the odd last element stays.
        {"*= complex odd size",
         dmComp,
         dmComp,
         {1, 3, 7},
         {2, 5, 9},
         {-13, 11, 7},
         [](Block& x, const Block& y) { x *= y; }},
        {"MaxWith",
         dmTime,
         dmTime,
         {1, 5, -2},
         {3, 4, -1},
         {3, 5, -1},
         [](Block& x, const Block& y) { x.MaxWith(y); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block a = FromVector(c.a, c.d1);
        const Block b = FromVector(c.b, c.d2);
        c.op(a, b);
        EXPECT_THAT(Elements(a), Pointwise(DoubleNear(1e-15), c.out));
        // The left block keeps its own domain even when the right one has another.
        EXPECT_EQ(a.Domain(), c.d1);
        EXPECT_THAT(Elements(b), ElementsAreArray(c.b));
    }
}

TEST(BlockArithmetic, ComplexSquareOfItself) {
    Block a = MakeBlock({1, 0, 2, 1}, dmComp); // 1 + 2i, 0 + 1i
    // Both operands are the same storage, so the old real part must be saved before it is
    // overwritten. For 1 + 2i the real part becomes 1 - 4 = -3; using that for the imaginary part
    // would give 2 * -3 * 2 = -12 instead of 4.
    a *= a;
    EXPECT_THAT(Elements(a), ElementsAre(-3, -1, 4, 0));
}

TEST(BlockArithmetic, MaxWithIgnoresFurtherElements) {
    Block a = MakeBlock({1, 1});
    // The argument may be longer: its 9 is not used and the block keeps its size of 2.
    a.MaxWith(MakeBlock({0, 2, 9}));
    EXPECT_THAT(Elements(a), ElementsAre(1, 2));
}

TEST(BlockArithmetic, ClipWithEqualBoundsFillsTheRange) {
    Block b = MakeBlock({7, 8, 9, 10}, dmPower);
    // In a power block the range is the first half, so 7 and 8 become 2 while 9 and 10 stay.
    b.Clip(2, 2);
    EXPECT_THAT(Elements(b), ElementsAre(2, 2, 9, 10));
}

TEST(BlockArithmetic, RemoveMeanOfAConstantBlockLeavesExactZeros) {
    // Summed in index order, most of these miss n times the value by a few ulps.
    for (double v : {0.1, 1.0 / 3.0, -0.7, 1e-3, 12345.678}) {
        // Ten times 0.1 added in order gives 0.9999999999999999, and a tenth of that is not quite
        // 0.1. Subtracting it would leave about 1.4e-17, which the exact comparison below rejects.
        for (std::int32_t n : {3, 10, 512, 4099}) {
            Block b(n);
            b.Fill(v);
            b.RemoveMean();
            for (std::int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(b.At(i), 0.0) << "v " << v << " n " << n << " i " << i;
            }
        }
    }
    Block b(1);
    b.At(0) = 0.3;
    EXPECT_EQ(b.RemoveMean().At(0), 0.0);
}

TEST(BlockArithmetic, RemoveMeanOfAPowerBlockUsesItsFirstHalf) {
    Block b = MakeBlock({2, 4, 0, 0}, dmPower);
    // The mean is (2 + 4) / 2 = 3, yet it is subtracted from all four elements, so the zeros of
    // the second half become -3.
    b.RemoveMean();
    EXPECT_THAT(Elements(b), ElementsAre(-1, 1, -3, -3));

    // The first half alone is constant here. That is enough for exact zeros, although the block as
    // a whole varies.
    Block c = MakeBlock({0.1, 0.1, 0.1, 0.1, 0, 0, 0, 0}, dmPower);
    c.RemoveMean();
    EXPECT_THAT(Elements(c), ElementsAre(0, 0, 0, 0, -0.1, -0.1, -0.1, -0.1));
}

TEST(BlockArithmetic, RemoveMeanOfAVaryingBlockUsesTheIndexOrderMean) {
    Block b = MakeBlock({0.1, 0.1, 0.1, 0.2});
    // The mean must be taken before RemoveMean changes the elements. The exact comparisons then
    // require RemoveMean to subtract the very value that Mean returns, down to the last bit.
    const double m = b.Mean();
    b.RemoveMean();
    EXPECT_EQ(b.At(0), 0.1 - m);
    EXPECT_EQ(b.At(3), 0.2 - m);
}

TEST(BlockStatistics, Ranges) {
    const Block b = MakeBlock({10, 2, 4, 10});
    // Both ends of a range are inclusive: (2 + 4) / 2 = 3.
    EXPECT_EQ(b.Mean(1, 2), 3.0);
    EXPECT_EQ(b.Sum(), 26.0);
    EXPECT_EQ(b.Sum(3, 3), 10.0);
    // An end of -1 means the last element. The squared deviations 1 + 1 are divided by n - 1 = 1,
    // which gives the root of 2; dividing by n would give 1.
    EXPECT_DOUBLE_EQ(MakeBlock({1, 3}).StdDev(0, -1), std::sqrt(2.0));
    // With one element n - 1 is 0, and the result is 0 rather than a division by zero.
    EXPECT_EQ(b.StdDev(2, 2), 0.0);
    // A power block's -1 ends at its last power value.
    const Block p = MakeBlock({1, 3, 100, 100}, dmPower);
    EXPECT_EQ(p.Sum(), 4.0);
    EXPECT_EQ(p.Mean(), 2.0);
    EXPECT_EQ(p.FindExtremes().dMax, 3.0);
}

TEST(BlockStatistics, FindExtremesReportsTheFirstIndex) {
    struct Case {
        std::vector<double> v;
        std::int32_t kd, kf;
        Extremes ex;
    };
    // The expected values read maximum, minimum, index of the maximum, index of the minimum.
    // Indices count from the start of the block, not of the range: searching 1 to 3 in {3, 1, 3,
    // 1} finds the maximum at 2. In the third row 8 and -5 both occur twice and the earlier place
    // wins.
    const Case cases[] = {
        {{3, 1, 3, 1}, 0, -1, {3, 1, 0, 1}},
        {{3, 1, 3, 1}, 1, 3, {3, 1, 2, 1}},
        {{-1, -5, 2, 8, 8, -5}, 0, -1, {8, -5, 3, 1}},
        {{4}, 0, -1, {4, 4, 0, 0}},
        {{2, 2, 2}, 0, 2, {2, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        const Extremes ex = FromVector(c.v).FindExtremes(c.kd, c.kf);
        EXPECT_EQ(ex.dMax, c.ex.dMax);
        EXPECT_EQ(ex.dMin, c.ex.dMin);
        EXPECT_EQ(ex.iMax, c.ex.iMax);
        EXPECT_EQ(ex.iMin, c.ex.iMin);
    }
}

TEST(BlockSpectral, HannSmoothSmoothsEachHalfOnItsOwn) {
    Block b = MakeBlock({0, 1, 0, 0, 0, 0, 0, 0}, dmComp);
    b.HannSmooth();
    // The impulse shows the weights: half of the element itself minus a quarter of each neighbour.
    EXPECT_THAT(Elements(b), ElementsAre(-0.25, 0.5, -0.25, 0, 0, 0, 0, 0));

    // Nothing leaks across the halves or past either end.
    Block c = MakeBlock({4, 0, 0, 8, 2, 0, 0, 1}, dmComp);
    c.HannSmooth();
    // Index 3 is the last of the first half and gets 8 / 2 = 4; taking in the 2 beside it would
    // give 3.5. Likewise index 4 gets 1, where the 8 would pull it down to -1.
    EXPECT_THAT(Elements(c), ElementsAre(2, -1, -2, 4, 1, -0.5, -0.25, 0.5));
    EXPECT_EQ(c.Domain(), dmComp);
}

TEST(BlockSpectral, ToPolarAndBack) {
    Block spectrum = MakeBlock({1, 0, 1, 0}, dmComp);
    spectrum.Start() = 2.0;
    spectrum.Delta() = 10.0;
    // Starting without the right size, mag has to be resized by ToPolar and ends up in dmTime,
    // while phase keeps the domain it was given.
    Block mag;
    Block phase(2);
    phase.Domain() = dmComp; // kept: the size is right already
    const Block& r = spectrum.ToPolar(mag, phase);
    EXPECT_EQ(&r, &spectrum);
    EXPECT_THAT(Elements(mag), Pointwise(DoubleNear(1e-15), {std::sqrt(2.0), 0.0}));
    // The first value is 1 + 1i, whose argument is 45 degrees, stored negated. The second is 0 and
    // gets phase 0.
    EXPECT_THAT(Elements(phase), Pointwise(DoubleNear(1e-13), {-45.0, 0.0}));
    for (const Block* out : {&mag, &phase}) {
        EXPECT_EQ(out->Start(), 2.0);
        EXPECT_EQ(out->Delta(), 10.0);
    }
    EXPECT_EQ(mag.Domain(), dmTime);
    EXPECT_EQ(phase.Domain(), dmComp);

    // The phase is negated again on the way back, so the imaginary part returns as +1. Two
    // magnitudes need four elements, which spectrum already has, so its domain and Delta survive.
    spectrum.FromPolar(mag, phase);
    EXPECT_THAT(Elements(spectrum), Pointwise(DoubleNear(1e-15), {1.0, 0.0, 1.0, 0.0}));
    EXPECT_EQ(spectrum.Domain(), dmComp);
    EXPECT_EQ(spectrum.Delta(), 10.0);

    Block fresh(3);
    fresh.Delta() = 5.0;
    fresh.FromPolar(mag, phase);
    EXPECT_EQ(fresh.GetSize(), 4);
    // A size of 3 doesn't fit, so fresh is resized and its Delta goes back to 1. The 10 that mag
    // holds is not carried over.
    EXPECT_EQ(fresh.Delta(), 1.0);
}

TEST(BlockSpectral, PolarPhasesAreNegatedArguments) {
    // Real parts (0, -1, 0, -1), imaginary parts (1, 0, -1, -1); -0.0 is the
    // negated imaginary part of -1 + 0i.
    const Block spectrum = MakeBlock({0, -1, 0, -1, 1, 0, -1, -1}, dmComp);
    Block mag, phase;
    spectrum.ToPolar(mag, phase);
    // The arguments are 90, 180, -90 and -135 degrees. For -1 + 0i the sign matters: the result is
    // -180, not 180.
    EXPECT_THAT(Elements(phase), Pointwise(DoubleNear(1e-12), {-90.0, -180.0, 90.0, 135.0}));
    Block back(8);
    back.FromPolar(mag, phase);
    // The sine of 180 degrees comes out as about 1.2e-16 in floating point, so the zero imaginary
    // part returns only approximately.
    EXPECT_THAT(Elements(back), Pointwise(DoubleNear(1e-15), Elements(spectrum)));
}

TEST(BlockHistogram, CountsAddIntoClampedBins) {
    Block hist(3);
    hist.At(1) = 5.0;
    const Block data = MakeBlock({-1, 0.5, 1.5, 7, NAN});
    Block& r = data.Histogram(hist, 0, 3);
    EXPECT_EQ(&r, &hist);
    // Three bins cover 0 to 3. The -1 is counted in the first bin together with 0.5, and 7 in the
    // last. NaN goes into no bin, so five elements add four counts, one of them on top of the 5
    // already there.
    EXPECT_THAT(Elements(hist), ElementsAre(2, 6, 1));

    Block shifted(4);
    shifted.Start() = 10.0;
    shifted.Delta() = 0.5;
    // Without bounds the bins come from the histogram's own Start and Delta, so bin i begins at 10
    // + 0.5 * i. A value on an edge belongs to the bin it begins: 10.5 goes to bin 1 and 11.5 to
    // bin 3. The 12.0 and 9.0 lie outside and go to the end bins.
    MakeBlock({10.0, 10.49, 10.5, 11.4, 11.5, 12.0, 9.0}).Histogram(shifted);
    EXPECT_THAT(Elements(shifted), ElementsAre(3, 1, 1, 2));
}

// Callback state for Convolve, passed through its untyped pointer. GoOn returns true for the first
// allowed calls and false after that; the refusing call is counted too, so a stopped run ends with
// calls at allowed + 1.
struct StopAfter {
    int calls = 0;
    int allowed = 0;
    static bool GoOn(void* p) {
        auto* self = static_cast<StopAfter*>(p);
        return ++self->calls <= self->allowed;
    }
};

TEST(BlockConvolve, KernelCentreAndZerosOutside) {
    struct Case {
        const char* name;
        std::vector<double> in, kernel, out;
    };
    // The centre is element size / 2. Each result must use the original neighbours: the middle of
    // {1, 2, 3} gives 1 + 2 + 3 = 6, where an already replaced first element would give 8. In the
    // long kernel the centre is 100, so the first result is 1 * 100 + 2 * 10 = 120 and the second
    // 1 * 1000 + 2 * 100 = 1200.
    const Case cases[] = {
        {"odd kernel", {1, 2, 3}, {1, 1, 1}, {3, 6, 5}},
        {"even kernel: element 1 is the centre", {1, 2, 3}, {0, 1}, {1, 2, 3}},
        {"an impulse gives the kernel around its centre", {0, 1, 0, 0}, {1, 2, 3}, {1, 2, 3, 0}},
        {"kernel longer than the input", {1, 2}, {1, 10, 100, 1000, 10000}, {120, 1200}},
        {"empty kernel", {1, 2}, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block b = FromVector(c.in);
        Block kernel = FromVector(c.kernel);
        // Without a callback the call count may be 0, so it must not be used as a divisor.
        Block& r = b.Convolve(kernel, nullptr, nullptr, 0);
        EXPECT_EQ(&r, &b);
        EXPECT_THAT(Elements(b), ElementsAreArray(c.out));
        EXPECT_TRUE(kernel.DoCheckRange());
    }
}

TEST(BlockConvolve, EarlyStopKeepsTheRest) {
    Block b = MakeBlock({1, 2, 3});
    Block kernel = MakeBlock({1, 1, 1});
    // Switched off beforehand to show that the kernel's range checking is on after Convolve, even
    // when the run stops early.
    kernel.SetDoCheckRange(false);
    StopAfter stop{0, 1};
    // Three calls for three elements ask before each one. The first allows element 0, which
    // becomes 1 + 2 = 3; the second refuses, so 2 and 3 keep their input values.
    b.Convolve(kernel, &StopAfter::GoOn, &stop, 3);
    EXPECT_EQ(stop.calls, 2);
    EXPECT_THAT(Elements(b), ElementsAre(3, 2, 3));
    EXPECT_TRUE(kernel.DoCheckRange());

    // A step of n / nCalls = 3 elements between calls.
    Block longer(10);
    longer.Fill(1.0);
    StopAfter stop2{0, 2};
    // The calls come before elements 0, 3 and 6. The third refuses, so elements 0 to 5 are
    // convolved and the last four stay 1.
    longer.Convolve(kernel, &StopAfter::GoOn, &stop2, 3);
    EXPECT_EQ(stop2.calls, 3);
    EXPECT_THAT(Elements(longer), ElementsAre(2, 3, 3, 3, 3, 3, 1, 1, 1, 1));

    // More calls than elements: called for every element.
    Block few = MakeBlock({1, 1});
    StopAfter stop3{0, 100};
    // Here n / nCalls is 2 / 50 = 0, so the step has to be held at 1 or more. The limit of 100 is
    // not reached, and the run goes to the end.
    few.Convolve(kernel, &StopAfter::GoOn, &stop3, 50);
    EXPECT_EQ(stop3.calls, 2);
}

} // namespace
