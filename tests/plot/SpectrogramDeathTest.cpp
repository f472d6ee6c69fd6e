// Arguments the window never passes are programming errors: the report
// names the condition and the program ends.
#include "plot/Spectrogram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Report(const std::string& conditionRegex) {
    return "Assertion failed: " + conditionRegex + ", file [^,]*, line [0-9]+";
}

class SpectrogramDeath : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_sound.Delta() = 1.0 / 8000;
    }
    Block m_sound{1000};
};

TEST_F(SpectrogramDeath, BlockSizeOutsideTheList) {
    for (std::int32_t n : {0, 8, 100, 1000, 131072}) {
        EXPECT_DEATH(ComputeSpectrogram(m_sound, n, 10, 10), Report("iBlockSize >= 16.*")) << n;
    }
}

TEST_F(SpectrogramDeath, PictureSize) {
    EXPECT_DEATH(ComputeSpectrogram(m_sound, 512, 0, 10), Report("iWidth >= 1.*"));
    EXPECT_DEATH(ComputeSpectrogram(m_sound, 512, kMaxSpectrogramSide + 1, 10),
                 Report("iWidth >= 1.*"));
    EXPECT_DEATH(ComputeSpectrogram(m_sound, 512, 10, -1), Report("iHeight >= 1.*"));
}

TEST_F(SpectrogramDeath, NotASound) {
    m_sound.Domain() = dmComp;
    EXPECT_DEATH(ComputeSpectrogram(m_sound, 512, 10, 10),
                 Report(R"(bSound\.Domain\(\) == dmTime)"));
    m_sound.Domain() = dmTime;
    m_sound.Delta() = 0.0;
    EXPECT_DEATH(ComputeSpectrogram(m_sound, 512, 10, 10), Report(R"(bSound\.Delta\(\) > 0\.0.*)"));
}

TEST_F(SpectrogramDeath, FloorMustBeNegative) {
    EXPECT_DEATH(ComputeSpectrogram(m_sound, 512, 10, 10, nullptr, 0.0),
                 Report("dFloorDb < 0.0.*"));
}

} // namespace
