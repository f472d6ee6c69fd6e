// The morph engine: against the step-by-step reference, the frame geometry,
// the edge cases of the frame loop, stopping, and independence of the
// thread count.
#include "morph/Morph.h"
#include "fft/BLOFFT.h"
#include "morph/MorphFrames.h"
#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

MorphOutcome RunMorph(const Block& bearer, const Block& modulation, const Block& balance,
                      const Block& compression, std::int32_t n1, std::int32_t n2, int threads = 0,
                      const MorphProgress& progress = {},
                      SpectrumPlacement placement = SpectrumPlacement::Bins) {
    MorphSettings settings;
    settings.bearerBlock = n1;
    settings.modulationBlock = n2;
    settings.threads = threads;
    settings.placement = placement;
    return Morph(bearer, modulation, balance, compression, settings, progress);
}

// Balance and Compression that sweep their whole range, in opposite
// directions, so that every frame has other weights and gamma passes 0, 1, 2.
Block SweepUp() {
    return MixCurve([](double x) { return 1.0 + 4.0 * x; });
}
Block SweepWave() {
    return MixCurve(
        [](double x) { return 3.0 - 2.0 * std::cos(2.0 * std::numbers::pi * 2.0 * x); });
}

TEST(MorphTest, EqualsTheStepByStepMorph) {
    // Every relation of the two block sizes: equal, the modulation's smaller
    // than the hop (spread with straight lines), equal to the hop, between the
    // hop and N1, larger than N1 and much larger.
    struct Case {
        std::int32_t n1, n2, bearerLength, modulationLength;
    } cases[] = {
        {64, 64, 6000, 5000},  {64, 16, 6000, 5000},  {64, 32, 6000, 5000},
        {128, 64, 7000, 9000}, {16, 512, 3000, 4000}, {512, 4096, 20000, 12000},
        {256, 128, 9000, 128}, {32, 16, 2000, 20},    {1024, 1024, 30000, 30000},
    };
    const Block bearer = ChordSound(30000);
    const Block modulation = VoiceLikeSound(30000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2));
        Block b(c.bearerLength), m(c.modulationLength);
        b.CopyRange(bearer, 0, c.bearerLength - 1, 0);
        m.CopyRange(modulation, 0, c.modulationLength - 1, 0);
        b.Delta() = bearer.Delta();
        const auto expected = ReferenceMorph(b, m, SweepUp(), SweepWave(), c.n1, c.n2);
        const MorphOutcome got = RunMorph(b, m, SweepUp(), SweepWave(), c.n1, c.n2);
        ASSERT_EQ(got.status, MorphStatus::Completed);
        ASSERT_EQ(got.result->GetSize(), c.bearerLength);
        EXPECT_EQ(got.result->Delta(), bearer.Delta());
        EXPECT_EQ(got.result->Domain(), dmTime);
        EXPECT_EQ(got.result->Start(), 0.0);
        ASSERT_GT(Peak(*expected), 0.0);
        EXPECT_LT(MaxDifference(*got.result, *expected), 1e-9 * Peak(*expected));
    }
}

TEST(MorphTest, SilenceInEitherSoundGivesNoBurst) {
    // The modulation has gaps of exact zeros and of a constant offset; the
    // bearer a stretch of digital silence, which after the mean removal of
    // loading is a small constant.
    Block bearer = ChordSound(40000);
    std::fill(bearer.Data() + 15000, bearer.Data() + 25000, -0.37);
    const Block modulation = VoiceLikeSound(40000, true);
    for (const double balance : {1.0, 3.0, 5.0}) {
        for (const double compression : {1.0, 3.0, 5.0}) {
            SCOPED_TRACE(std::to_string(balance) + " / " + std::to_string(compression));
            const auto expected = ReferenceMorph(bearer, modulation, ConstantMix(balance),
                                                 ConstantMix(compression), 512, 512);
            const MorphOutcome got = RunMorph(bearer, modulation, ConstantMix(balance),
                                              ConstantMix(compression), 512, 512);
            ASSERT_EQ(got.status, MorphStatus::Completed);
            EXPECT_LT(MaxDifference(*got.result, *expected), 1e-9 * Peak(*expected));
            // Frames wholly inside the bearer's silence stay silent, whatever
            // the modulation's level there (no clicks, no offset).
            for (std::int32_t i = 15000 + 512; i < 25000 - 512; ++i) {
                ASSERT_EQ(got.result->At(i), 0.0) << i;
            }
            // Where the modulation is silent the bearer goes on at no more
            // than its own level.
            double gap = 0.0;
            for (std::int32_t i = 8000 + 512; i < 15000; ++i) {
                gap = std::max(gap, std::fabs(got.result->At(i)));
            }
            EXPECT_LT(gap, 4.0 * Peak(bearer));
        }
    }
}

TEST(MorphTest, AllOnesMixGivesBackTheBearer) {
    // Balance and Compression at 1.0: the bearer's own magnitudes and level,
    // windowed and overlap-added, for every N2 >= N1 / 2.
    const Block bearer = ChordSound(4010);
    const Block modulation = VoiceLikeSound(5000);
    for (const std::int32_t n2 : {32, 64, 256, 4096}) {
        SCOPED_TRACE(n2);
        const MorphOutcome got =
            RunMorph(bearer, modulation, ConstantMix(1.0), ConstantMix(1.0), 64, n2);
        ASSERT_EQ(got.status, MorphStatus::Completed);
        const Block& r = *got.result;
        const std::int32_t h = 32, f = 4010 / h - 1;
        const double tolerance = 1e-9 * Peak(bearer);
        for (std::int32_t i = 0; i < h; ++i) {
            const double rising = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / 64);
            ASSERT_NEAR(r.At(i), bearer.At(i) * rising, tolerance) << i;
            const double falling = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + h) / 64);
            ASSERT_NEAR(r.At(f * h + i), bearer.At(f * h + i) * falling, tolerance) << i;
        }
        for (std::int32_t i = h; i < f * h; ++i) {
            ASSERT_NEAR(r.At(i), bearer.At(i), tolerance) << i;
        }
        for (std::int32_t i = (f + 1) * h; i < 4010; ++i) {
            ASSERT_EQ(r.At(i), 0.0) << i;
        }
    }
}

TEST(MorphFramesTest, FrameCountsPositionsAndMixIndexes) {
    // 4000 samples at N1 = 64: H = 32, F = 124; the last frame starts at 3936.
    const MorphFrames f(4000, 5000, 64, 64);
    EXPECT_EQ(f.hop, 32);
    EXPECT_EQ(f.frames, 124);
    EXPECT_EQ((f.frames - 1) * f.hop, 3936);
    EXPECT_EQ((f.frames + 1) * f.hop, 4000);
    EXPECT_EQ(MorphFrames(4010, 5000, 64, 64).frames, 124);
    const std::int32_t mix[] = {0, 8, 16, 24, 33};
    for (std::int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(f.MixIndex(k, kMixSize), mix[k]) << k;
    }
    EXPECT_EQ(f.MixIndex(123, kMixSize), 1015);

    // A modulation of exactly N2 samples: step 0, every frame reads it all.
    const MorphFrames still(4000, 64, 64, 64);
    EXPECT_EQ(still.step, 0.0);
    EXPECT_EQ(still.ReadPosition(0), 0);
    EXPECT_EQ(still.ReadPosition(123), 0);

    // N2 + 1000 samples with F = 100: frame k reads from 10 k.
    const MorphFrames tens(101 * 32, 64 + 1000, 64, 64);
    ASSERT_EQ(tens.frames, 100);
    for (std::int32_t k = 0; k < 100; ++k) {
        ASSERT_EQ(tens.ReadPosition(k), 10 * k) << k;
    }

    // The read position is k * step truncated with a double step: the step
    // 122 / 14 is stored a little low, so frame 7 reads from 60 where the
    // integer formula 7 * 122 / 14 gives 61.
    const MorphFrames low(15 * 32, 64 + 122, 64, 64);
    ASSERT_EQ(low.frames, 14);
    EXPECT_EQ(low.step, 122.0 / 14.0);
    EXPECT_EQ(low.ReadPosition(7), 60);
    EXPECT_EQ(low.ReadPosition(13), 113);

    // Long sounds: no 32-bit overflow in the mix index.
    const MorphFrames longest(2'000'000'000, 2'000'000'000, 16, 65536);
    EXPECT_EQ(longest.MixIndex(longest.frames - 1, kMixSize), kMixSize - 1);
    EXPECT_LE(longest.ReadPosition(longest.frames - 1), 2'000'000'000 - 65536);
}

TEST(MorphTest, ProgressCountsEveryPassInOrder) {
    const Block bearer = ChordSound(4000);
    const Block modulation = VoiceLikeSound(5000);
    for (const int threads : {1, 4}) {
        std::vector<std::int32_t> passes;
        const MorphOutcome got = RunMorph(bearer, modulation, ConstantMix(3.0), ConstantMix(3.0),
                                          64, 64, threads, [&](std::int32_t k, std::int32_t f) {
                                              EXPECT_EQ(f, 124);
                                              passes.push_back(k);
                                              return true;
                                          });
        ASSERT_EQ(got.status, MorphStatus::Completed);
        ASSERT_EQ(passes.size(), 125u);
        for (std::int32_t k = 0; k <= 124; ++k) {
            ASSERT_EQ(passes[static_cast<std::size_t>(k)], k);
        }
    }
}

TEST(MorphTest, StopAfterSomePassesLeavesNoResult) {
    const Block bearer = ChordSound(20000);
    const Block modulation = VoiceLikeSound(20000);
    for (const int threads : {1, 8}) {
        for (const std::int32_t stopAt : {0, 1, 57, 155}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stop at " + std::to_string(stopAt));
            std::vector<std::int32_t> passes;
            const MorphOutcome got =
                RunMorph(bearer, modulation, ConstantMix(3.0), ConstantMix(3.0), 256, 256, threads,
                         [&](std::int32_t k, std::int32_t) {
                             passes.push_back(k);
                             return k < stopAt;
                         });
            EXPECT_EQ(got.status, MorphStatus::Aborted);
            EXPECT_EQ(got.result, nullptr);
            ASSERT_EQ(passes.size(), static_cast<std::size_t>(stopAt) + 1);
            EXPECT_EQ(passes.back(), stopAt);
        }
    }
}

TEST(MorphTest, ResultDoesNotDependOnTheThreadCount) {
    // A long bearer for many chunks; one modulation that moves on every frame
    // and one that stays for several frames (shared spectra); by bins and by
    // frequency.
    const Block bearer = ChordSound(200000);
    struct Case {
        std::int32_t n1, n2, modulationLength;
        SpectrumPlacement placement = SpectrumPlacement::Bins;
    } cases[] = {{512, 512, 150000},
                 {64, 1024, 1500},
                 {16, 4096, 9000},
                 {64, 1024, 1500, SpectrumPlacement::Frequency},
                 {1024, 256, 150000, SpectrumPlacement::Frequency}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2));
        const Block modulation = VoiceLikeSound(c.modulationLength, true);
        const MorphOutcome one =
            RunMorph(bearer, modulation, SweepUp(), SweepWave(), c.n1, c.n2, 1, {}, c.placement);
        ASSERT_EQ(one.status, MorphStatus::Completed);
        for (const int threads : {2, 8, 0}) {
            const MorphOutcome many = RunMorph(bearer, modulation, SweepUp(), SweepWave(), c.n1,
                                               c.n2, threads, {}, c.placement);
            ASSERT_EQ(many.status, MorphStatus::Completed);
            EXPECT_EQ(std::memcmp(one.result->Data(), many.result->Data(),
                                  sizeof(double) * static_cast<std::size_t>(bearer.GetSize())),
                      0)
                << threads << " threads";
        }
    }
}

TEST(MorphTest, ShortBearerGivesSilenceAndShortModulationIsRefused) {
    const Block modulation = VoiceLikeSound(5000);
    // 1000 samples at N1 = 4096: no frame, 1000 zeros, no progress to report.
    const Block shortBearer = ChordSound(1000);
    int calls = 0;
    const MorphOutcome silent =
        RunMorph(shortBearer, modulation, ConstantMix(3.0), ConstantMix(3.0), 4096, 512, 0,
                 [&](std::int32_t, std::int32_t) { return ++calls > 0; });
    ASSERT_EQ(silent.status, MorphStatus::Completed);
    ASSERT_EQ(silent.result->GetSize(), 1000);
    EXPECT_EQ(silent.result->Delta(), shortBearer.Delta());
    EXPECT_EQ(Peak(*silent.result), 0.0);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(BlockToSamples(*silent.result));

    // Between N1 / 2 and N1 samples: F = 0, one pass that adds nothing.
    const MorphOutcome one =
        RunMorph(ChordSound(3000), modulation, ConstantMix(3.0), ConstantMix(3.0), 4096, 512, 0,
                 [&](std::int32_t k, std::int32_t f) {
                     EXPECT_EQ(k, 0);
                     EXPECT_EQ(f, 0);
                     return true;
                 });
    ASSERT_EQ(one.status, MorphStatus::Completed);
    EXPECT_EQ(Peak(*one.result), 0.0);

    // A modulation shorter than N2 cannot be read: refused before any pass.
    const MorphOutcome refused =
        RunMorph(ChordSound(8000), VoiceLikeSound(1000), ConstantMix(3.0), ConstantMix(3.0), 512,
                 1024, 0, [](std::int32_t, std::int32_t) {
                     ADD_FAILURE() << "no pass expected";
                     return true;
                 });
    EXPECT_EQ(refused.status, MorphStatus::ModulationEmpty);
    EXPECT_EQ(refused.result, nullptr);
}

TEST(MorphTest, FullCompressionWithASmallModulationBlockEmptiesTheUpperBins) {
    // gamma = 1 and N2 < N1 / 2: the shape's upper half is 1 - gamma = 0, so
    // bins above (N2 / 2 - 1) * N1 / (2 N2) = 28 are empty. With one frame
    // (F = 1) the result is that frame, and its window spreads each bin by
    // one at most.
    const std::int32_t n1 = 128, n2 = 16;
    const Block bearer = ChordSound(2 * 64 + 10);
    const Block modulation = VoiceLikeSound(400);
    const MorphOutcome got =
        RunMorph(bearer, modulation, ConstantMix(3.0), ConstantMix(3.0), n1, n2);
    ASSERT_EQ(got.status, MorphStatus::Completed);
    Block frame(n1);
    frame.CopyRange(*got.result, 0, n1 - 1, 0);
    ForwardFFT(frame);
    // Bin 63 is left out: the Nyquist term travels with the DC term in bin
    // 0, and the window spreads it to its neighbour.
    double below = 0.0, above = 0.0;
    for (std::int32_t k = 1; k < n1 / 2 - 1; ++k) {
        const double mag = std::hypot(frame.At(k), frame.At(n1 / 2 + k));
        if (k <= 29) {
            below = std::max(below, mag);
        } else {
            above = std::max(above, mag);
        }
    }
    ASSERT_GT(below, 0.0);
    EXPECT_LT(above, 1e-12 * below);
}

} // namespace
