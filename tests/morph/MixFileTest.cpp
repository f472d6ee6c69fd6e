// .mix files: a round trip, and every kind of bad file leaving both
// functions as they were.
#include "morph/MixFile.h"

#include "morph/Morph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

// Gives a test its own folder for .mix files and two functions with known values, so that a load
// that must fail can be checked against what SetUp stored.
class MixFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture running in parallel
        // processes do not remove each other's files.
        m_Folder =
            std::filesystem::temp_directory_path() /
            ("kelvane-mix-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
        balance.SetSize(kMixSize);
        compression.SetSize(kMixSize);
        for (std::int32_t i = 0; i < kMixSize; ++i) {
            // Multiples of 1/256 and 1/512 are exact in binary, so the tests can compare with ==.
            // One curve rises, the other falls, and they are equal at no index, so swapped
            // functions would show.
            balance.At(i) = 1.0 + i / 256.0;
            compression.At(i) = 5.0 - i / 512.0;
        }
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string Path(const std::string& name) const { return (m_Folder / name).string(); }

    // Repeats the formulas of SetUp, so both must change together. A failed ASSERT_EQ leaves only
    // this helper; the calling test goes on.
    void ExpectUnchanged() const {
        for (std::int32_t i = 0; i < kMixSize; ++i) {
            ASSERT_EQ(balance.At(i), 1.0 + i / 256.0) << i;
            ASSERT_EQ(compression.At(i), 5.0 - i / 512.0) << i;
        }
    }

    std::filesystem::path m_Folder;
    Block balance;
    Block compression;
};

TEST_F(MixFileTest, RoundTripRestoresBothFunctionsValueForValue) {
    ASSERT_TRUE(SaveMixFile(Path("curves.mix"), balance, compression));
    // A header of 32 bytes and 2048 doubles of 8 bytes, 16416 bytes in all.
    EXPECT_EQ(std::filesystem::file_size(Path("curves.mix")), 32u + 8u * 2048u);

    Block loadedBalance(kMixSize);
    Block loadedCompression(kMixSize);
    loadedBalance.Delta() = 0.5;
    const MixLoadResult result = LoadMixFile(Path("curves.mix"), loadedBalance, loadedCompression);
    ASSERT_EQ(result.status, MixLoadStatus::Loaded);
    EXPECT_EQ(result.count, 2 * kMixSize);
    for (std::int32_t i = 0; i < kMixSize; ++i) {
        ASSERT_EQ(loadedBalance.At(i), balance.At(i));
        ASSERT_EQ(loadedCompression.At(i), compression.At(i));
    }
    // Only values are copied; the functions keep their own description.
    EXPECT_EQ(loadedBalance.Delta(), 0.5);
    EXPECT_EQ(loadedBalance.GetSize(), kMixSize);
}

TEST_F(MixFileTest, ValuesBeyondTwoFunctionsAreIgnored) {
    Block longer(2 * kMixSize + 10);
    longer.Fill(2.0);
    ASSERT_TRUE(longer.Save(Path("long.mix")));
    EXPECT_EQ(LoadMixFile(Path("long.mix"), balance, compression).status, MixLoadStatus::Loaded);
    EXPECT_EQ(balance.GetSize(), kMixSize);
    // The last element started as 5 - 1023 / 512, about 3.002, so 2.0 can only come from the file.
    EXPECT_EQ(compression.At(kMixSize - 1), 2.0);
}

TEST_F(MixFileTest, BadFilesKeepTheOldFunctions) {
    {
        std::ofstream foreign(Path("foreign.mix"), std::ios::binary);
        foreign << "RIFF this is no block file at all, but long enough for a header";
    }
    Block shortBlock(2 * kMixSize - 1);
    shortBlock.Fill(2.0);
    ASSERT_TRUE(shortBlock.Save(Path("short.mix")));
    Block withNaN(2 * kMixSize);
    withNaN.Fill(2.0);
    withNaN.At(1500) = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(withNaN.Save(Path("nan.mix")));
    Block withInf(2 * kMixSize);
    withInf.Fill(2.0);
    withInf.At(3) = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(withInf.Save(Path("inf.mix")));
    // Finite, but far outside the range: the morph would overflow on it.
    Block huge(2 * kMixSize);
    huge.Fill(2.0);
    huge.At(kMixSize + 13) = 1e300;
    ASSERT_TRUE(huge.Save(Path("huge.mix")));
    Block low(2 * kMixSize);
    low.Fill(2.0);
    low.At(0) = 0.0;
    ASSERT_TRUE(low.Save(Path("low.mix")));

    const struct {
        const char* name;
        MixLoadStatus status;
    } cases[] = {
        {"missing.mix", MixLoadStatus::Unreadable}, {"foreign.mix", MixLoadStatus::Unreadable},
        {"short.mix", MixLoadStatus::TooShort},     {"nan.mix", MixLoadStatus::NotFinite},
        {"inf.mix", MixLoadStatus::NotFinite},      {"huge.mix", MixLoadStatus::OutOfRange},
        {"low.mix", MixLoadStatus::OutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MixLoadResult result = LoadMixFile(Path(c.name), balance, compression);
        EXPECT_EQ(result.status, c.status);
        ExpectUnchanged();
    }
    EXPECT_EQ(LoadMixFile(Path("short.mix"), balance, compression).count, 2 * kMixSize - 1);
    EXPECT_EQ(OutOfRangeText(LoadMixFile(Path("huge.mix"), balance, compression)),
              "a Compression value outside 1 to 5 (1e+300 at point 14 of 1024)");
    EXPECT_EQ(OutOfRangeText(LoadMixFile(Path("low.mix"), balance, compression)),
              "a Balance value outside 1 to 5 (0 at point 1 of 1024)");
}

TEST_F(MixFileTest, TheRangeAllowsWhatRoundingLeavesAndNoMore) {
    const struct {
        double value;
        bool inRange;
    } cases[] = {
        {1.0, true},         {5.0, true},           {std::nextafter(1.0, 0.0), true},
        {5.0 + 1e-12, true}, {1.0 - 1e-6, false},   {5.0 + 1e-6, false},
        {-3.0, false},       {std::nan(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IsMixValue(c.value), c.inRange);
    }
    // What is kept is the value itself, not one moved into the range.
    Block both(2 * kMixSize);
    both.Fill(3.0);
    both.At(7) = 5.0 + 1e-12;
    ASSERT_TRUE(both.Save(Path("hair.mix")));
    ASSERT_EQ(LoadMixFile(Path("hair.mix"), balance, compression).status, MixLoadStatus::Loaded);
    EXPECT_EQ(balance.At(7), 5.0 + 1e-12);
}

TEST_F(MixFileTest, FailedSaveLeavesTheOldFile) {
    ASSERT_TRUE(SaveMixFile(Path("keep.mix"), balance, compression));
    // Saving does not create the missing folder, so it reports failure.
    EXPECT_FALSE(SaveMixFile(Path("no-such-folder/x.mix"), balance, compression));
    Block loaded(kMixSize);
    Block loaded2(kMixSize);
    EXPECT_EQ(LoadMixFile(Path("keep.mix"), loaded, loaded2).status, MixLoadStatus::Loaded);
}

} // namespace
