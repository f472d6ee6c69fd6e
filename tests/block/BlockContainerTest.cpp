// Block as a container: construction, sizing, element access, ranges,
// filling, range copies and the scalar operators.
#include "block/Block.h"
#include "tests/block/BlockTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <utility>

using ::testing::Each;
using ::testing::ElementsAre;

namespace {

// Checks each descriptive field against its default but not the size or the elements, so callers
// assert those separately. The construction, SetSize, copy and move tests share it as their
// definition of a reset block.
void ExpectResetDescription(const Block& b) {
    EXPECT_EQ(b.Domain(), dmTime);
    EXPECT_EQ(b.Start(), 0.0);
    EXPECT_EQ(b.Delta(), 1.0);
    EXPECT_EQ(b.Tag(), 0);
    EXPECT_TRUE(b.DoCheckRange());
    EXPECT_STREQ(b.Unit(), "");
    EXPECT_STREQ(b.Label(), "");
}

TEST(BlockContainer, DefaultIsEmptyWithoutArray) {
    Block b;
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.LastIndex(), -1);
    ExpectResetDescription(b);
}

TEST(BlockContainer, SizedBlockIsZeroed) {
    Block b(1000);
    ASSERT_EQ(b.GetSize(), 1000);
    EXPECT_THAT(Elements(b), Each(0.0));
    ExpectResetDescription(b);
}

// Five description fields and one element are moved off their defaults first, so a SetSize that
// returned early on an unchanged size would fail here.
TEST(BlockContainer, SetSizeResetsEverythingEvenAtTheSameSize) {
    Block b(8);
    b.Domain() = dmComp;
    b.Delta() = 0.5;
    b.Start() = 3.0;
    b.Tag() = 7;
    b.At(3) = 1.5;
    b.SetDoCheckRange(false);
    b.SetSize(8);
    EXPECT_EQ(b.GetSize(), 8);
    EXPECT_THAT(Elements(b), Each(0.0));
    ExpectResetDescription(b);

    // Size zero gives up the array altogether, which leaves the same null Data() as default
    // construction.
    b.SetSize(0);
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.Data(), nullptr);
}

TEST(BlockContainer, SetDoCheckRangeReturnsThePreviousSetting) {
    Block b(2);
    EXPECT_TRUE(b.SetDoCheckRange(false));
    EXPECT_FALSE(b.SetDoCheckRange(false));
    EXPECT_FALSE(b.SetDoCheckRange(true));
    EXPECT_TRUE(b.DoCheckRange());
}

TEST(BlockContainer, CopyTakesElementsButNotTheDescription) {
    Block src = MakeBlock({1.0, -2.0, 3.5, 4.0}, dmComp);
    src.Delta() = 0.5;
    src.Start() = 2.0;
    src.Tag() = 9;
    Block copy(src);
    EXPECT_THAT(Elements(copy), ElementsAre(1.0, -2.0, 3.5, 4.0));
    // The copy owns an array of its own, so later writes to one block can't reach the other.
    EXPECT_NE(copy.Data(), src.Data());
    ExpectResetDescription(copy);

    // The copy of a power spectrum holds all elements, not only its first half.
    src.Domain() = dmPower;
    // The last index of this four-element power block is 1, so a copy bounded by it would lose 3.5
    // and 4.0.
    EXPECT_THAT(Elements(Block(src)), ElementsAre(1.0, -2.0, 3.5, 4.0));

    Block empty;
    Block emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetSize(), 0);
}

TEST(BlockContainer, MoveTakesElementsAndDescriptionAndEmptiesTheSource) {
    Block src = MakeBlock({1.0, 2.0, 3.0}, dmComp);
    src.Delta() = 0.25;
    src.Tag() = 4;
    // Taken before the move, so that equal pointers afterwards prove that the array changed hands
    // and was not copied.
    const double* data = src.Data();

    Block moved(std::move(src));
    EXPECT_EQ(moved.Data(), data);
    EXPECT_EQ(moved.Domain(), dmComp);
    EXPECT_EQ(moved.Delta(), 0.25);
    EXPECT_EQ(moved.Tag(), 4);
    // Reading the moved-from block is deliberate: a move leaves it empty and reset, not in some
    // unspecified state.
    EXPECT_EQ(src.GetSize(), 0);
    EXPECT_EQ(src.Data(), nullptr);
    ExpectResetDescription(src);

    // The target already owns five elements, which the assignment has to replace, size included.
    Block target(5);
    target = std::move(moved);
    EXPECT_EQ(target.Data(), data);
    EXPECT_THAT(Elements(target), ElementsAre(1.0, 2.0, 3.0));
    EXPECT_EQ(target.Delta(), 0.25);
    EXPECT_EQ(moved.GetSize(), 0);

    // The alias makes this a self-move. An assignment that dropped its own array before taking the
    // source's would lose the elements.
    Block& alias = target;
    target = std::move(alias);
    EXPECT_THAT(Elements(target), ElementsAre(1.0, 2.0, 3.0));
}

TEST(BlockContainer, OutOfRangeAccessWithCheckingOffUsesAScratchElement) {
    Block b = MakeBlock({1.0, 2.0});
    b.SetDoCheckRange(false);
    // The 5.0 goes to the scratch element. The next out-of-range read still gives 0.0, so the
    // scratch element is zeroed on each such access and carries no value over.
    b.At(-1) = 5.0;
    EXPECT_EQ(b.At(b.GetSize()), 0.0);
    EXPECT_THAT(Elements(b), ElementsAre(1.0, 2.0));

    const Block& cb = b;
    EXPECT_EQ(cb.At(99), 0.0);
    EXPECT_EQ(cb.At(1), 2.0);

    // An empty block has no array, so even index 0 has to take the scratch path.
    Block empty;
    empty.SetDoCheckRange(false);
    EXPECT_EQ(empty.At(0), 0.0);
}

TEST(BlockContainer, ScratchElementIsPerThread) {
    Block b(1);
    b.SetDoCheckRange(false);
    double& mine = b.At(-1);
    mine = 7.0;
    double* theirs = nullptr;
    std::thread t([&] {
        Block other(1);
        other.SetDoCheckRange(false);
        theirs = &other.At(5);
        *theirs = 3.0;
    });
    // The join must come before theirs is read: the thread writes it through a captured reference.
    // Afterwards only the address is compared, since the thread's own element may be gone.
    t.join();
    EXPECT_NE(theirs, &mine);
    EXPECT_EQ(mine, 7.0);
}

TEST(BlockContainer, LastIndexFollowsTheDomain) {
    struct Case {
        std::int32_t size;
        BlockDomain domain;
        std::int32_t last;
    };
    // For a power block the expected value is (size + 1) / 2 - 1: 1024 gives 511, the odd 1025
    // keeps its middle element and gives 512, and 0 gives -1.
    const Case cases[] = {
        {1024, dmTime, 1023}, {1024, dmComp, 1023}, {1024, dmPower, 511}, {1025, dmPower, 512},
        {1, dmTime, 0},       {1, dmPower, 0},      {0, dmTime, -1},      {0, dmPower, -1},
    };
    for (const Case& c : cases) {
        Block b(c.size);
        b.Domain() = c.domain;
        EXPECT_EQ(b.LastIndex(), c.last) << "size " << c.size << " domain " << int(c.domain);
        // An empty block has no valid range, so CheckRange would end the program there. For the
        // others it replaces an end of -1 with the last index, through the reference.
        if (c.size > 0) {
            std::int32_t kf = -1;
            b.CheckRange(0, kf);
            EXPECT_EQ(kf, c.last);
        }
    }
}

TEST(BlockContainer, CheckRangeKeepsAnExplicitEndInAPowerBlocksSecondHalf) {
    Block b(8);
    b.Domain() = dmPower;
    // The last index of this block is 3, but it only stands in for an end of -1. An explicit end
    // is held against the size alone, so 7 passes unchanged.
    std::int32_t kf = 7;
    b.CheckRange(2, kf);
    EXPECT_EQ(kf, 7);
}

TEST(BlockContainer, FillSetsExactlyTheRange) {
    Block b(6);
    // Both ends are inclusive, so 3 to 3 sets one element.
    b.Fill(2.5, 3, 3);
    EXPECT_THAT(Elements(b), ElementsAre(0, 0, 0, 2.5, 0, 0));
    b.Fill(-1.0, 1, 2);
    EXPECT_THAT(Elements(b), ElementsAre(0, -1, -1, 2.5, 0, 0));
    b.Fill(4.0);
    EXPECT_THAT(Elements(b), Each(4.0));
}

TEST(BlockContainer, FillOfAPowerBlockFillsItsFirstHalf) {
    Block b(1024);
    b.Domain() = dmPower;
    // The end of -1 becomes 511, so elements 512 to 1023 keep their zeros.
    b.Fill(1.0, 0, -1);
    for (std::int32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(b.At(i), i <= 511 ? 1.0 : 0.0) << i;
    }
}

TEST(BlockContainer, CopyRangeMovesOnlyElements) {
    Block src(2048);
    // Each element holds its own index, so a copied value tells where it came from.
    for (std::int32_t i = 0; i < 2048; ++i) {
        src.At(i) = i;
    }
    src.Domain() = dmComp;
    Block dst(1024);
    dst.Delta() = 0.5;
    // The last element lands at 2047 - 1024 + 0 = 1023, which just fits the destination.
    dst.CopyRange(src, 1024, 2047, 0);
    for (std::int32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(dst.At(i), 1024.0 + i);
    }
    EXPECT_EQ(dst.GetSize(), 1024);
    EXPECT_EQ(dst.Delta(), 0.5);
    EXPECT_EQ(dst.Domain(), dmTime);
    EXPECT_EQ(src.Domain(), dmComp);

    Block small(5);
    small.CopyRange(src, 10, 12, 2);
    EXPECT_THAT(Elements(small), ElementsAre(0, 0, 10, 11, 12));
}

TEST(BlockContainer, CopyRangeEndOfMinusOneIsTheDestinationsLastIndex) {
    Block src = MakeBlock({1, 2, 3, 4, 5, 6});
    Block dst(4);
    dst.Domain() = dmPower; // last index 1
    // The -1 becomes 1, so source elements 0 and 1 go to indices 2 and 3. The source's own last
    // index, 5, would run past the destination.
    dst.CopyRange(src, 0, -1, 2);
    EXPECT_THAT(Elements(dst), ElementsAre(0, 0, 1, 2));
}

TEST(BlockContainer, ScalarOperatorsRunOverEveryElement) {
    // The domain is power on purpose: the operators must also change elements 2 and 3, which lie
    // beyond the last index of 1.
    Block b = MakeBlock({1, 2, 0, 0}, dmPower);
    b *= 2.0;
    EXPECT_THAT(Elements(b), ElementsAre(2, 4, 0, 0));
    b += 1.0;
    EXPECT_THAT(Elements(b), ElementsAre(3, 5, 1, 1));
    // The operand may be one of the block's own elements.
    b *= b.At(0);
    // The factor is 3 throughout. If it were read again after element 0 became 9, the second
    // element would be 45 and not 15.
    EXPECT_THAT(Elements(b), ElementsAre(9, 15, 3, 3));
    b += b.At(0);
    EXPECT_THAT(Elements(b), ElementsAre(18, 24, 12, 12));
    EXPECT_EQ(b.Domain(), dmPower);
}

TEST(BlockContainer, OperationsChain) {
    Block b(4);
    // Works on b itself only because each step returns a reference to it: (1 + 2) * 3 = 9.
    Block& r = (b.Fill(1.0) += 2.0) *= 3.0;
    EXPECT_EQ(&r, &b);
    EXPECT_THAT(Elements(b), Each(9.0));
}

TEST(Log2, ExponentOfPowersOfTwo) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1, 0}, {2, 1}, {16, 4}, {512, 9}, {1024, 10}, {65536, 16}, {1 << 30, 30}};
    for (auto [n, m] : cases) {
        EXPECT_EQ(Log2(n), m) << n;
    }
}

} // namespace
