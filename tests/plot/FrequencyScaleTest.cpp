// The logarithmic frequency scale: positions and rows against hand values,
// and labels that are round, spaced and inside.
#include "plot/FrequencyScale.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FrequencyScale, LinearAndLogarithmicPositions) {
    const FrequencyScale linear = FrequencyScale::For(44100.0, 512, false);
    EXPECT_DOUBLE_EQ(linear.PositionOf(11025.0), 0.5);
    EXPECT_DOUBLE_EQ(linear.FrequencyAt(0.25), 5512.5);
    EXPECT_EQ(linear.RowOf(0.0, 100), 99);
    EXPECT_EQ(linear.RowOf(22050.0, 100), 0);

    // 44100 / 512 = 86.13 Hz at the bottom, 22050 Hz at the top.
    const FrequencyScale log = FrequencyScale::For(44100.0, 512, true);
    EXPECT_DOUBLE_EQ(log.dLowest, 44100.0 / 512.0);
    const double middle = std::sqrt(log.dLowest * 22050.0);
    EXPECT_NEAR(log.PositionOf(middle), 0.5, 1e-12);
    EXPECT_NEAR(log.FrequencyAt(0.5), middle, 1e-9);
    EXPECT_EQ(log.PositionOf(20.0), 0.0);
    EXPECT_EQ(log.PositionOf(30000.0), 1.0);
    for (const double p : {0.0, 0.1, 0.37, 0.9, 1.0}) {
        EXPECT_NEAR(log.PositionOf(log.FrequencyAt(p)), p, 1e-12);
    }
    // A large block: never below 10 Hz.
    EXPECT_DOUBLE_EQ(FrequencyScale::For(44100.0, 65536, true).dLowest, 10.0);
}

TEST(FrequencyScale, LogarithmicLabelsAreRoundSpacedAndInside) {
    const FrequencyScale log = FrequencyScale::For(44100.0, 2048, true);
    const std::vector<FrequencyLabel> labels = LogFrequencyLabels(300, log, 30);
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(labels.front().strText, "50 Hz");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double mantissa =
            labels[i].dHz / std::pow(10.0, std::floor(std::log10(labels[i].dHz)));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                    std::fabs(mantissa - 5) < 1e-9)
            << labels[i].dHz;
        EXPECT_EQ(labels[i].iRow, log.RowOf(labels[i].dHz, 300));
        EXPECT_GE(labels[i].iRow, 15);
        if (i > 0) {
            EXPECT_GE(labels[i - 1].iRow - labels[i].iRow, 30);
        }
    }
    EXPECT_TRUE(LogFrequencyLabels(10, log, 30).empty());
}
