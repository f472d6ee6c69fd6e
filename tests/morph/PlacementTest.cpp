// The frequency placement: what it reads of the modulation's spectrum, the
// morph it makes against the step-by-step reference, the formants of a
// vowel kept where they are for any pair of block sizes and sample rates,
// and the placement by bins left as it was where the two agree.
#include "morph/Placement.h"

#include "morph/Morph.h"
#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<double> Placed(const std::vector<double>& mag, double ratio, std::int32_t m) {
    std::vector<double> out(static_cast<std::size_t>(m), -1.0);
    PlaceByFrequency(mag.data(), static_cast<std::int32_t>(mag.size()), ratio, out.data(), m);
    return out;
}

TEST(PlacementTest, ReadsTheSpectrumAtEachBearerBinsFrequency) {
    // A spectrum that rises on a straight line: interpolating it, and
    // averaging it over a stretch centred on x, both give x itself, away
    // from bin 0 (which takes bin 0, the constant and Nyquist terms of
    // both) and the top of the band (0 beyond).
    std::vector<double> ramp(64);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = 10.0 + static_cast<double>(i);
    }
    for (const double ratio : {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0, 8.0}) {
        SCOPED_TRACE(ratio);
        const std::int32_t m = 200;
        const std::vector<double> out = Placed(ramp, ratio, m);
        for (std::int32_t j = 0; j < m; ++j) {
            const double x = j * ratio;
            // What bin j reads: x, or the stretch lo .. hi around it.
            const double lo = ratio > 1.0 ? x - ratio / 2 : x, hi = ratio > 1.0 ? x + ratio / 2 : x;
            const auto at = static_cast<std::size_t>(j);
            if (j == 0) {
                EXPECT_EQ(out[at], ramp[0]);
            } else if (lo >= -0.5 && hi <= (ratio > 1.0 ? 63.5 : 63.0)) {
                EXPECT_NEAR(out[at], 10.0 + x, 1e-12) << "bin " << j;
            } else if (lo >= (ratio > 1.0 ? 63.5 : 64.0)) {
                EXPECT_EQ(out[at], 0.0) << "bin " << j;
            } else {
                EXPECT_GT(out[at], 0.0) << "bin " << j;
            }
        }
    }
    // Bin 1 of a finer spectrum: the bins it covers, not those of bin 0.
    EXPECT_DOUBLE_EQ(Placed({9.0, 9.0, 4.0, 2.0, 1.0, 2.0, 4.0, 0.0}, 4.0, 2)[1],
                     (0.5 * 4.0 + 2.0 + 1.0 + 2.0 + 0.5 * 4.0) / 4);
    // One line among zeros keeps its energy per bin: all of it lands in the
    // bearer bin that covers it, a 1 / ratio share where two bins share it.
    std::vector<double> line(64, 0.0);
    line[21] = 8.0;
    const std::vector<double> quarter = Placed(line, 4.0, 16);
    EXPECT_DOUBLE_EQ(quarter[5], 2.0); // bin 5 covers 18 .. 22
    EXPECT_DOUBLE_EQ(quarter[4] + quarter[6], 0.0);
    line[21] = 0.0;
    line[22] = 8.0; // on the border of bins 5 and 6
    const std::vector<double> shared = Placed(line, 4.0, 16);
    EXPECT_DOUBLE_EQ(shared[5], 1.0);
    EXPECT_DOUBLE_EQ(shared[6], 1.0);
    // Ratio 1 is bin for bin.
    EXPECT_EQ(Placed(ramp, 1.0, 64), ramp);
}

TEST(PlacementTest, FrequencyPlacementEqualsTheStepByStepMorph) {
    // Modulation blocks coarser and finer than the bearer's, far finer,
    // smaller than the hop, and of another rate.
    struct Case {
        std::int32_t n1, n2;
        double rateRatio; // the bearer's rate over the modulation's
    } cases[] = {{256, 1024, 1.0}, {1024, 256, 1.0}, {64, 4096, 1.0}, {128, 16, 1.0},
                 {16, 512, 1.0},   {512, 512, 2.0},  {512, 256, 0.5}, {256, 256, 1.5}};
    const Block bearer = ChordSound(20000);
    Block modulation = VoiceLikeSound(15000, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2) + " at " +
                     std::to_string(c.rateRatio));
        MorphSettings settings;
        settings.bearerBlock = c.n1;
        settings.modulationBlock = c.n2;
        settings.placement = SpectrumPlacement::Frequency;
        settings.modulationDelta = bearer.Delta() * c.rateRatio;
        const Block up = MixCurve([](double x) { return 1.0 + 4.0 * x; });
        const Block down = MixCurve([](double x) { return 5.0 - 4.0 * x; });
        const MorphOutcome got = Morph(bearer, modulation, up, down, settings);
        ASSERT_EQ(got.status, MorphStatus::Completed);
        const auto expected = ReferenceMorph(bearer, modulation, up, down, c.n1, c.n2,
                                             BinsPerBearerBin(c.n1, c.n2, c.rateRatio));
        ASSERT_GT(Peak(*expected), 0.0);
        EXPECT_LT(MaxDifference(*got.result, *expected), 1e-9 * Peak(*expected));
    }
}

// The morph of the vowel onto noise, placed as asked; the rates in Hz.
std::unique_ptr<Block> VowelOnNoise(std::int32_t n1, std::int32_t n2, double bearerRate,
                                    double modulationRate, SpectrumPlacement placement,
                                    int threads = 0) {
    const Block bearer = NoiseSound(static_cast<std::int32_t>(2.0 * bearerRate), bearerRate);
    const Block vowel =
        FormantSound(static_cast<std::int32_t>(1.0 * modulationRate), modulationRate);
    MorphSettings settings;
    settings.bearerBlock = n1;
    settings.modulationBlock = n2;
    settings.threads = threads;
    settings.placement = placement;
    settings.modulationDelta = vowel.Delta();
    MorphOutcome out = Morph(bearer, vowel, ConstantMix(3.0), ConstantMix(3.0), settings);
    EXPECT_EQ(out.status, MorphStatus::Completed);
    return std::move(out.result);
}

// Whether the two highest peaks lie within 10 % of the two formants.
::testing::AssertionResult KeepsTheFormants(const Block& sound, double rate) {
    const std::vector<double> peaks = SpectrumPeaks(sound, rate, 2);
    auto result = peaks.size() == 2 && std::fabs(peaks[0] / kFormants[0] - 1.0) <= 0.1 &&
                          std::fabs(peaks[1] / kFormants[1] - 1.0) <= 0.1
                      ? ::testing::AssertionSuccess()
                      : ::testing::AssertionFailure();
    result << "peaks at";
    for (const double p : peaks) {
        result << " " << p << " Hz";
    }
    return result;
}

TEST(PlacementTest, FrequencyPlacementKeepsTheFormantsWhereTheyAre) {
    // The vowel itself has its peaks at the formants, and so has its morph
    // onto noise at equal block sizes; by frequency for every pair of
    // sizes and across rates. A bearer block of 64 at 8 kHz still has bins
    // of 125 Hz, fine enough to tell 10 % of 700 Hz.
    const double rate = 8000.0;
    ASSERT_TRUE(KeepsTheFormants(FormantSound(16000, rate), rate));
    struct Case {
        std::int32_t n1, n2;
        double bearerRate, modulationRate;
    } cases[] = {{256, 256, 8000, 8000},   {256, 1024, 8000, 8000},    {1024, 256, 8000, 8000},
                 {64, 4096, 8000, 8000},   {1024, 1024, 44100, 22050}, {256, 1024, 44100, 22050},
                 {1024, 256, 44100, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2) + ", " +
                     std::to_string(c.modulationRate) + " Hz on " + std::to_string(c.bearerRate));
        const auto morphed =
            VowelOnNoise(c.n1, c.n2, c.bearerRate, c.modulationRate, SpectrumPlacement::Frequency);
        EXPECT_TRUE(KeepsTheFormants(*morphed, c.bearerRate));
    }
    // By bins the sizes' ratio moves them: the measure tells.
    EXPECT_FALSE(
        KeepsTheFormants(*VowelOnNoise(256, 1024, rate, rate, SpectrumPlacement::Bins), rate));
    EXPECT_FALSE(
        KeepsTheFormants(*VowelOnNoise(1024, 1024, 44100, 22050, SpectrumPlacement::Bins), 44100));
}

bool SameBits(const Block& a, const Block& b) {
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.Data(), b.Data(),
                       sizeof(double) * static_cast<std::size_t>(a.GetSize())) == 0;
}

TEST(PlacementTest, WhereBinsAreFrequenciesBothPlacementsGiveTheSameBits) {
    // Equal sizes at equal rates; a modulation of half the rate with half
    // the block; on several threads.
    const Block bearer = ChordSound(30000);
    const Block modulation = VoiceLikeSound(20000, true);
    const Block up = MixCurve([](double x) { return 1.0 + 4.0 * x; });
    struct Case {
        std::int32_t n1, n2;
        double rateRatio;
    } cases[] = {{16, 16, 1.0}, {512, 512, 1.0}, {4096, 4096, 1.0}, {1024, 512, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2));
        MorphSettings bins{c.n1, c.n2, 3};
        bins.modulationDelta = bearer.Delta() * c.rateRatio;
        MorphSettings frequency = bins;
        frequency.placement = SpectrumPlacement::Frequency;
        const MorphOutcome a = Morph(bearer, modulation, up, up, bins);
        const MorphOutcome b = Morph(bearer, modulation, up, up, frequency);
        ASSERT_EQ(a.status, MorphStatus::Completed);
        ASSERT_EQ(b.status, MorphStatus::Completed);
        EXPECT_TRUE(SameBits(*a.result, *b.result));
    }
}

} // namespace
