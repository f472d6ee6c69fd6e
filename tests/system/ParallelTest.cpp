// Work shared out over threads: every index once, in parts of equal size
// and no smaller than the grain, and a part's exception on the calling thread after all parts have
// ended.
#include "system/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(ParallelForTest, EveryIndexOnceInEqualParts) {
    struct Case {
        std::int64_t n;
        int threads, parts;
        std::int64_t grain = 1;
    } cases[] = {{0, 4, 0},          {1, 8, 1},           {10, 3, 3},         {7, 16, 7},
                 {1000, 1, 1},       {100003, 8, 8},      {1000, 8, 1, 1000}, {1999, 8, 1, 1000},
                 {5000, 8, 5, 1000}, {100003, 8, 8, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " on " + std::to_string(c.threads) + ", grain " +
                     std::to_string(c.grain));
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.n));
        std::vector<std::int64_t> sizes(static_cast<std::size_t>(c.threads), -1);
        ParallelFor(
            c.n, c.threads,
            [&](int part, std::int64_t first, std::int64_t last) {
                sizes[static_cast<std::size_t>(part)] = last - first;
                for (std::int64_t i = first; i < last; ++i) {
                    ++seen[static_cast<std::size_t>(i)];
                }
            },
            c.grain);
        for (const auto& s : seen) {
            ASSERT_EQ(s.load(), 1);
        }
        int parts = 0;
        for (const std::int64_t size : sizes) {
            if (size >= 0) {
                ++parts;
                EXPECT_LE(std::abs(size - c.n / std::max(c.parts, 1)), 1);
            }
        }
        EXPECT_EQ(parts, c.parts);
        if (c.n > 0) {
            EXPECT_EQ(ParallelParts(c.n, c.threads, c.grain), c.parts);
        }
    }
}

TEST(ParallelForTest, APartsExceptionComesAfterAllHaveEnded) {
    std::atomic<int> ended{0};
    EXPECT_THROW(ParallelFor(8, 8,
                             [&](int part, std::int64_t, std::int64_t) {
                                 if (part == 5) {
                                     throw std::runtime_error("part 5");
                                 }
                                 ++ended;
                             }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 7);
    EXPECT_EQ(ResolveThreads(3), 3);
    EXPECT_GE(ResolveThreads(0), 1);
}

} // namespace
