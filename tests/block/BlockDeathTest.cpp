// Precondition failures of the signal library: each one reports its
// condition text with the file and the line and ends the program, in every
// build type.
#include "block/Block.h"
#include "tests/block/BlockTestUtil.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The report's fixed frame around a condition (a regular expression).
std::string Report(const std::string& conditionRegex, const std::string& file) {
    // The file pattern allows a leading path of any length without a comma. Both arguments go into
    // the expression as they are, so callers must escape dots, brackets and plus signs.
    return "Assertion failed: " + conditionRegex + ", file [^,]*" + file + ", line [0-9]+";
}

const std::string kRange = R"(iKd>=0 && iKd<=iKf && iKf<m_iSize)";

class BlockDeath : public ::testing::Test {
protected:
    // In this style the child runs the test again from its start up to the death statement, so the
    // code before one must bear repeating.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BlockDeath, AtOutsideTheBlockWithCheckingOn) {
    const std::string msg = Report(R"(!m_bDoCheckRange)", R"(block/Block\.h)");
    // Without elements, even index 0 is outside.
    EXPECT_DEATH(Block().At(0), msg);
    Block b(3);
    EXPECT_DEATH(b.At(3), msg);
    EXPECT_DEATH(b.At(-1), msg);
    const Block& cb = b;
    EXPECT_DEATH((void)cb.At(INT_MAX), msg);
}

TEST_F(BlockDeath, InvalidRanges) {
    const std::string msg = Report(kRange, R"(block/Block\.cpp)");
    Block b(4);
    // One past the last valid index, 3, since ends are inclusive.
    std::int32_t kf = 4;
    EXPECT_DEATH(b.CheckRange(0, kf), msg);
    EXPECT_DEATH(b.Fill(1.0, -1, 2), msg);
    EXPECT_DEATH(b.Fill(1.0, 3, 2), msg);
    // The end of -1 becomes 3 before the check, so the start of 4 lies behind it.
    EXPECT_DEATH(b.Fill(1.0, 4, -1), msg);
    // The last index of an empty block is -1, so even the default range is invalid.
    EXPECT_DEATH(Block().Fill(1.0), msg);
}

TEST_F(BlockDeath, CopyRangeOutsideTheSource) {
    const std::string msg =
        Report(R"(iKd>=0 && iKd<=iKf && iKf<bSrc\.m_iSize)", R"(block/Block\.cpp)");
    Block src(4);
    // Larger than the source, so only the source's bounds can fail below.
    Block dst(8);
    EXPECT_DEATH(dst.CopyRange(src, 0, 4, 0), msg);
    EXPECT_DEATH(dst.CopyRange(src, -1, 2, 0), msg);
    EXPECT_DEATH(dst.CopyRange(src, 3, 2, 0), msg);
}

TEST_F(BlockDeath, CopyRangeBeyondTheDestination) {
    const std::string msg =
        Report(R"(iKf-iKd\+iKn<m_iSize && iKn>=0 && iKd<=iKf)", R"(block/Block\.cpp)");
    Block src(2048);
    Block dst(1024);
    // The last element would land at 1023 - 0 + 1 = 1024, one past the destination.
    EXPECT_DEATH(dst.CopyRange(src, 0, 1023, 1), msg);
    EXPECT_DEATH(dst.CopyRange(src, 0, 3, -1), msg);
}

TEST_F(BlockDeath, NegativeSize) {
    const std::string msg = Report(R"(n>=0)", R"(block/Block\.cpp)");
    EXPECT_DEATH(Block(-1), msg);
    Block b(2);
    EXPECT_DEATH(b.SetSize(-5), msg);
}

TEST_F(BlockDeath, Log2OfANonPowerOfTwo) {
    const std::string msg = Report(R"(\(1 << M\) == N)", R"(block/Block\.cpp)");
    // Besides plain non-powers, the list has zero and a negative number, and two values above 1 <<
    // 30, where the next power no longer fits in 32 signed bits.
    for (std::int32_t n : {48, 0, -4, 3, (1 << 30) + 1, INT_MAX}) {
        EXPECT_DEATH(Log2(n), msg) << n;
    }
}

TEST_F(BlockDeath, BlocksOfUnequalSize) {
    const std::string msg = Report(R"(m_iSize==bOper\.m_iSize)", R"(block/Block\.cpp)");
    Block a(4);
    const Block b(3);
    EXPECT_DEATH(a += b, msg);
    EXPECT_DEATH(a -= b, msg);
    EXPECT_DEATH(a *= b, msg);
    EXPECT_DEATH(a /= b, msg);
}

TEST_F(BlockDeath, HannSmoothOfANonComplexBlock) {
    const std::string msg = Report(R"(m_eDomain==dmComp)", R"(block/Block\.cpp)");
    // A new block is in the time domain, so the first call fails without any setup.
    Block b(8);
    EXPECT_DEATH(b.HannSmooth(), msg);
    b.Domain() = dmPower;
    EXPECT_DEATH(b.HannSmooth(), msg);
}

TEST_F(BlockDeath, FromPolarOfUnequalMagnitudesAndPhases) {
    const std::string msg = Report(R"(bPhase\.GetSize\(\) == nk)", R"(block/Block\.cpp)");
    Block b(4);
    EXPECT_DEATH(b.FromPolar(Block(2), Block(3)), msg);
}

TEST_F(BlockDeath, RangeOperationsOfPartTwo) {
    const std::string msg = Report(kRange, R"(block/Block\.cpp)");
    const Block b(4);
    Block hist(2);
    EXPECT_DEATH(b.FindExtremes(2, 1), msg);
    EXPECT_DEATH(b.Sum(0, 4), msg);
    // Only an end of -1 has a special meaning; a start of -1 is an error.
    EXPECT_DEATH(b.Mean(-1, 2), msg);
    // The end becomes 3, which is less than the start.
    EXPECT_DEATH(b.StdDev(5, -1), msg);
    EXPECT_DEATH(b.Histogram(hist, 0, 9), msg);
    EXPECT_DEATH(Block().RemoveMean(), msg);
}

} // namespace
