// Curves of any resolution read frame by frame, and a result brought up to
// date by morphing again only the frames whose mix values changed: after
// every edit (strokes, the curve tools, undo, a change of resolution) the
// patched result equals a fresh morph of the new curves bit for bit, its
// scale comes from the pieces' extremes, and only frames the edit touched
// are morphed again.
#include "morph/MorphUpdate.h"

#include "block/CurveTools.h"
#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

bool SameBits(const Block& a, const Block& b) {
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.Data(), b.Data(), sizeof(double) * a.GetSize()) == 0;
}

Block Copy(const Block& b) {
    return Block(b);
}

// The frames that read a point of first ... last of a curve of `points`
// values (none: first > last).
FrameSpan FramesReading(const MorphFrames& frames, std::int32_t points, std::int32_t first,
                        std::int32_t last) {
    FrameSpan span{frames.frames, -1};
    for (std::int32_t k = 0; k < frames.frames; ++k) {
        const std::int32_t v = frames.MixIndex(k, points);
        if (v >= first && v <= last) {
            span.first = std::min(span.first, k);
            span.last = std::max(span.last, k);
        }
    }
    return span;
}

} // namespace

TEST(CurveResolutionTest, FineCurvesAreReadFrameByFrame) {
    const Block bearer = ChordSound(40000);
    const Block modulation = VoiceLikeSound(9000);
    MorphSettings settings;
    settings.bearerBlock = 64;
    settings.modulationBlock = 128;
    const MorphFrames frames(bearer.GetSize(), modulation.GetSize(), 64, 128);
    ASSERT_GT(frames.frames, kMixSize);
    EXPECT_EQ(CurvePointsFor(bearer.GetSize(), 64), frames.frames);
    EXPECT_EQ(CurvePointsFor(bearer.GetSize(), 4096), kMixSize);
    EXPECT_EQ(CurvePointsFor(2'000'000'000, 16), kMaxCurvePoints);
    for (std::int32_t k : {0, 1, 500, frames.frames - 1}) {
        EXPECT_EQ(frames.MixIndex(k, frames.frames), k);
    }

    // A 1024-point curve made finer, one point per frame: the same result.
    const Block balance = MixCurve([](double x) { return 1.0 + 4.0 * x * x; });
    const Block compression = MixCurve([](double x) { return 4.5 - 3.0 * x; });
    const MorphOutcome coarse = Morph(bearer, modulation, balance, compression, settings);
    const MorphOutcome fine = Morph(bearer, modulation, ResampleCurve(balance, frames.frames),
                                    ResampleCurve(compression, frames.frames), settings);
    ASSERT_EQ(fine.status, MorphStatus::Completed);
    EXPECT_TRUE(SameBits(*coarse.result, *fine.result));

    // A fine curve changed at one point changes only the frame reading it,
    // and so the result only where that frame's window lies.
    Block spike = ResampleCurve(balance, frames.frames);
    spike.At(300) = 5.0;
    const MorphOutcome spiked =
        Morph(bearer, modulation, spike, ResampleCurve(compression, frames.frames), settings);
    std::int64_t first = -1, last = -1;
    for (std::int32_t i = 0; i < bearer.GetSize(); ++i) {
        if (spiked.result->At(i) != fine.result->At(i)) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    EXPECT_GE(first, 300 * frames.hop);
    EXPECT_LT(last, 302 * frames.hop);
    EXPECT_GE(first, 0);
}

// Threads, and where the modulation's magnitudes go: by frequency, with
// a modulation at half the bearer's rate, the patch must read the same
// placement and rates as the whole morph.
class MorphUpdateTest : public ::testing::TestWithParam<std::tuple<int, SpectrumPlacement>> {
protected:
    MorphUpdateTest() {
        settings.bearerBlock = 32;
        settings.modulationBlock = 64;
        settings.threads = std::get<0>(GetParam());
        settings.placement = std::get<1>(GetParam());
        if (settings.placement == SpectrumPlacement::Frequency) {
            settings.modulationDelta = 2.0 * bearer.Delta();
        }
    }

    // More frames than a .mix file's curve has points.
    Block bearer = ChordSound(20000, 3);
    Block modulation = VoiceLikeSound(14000, true, 4);
    MorphSettings settings;
    MorphFrames frames{bearer.GetSize(), modulation.GetSize(), 32, 64};
};

TEST_P(MorphUpdateTest, PatchedResultEqualsAFreshMorphAfterEveryEdit) {
    Block balance = ConstantMix(3.0);
    Block compression = ConstantMix(3.0);
    MorphOutcome full = Morph(bearer, modulation, balance, compression, settings);
    ASSERT_EQ(full.status, MorphStatus::Completed);
    Block result = Copy(*full.result);
    PieceExtremes pieces(result);
    const std::int32_t f = frames.frames;
    ASSERT_GT(f, kMixSize);

    struct Step {
        Block balance;
        Block compression;
    };
    std::vector<Step> history;
    std::mt19937 random(7);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    const auto index = [&](std::int32_t n) {
        return std::uniform_int_distribution<std::int32_t>(0, n - 1)(random);
    };
    for (int step = 0; step < 24; ++step) {
        history.push_back({Copy(balance), Copy(compression)});
        Block& curve = step % 3 == 2 ? compression : balance;
        // The points the edit may change: the frames reading them are the
        // only ones that may be morphed again.
        std::int32_t lo = 0, hi = curve.GetSize() - 1;
        std::string what;
        switch (step % 8) {
        case 0: // one point per frame from now on, as the window's first stroke makes it
            balance = ResampleCurve(balance, f);
            compression = ResampleCurve(compression, f);
            lo = hi = -1;
            what = "made finer";
            break;
        case 1:
        case 4:
        case 6: {
            lo = index(curve.GetSize());
            hi = std::min(curve.GetSize() - 1, lo + index(40));
            if (step == 4) {
                lo = 0; // at the start
            } else if (step == 14) {
                hi = curve.GetSize() - 1; // at the end
            }
            DrawCurveLine(curve, lo, uniform(1, 5), hi, uniform(1, 5));
            what = "a stroke";
            break;
        }
        case 2:
            lo = index(curve.GetSize() / 2);
            hi = lo + index(curve.GetSize() / 2);
            SetCurveValue(curve, lo, hi, uniform(1, 5));
            what = "Set Value";
            break;
        case 3:
            lo = index(curve.GetSize() / 2);
            hi = lo + 30;
            SmoothCurve(curve, lo, hi, 3);
            what = "Smooth";
            break;
        case 5: { // undo of the edit before
            history.pop_back();
            const Step back = std::move(history.back());
            history.pop_back();
            history.push_back({Copy(balance), Copy(compression)});
            balance = Copy(back.balance);
            compression = Copy(back.compression);
            lo = 0;
            what = "undo";
            break;
        }
        case 7: // saved as a .mix file and loaded back
            balance = ResampleCurve(balance, kMixSize);
            compression = ResampleCurve(compression, kMixSize);
            lo = 0;
            what = "back to the .mix file's points";
            break;
        }
        SCOPED_TRACE(what + " at step " + std::to_string(step));
        const Step& before = history.back();
        const std::vector<FrameSpan> spans =
            ChangedFrames(frames, before.balance, before.compression, balance, compression);
        if (lo == -1) {
            EXPECT_TRUE(spans.empty()) << "a finer curve reads what the coarse one read";
        } else if (what != "undo" && what.find(".mix") == std::string::npos) {
            const FrameSpan touched = FramesReading(frames, curve.GetSize(), lo, hi);
            for (const FrameSpan& span : spans) {
                EXPECT_GE(span.first, touched.first);
                EXPECT_LE(span.last, touched.last);
            }
        }
        MorphPatch patch;
        ASSERT_EQ(MorphPatchFor(SampleView::Of(bearer), SampleView::Of(modulation), bearer.Delta(),
                                balance, compression, settings, spans, patch),
                  MorphStatus::Completed);
        ASSERT_EQ(patch.parts.size(), spans.size());
        ApplyPatch(patch, result, pieces);

        full = Morph(bearer, modulation, balance, compression, settings);
        ASSERT_TRUE(SameBits(result, *full.result));
        EXPECT_EQ(pieces.Whole().Peak(), full.extremes.Peak());
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndPlacements, MorphUpdateTest,
                         ::testing::Combine(::testing::Values(1, 8),
                                            ::testing::Values(SpectrumPlacement::Bins,
                                                              SpectrumPlacement::Frequency)));

TEST(MorphUpdateTest, SpansAtTheEdgesAndAStop) {
    const Block bearer = ChordSound(6000);
    const Block modulation = VoiceLikeSound(5000);
    MorphSettings settings;
    settings.bearerBlock = 32;
    settings.modulationBlock = 64;
    const MorphFrames frames(bearer.GetSize(), modulation.GetSize(), 32, 64);
    const std::int32_t f = frames.frames;
    Block balance = ResampleCurve(ConstantMix(2.0), f);
    Block compression = ResampleCurve(ConstantMix(3.0), f);
    Block result = Copy(*Morph(bearer, modulation, balance, compression, settings).result);
    PieceExtremes pieces(result);

    // The first and the last frame, far apart: two spans, each with the
    // samples the zero frames beside the morph leave alone.
    const Block before = Copy(balance);
    balance.At(0) = 5.0;
    balance.At(f - 1) = 1.0;
    const std::vector<FrameSpan> spans =
        ChangedFrames(frames, before, compression, balance, compression);
    ASSERT_EQ(spans, (std::vector<FrameSpan>{{0, 0}, {f - 1, f - 1}}));
    EXPECT_EQ(SamplesOf(frames, spans[1]).end, (std::int64_t{f} + 1) * frames.hop);

    // A stop leaves no patch.
    MorphPatch patch;
    int calls = 0;
    EXPECT_EQ(MorphPatchFor(SampleView::Of(bearer), SampleView::Of(modulation), bearer.Delta(),
                            balance, compression, settings, spans, patch,
                            [&](std::int32_t, std::int32_t) { return ++calls < 2; }),
              MorphStatus::Aborted);
    EXPECT_TRUE(patch.parts.empty());

    std::vector<std::int32_t> passes;
    ASSERT_EQ(MorphPatchFor(SampleView::Of(bearer), SampleView::Of(modulation), bearer.Delta(),
                            balance, compression, settings, spans, patch,
                            [&](std::int32_t pass, std::int32_t of) {
                                EXPECT_EQ(of, 2);
                                passes.push_back(pass);
                                return true;
                            }),
              MorphStatus::Completed);
    EXPECT_TRUE(std::is_sorted(passes.begin(), passes.end()));
    EXPECT_EQ(passes.back(), 2);
    ApplyPatch(patch, result, pieces);
    EXPECT_TRUE(
        SameBits(result, *Morph(bearer, modulation, balance, compression, settings).result));

    // Too short a modulation, as Morph refuses it.
    settings.modulationBlock = 8192;
    EXPECT_EQ(MorphPatchFor(SampleView::Of(bearer), SampleView::Of(modulation), bearer.Delta(),
                            balance, compression, settings, spans, patch),
              MorphStatus::ModulationEmpty);
}

TEST(PieceExtremesTest, TheWholeFollowsChangedPieces) {
    // Three pieces and a bit; the loudest value in the second.
    Block block(3 * static_cast<std::int32_t>(PieceExtremes::kPiece) + 100);
    for (std::int32_t i = 0; i < block.GetSize(); ++i) {
        block.At(i) = 0.25 * std::sin(i * 0.001);
    }
    block.At(100000) = -0.9;
    PieceExtremes pieces(block, 3);
    EXPECT_EQ(pieces.Pieces(), 4u);
    EXPECT_EQ(pieces.Whole().Peak(), 0.9);

    // The loudest value made quiet: the scale comes down to the next one.
    block.At(100000) = 0.0;
    pieces.Update(block, 100000, 100001);
    ValueExtremes all;
    all.Add(block.Data(), block.GetSize());
    EXPECT_EQ(pieces.Whole().Peak(), all.Peak());
    EXPECT_EQ(pieces.Whole().max, all.max);
    EXPECT_EQ(pieces.Whole().min, all.min);

    // A change across pieces, in the short last one too.
    std::fill(block.Data() + 65000, block.Data() + block.GetSize(), 0.5);
    pieces.Update(block, 65000, block.GetSize());
    EXPECT_EQ(pieces.Whole().max, 0.5);
    // A value that is not a number leaves no scale, as over the whole.
    block.At(block.GetSize() - 1) = std::nan("");
    pieces.Update(block, block.GetSize() - 1, block.GetSize());
    EXPECT_TRUE(std::isnan(pieces.Whole().Peak()));
}
