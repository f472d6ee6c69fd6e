// The frequency axis: which row a frequency falls in, the label texts, and
// the choice of labelled frequencies.
#include "plot/Spectrogram.h"
#include "tests/plot/SoundMaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(FrequencyAxis, RowOfFrequency) {
    struct Case {
        double hz, nyquist;
        std::int32_t height, row;
    };
    const Case cases[] = {
        {0, 4000, 100, 99},     {39.9, 4000, 100, 99}, {40, 4000, 100, 98},  {1000, 4000, 100, 74},
        {3999.9, 4000, 100, 0}, {4000, 4000, 100, 0},  {-5, 4000, 100, 99},  {9000, 4000, 100, 0},
        {22050, 22050, 1, 0},   {11025, 22050, 2, 0},  {11024, 22050, 2, 1}, {NAN, 4000, 100, 99},
    };
    for (const Case& cs : cases) {
        EXPECT_EQ(FrequencyRow(cs.hz, cs.nyquist, cs.height), cs.row)
            << cs.hz << " Hz of " << cs.nyquist << " on " << cs.height << " rows";
    }
}

TEST(FrequencyAxis, Text) {
    struct Case {
        double hz;
        const char* text;
    };
    const Case cases[] = {{50, "50 Hz"},       {500, "500 Hz"},    {1000, "1 kHz"},
                          {2500, "2.5 kHz"},   {1050, "1.05 kHz"}, {20000, "20 kHz"},
                          {22050, "22.05 kHz"}};
    for (const Case& cs : cases) {
        EXPECT_EQ(FrequencyText(cs.hz), cs.text);
    }
}

TEST(FrequencyAxis, LabelsForCommonPictures) {
    struct Case {
        std::int32_t height;
        double rate;
        std::int32_t spacing;
        std::vector<double> hz;
    };
    const Case cases[] = {
        {300, 44100, 40, {5000, 10000, 15000, 20000}},
        {300, 8000, 40, {1000, 2000, 3000}},
        {600, 8000, 40, {500, 1000, 1500, 2000, 2500, 3000, 3500}},
        {1200,
         48000,
         60,
         {2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000, 22000}},
        {20, 8000, 40, {}},
    };
    for (const Case& cs : cases) {
        const std::vector<FrequencyLabel> labels = FrequencyLabels(cs.height, cs.rate, cs.spacing);
        std::vector<double> hz;
        for (const FrequencyLabel& label : labels) {
            hz.push_back(label.dHz);
        }
        EXPECT_EQ(hz, cs.hz) << cs.height << " rows at " << cs.rate << " Hz";
    }
}

// Whatever the picture, labels are round, inside it, rising to the top,
// far enough apart for text of the spacing's height, and where the row of
// their frequency is.
TEST(FrequencyAxis, LabelsAreRoundOrderedAndApart) {
    for (std::int32_t height : {30, 64, 100, 299, 300, 768, 2160}) {
        for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 96000.0}) {
            for (std::int32_t spacing : {12, 40, 100}) {
                SCOPED_TRACE(testing::Message()
                             << height << " rows, " << rate << " Hz, spacing " << spacing);
                const std::vector<FrequencyLabel> labels = FrequencyLabels(height, rate, spacing);
                // Round steps are at most 2.5 times the least spacing apart.
                if (height >= 6 * spacing) {
                    EXPECT_GE(labels.size(), 2u);
                }
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    const FrequencyLabel& label = labels[i];
                    const double step = labels[0].dHz;
                    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
                    EXPECT_TRUE(mantissa == 1 || mantissa == 2 || mantissa == 5) << step;
                    EXPECT_DOUBLE_EQ(label.dHz, step * static_cast<double>(i + 1));
                    EXPECT_LT(label.dHz, rate / 2);
                    EXPECT_EQ(label.iRow, FrequencyRow(label.dHz, rate / 2, height));
                    EXPECT_GE(label.iRow, spacing / 2);
                    EXPECT_LT(label.iRow, height);
                    EXPECT_EQ(label.strText, FrequencyText(label.dHz));
                    if (i > 0) {
                        EXPECT_GE(labels[i - 1].iRow - label.iRow, spacing);
                    }
                }
            }
        }
    }
}

TEST(FrequencyAxis, LabelRowIsWhereTheToneShows) {
    const std::int32_t height = 150;
    for (const FrequencyLabel& label : FrequencyLabels(height, 8000, 30)) {
        SCOPED_TRACE(label.strText);
        const Block sound = MakeSound(8000, 8000, [&](double t) { return Sine(label.dHz, t); });
        const std::optional<SpectrogramGrid> g = ComputeSpectrogram(sound, 1024, 20, height);
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->At(10, label.iRow), 0.0f);
    }
}

} // namespace
