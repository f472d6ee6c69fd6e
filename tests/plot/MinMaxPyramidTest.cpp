// The min/max pyramid against FindExtremes: the same answer for every kind
// of range (inside one group, across group and level boundaries, the tail
// that fills no group, the whole block).
#include "plot/MinMaxPyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

Block Noise(std::int32_t n, unsigned seed) {
    Block b(n);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    for (std::int32_t i = 0; i < n; ++i) {
        b.At(i) = value(random);
    }
    return b;
}

void ExpectSame(const Block& b, const MinMaxPyramid& pyramid, std::int32_t kd, std::int32_t kf) {
    const Extremes e = b.FindExtremes(kd, kf);
    const ValueRange r = pyramid.Find(b, kd, kf);
    EXPECT_EQ(r.dMax, e.dMax) << kd << " ... " << kf;
    EXPECT_EQ(r.dMin, e.dMin) << kd << " ... " << kf;
}

} // namespace

TEST(MinMaxPyramid, FindsWhatFindExtremesFinds) {
    constexpr std::int32_t G = MinMaxPyramid::kGroup;
    // 37 groups and a tail: odd level sizes on the way up.
    const Block b = Noise(37 * G + 55, 1);
    const MinMaxPyramid pyramid(b);
    const std::int32_t last = b.GetSize() - 1;
    const std::pair<std::int32_t, std::int32_t> ranges[] = {
        {0, last},          {0, 1},          {5, 9},           {G - 1, G},
        {G, 2 * G - 1},     {1, 36 * G - 1}, {G + 3, 20 * G},  {36 * G, last},
        {37 * G - 1, last}, {0, 37 * G - 1}, {last - 1, last}, {17, 17 * G + 17},
    };
    for (const auto& [kd, kf] : ranges) {
        ExpectSame(b, pyramid, kd, kf);
    }
    std::mt19937 random(2);
    std::uniform_int_distribution<std::int32_t> index(0, last);
    for (int i = 0; i < 2000; ++i) {
        std::int32_t kd = index(random);
        std::int32_t kf = index(random);
        if (kd > kf) {
            std::swap(kd, kf);
        }
        ExpectSame(b, pyramid, kd, kf);
    }
}

TEST(MinMaxPyramid, ThreadsBuildTheSamePyramid) {
    constexpr std::int32_t G = MinMaxPyramid::kGroup;
    const Block b = Noise(3001 * G + 7, 5);
    const MinMaxPyramid one(b);
    const MinMaxPyramid four(b, 4);
    std::mt19937 random(6);
    std::uniform_int_distribution<std::int32_t> index(0, b.GetSize() - 1);
    for (int i = 0; i < 200; ++i) {
        std::int32_t kd = index(random);
        std::int32_t kf = index(random);
        if (kd > kf) {
            std::swap(kd, kf);
        }
        const ValueRange a = one.Find(b, kd, kf);
        const ValueRange c = four.Find(b, kd, kf);
        ASSERT_EQ(a.dMax, c.dMax);
        ASSERT_EQ(a.dMin, c.dMin);
    }
    ExpectSame(b, four, 0, b.GetSize() - 1);
}

TEST(MinMaxPyramid, UpdatedPartsAnswerAsABuiltPyramid) {
    constexpr std::int32_t G = MinMaxPyramid::kGroup;
    Block b = Noise(37 * G + 55, 3);
    MinMaxPyramid pyramid(b);
    // Quiet parts and loud ones, inside a group, across levels, in the tail;
    // the block's extremes among them, removed again.
    const std::pair<std::int32_t, std::int32_t> changes[] = {
        {0, 0},          {5, 9}, {G - 1, 3 * G}, {10 * G, 30 * G + 7}, {37 * G + 3, 37 * G + 54},
        {0, 37 * G + 54}};
    std::mt19937 random(4);
    for (const auto& [kd, kf] : changes) {
        for (const double scale : {5.0, 0.01}) {
            for (std::int32_t i = kd; i <= kf; ++i) {
                b.At(i) = scale * std::uniform_real_distribution<double>(-1.0, 1.0)(random);
            }
            pyramid.Update(b, kd, kf);
            const MinMaxPyramid built(b);
            for (const auto& [qd, qf] :
                 {std::pair{0, b.GetSize() - 1}, std::pair{kd, kf},
                  std::pair{std::max(0, kd - G), kf}, std::pair{G + 1, 33 * G}}) {
                ExpectSame(b, pyramid, qd, qf);
                ExpectSame(b, built, qd, qf);
            }
        }
    }
}

TEST(MinMaxPyramid, ExtremesAtTheEdgesOfGroupsAndShortBlocks) {
    constexpr std::int32_t G = MinMaxPyramid::kGroup;
    Block b(8 * G);
    b.Fill(0.0);
    b.At(3 * G) = 7.0;      // first of a group
    b.At(5 * G - 1) = -9.0; // last of a group
    const MinMaxPyramid pyramid(b);
    ExpectSame(b, pyramid, 0, -1);
    ExpectSame(b, pyramid, 3 * G + 1, 5 * G - 2);
    ExpectSame(b, pyramid, 3 * G, 5 * G - 1);
    // Fewer elements than a group: no levels, the elements are read.
    const Block shortBlock = Noise(G - 1, 3);
    ExpectSame(shortBlock, MinMaxPyramid(shortBlock), 0, -1);
}

TEST(MinMaxPyramid, NotANumberIsSkippedAsFindExtremesSkipsIt) {
    constexpr std::int32_t G = MinMaxPyramid::kGroup;
    Block b = Noise(4 * G, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::int32_t i = G; i < 2 * G; ++i) {
        b.At(i) = nan; // a group of NaN alone
    }
    b.At(2 * G) = nan; // the first of the next
    const MinMaxPyramid pyramid(b);
    ExpectSame(b, pyramid, 0, -1);
    ExpectSame(b, pyramid, 3, 3 * G + 5);
}
