// The morph on sounds kept in their file's precision: a 16-bit or float
// sound read through a SampleView (mean applied where a frame is taken)
// gives the very result of the Block that holds the same sound with its
// mean removed, and the result's channels scale to samples with one factor.
#include "block/SampleView.h"
#include "block/ScaledSamples.h"
#include "morph/Morph.h"
#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A sound in 16-bit samples and in floats (24-bit values on the 16-bit
// scale), and the Block of each with its mean removed as the loader makes it.
struct Compact {
    std::vector<std::int16_t> shorts;
    std::vector<float> floats;
    double shortShift = 0.0, floatShift = 0.0;

    explicit Compact(const Block& sound, double offset) {
        std::int64_t sum = 0;
        double fsum = 0.0;
        for (std::int32_t i = 0; i < sound.GetSize(); ++i) {
            const double v = sound.Data()[i] + offset;
            shorts.push_back(static_cast<std::int16_t>(std::lround(v)));
            // A 24-bit value: a multiple of 1/256.
            floats.push_back(static_cast<float>(std::round(v * 256.0) / 256.0));
            sum += shorts.back();
            fsum += floats.back();
        }
        shortShift = -(static_cast<double>(sum) / static_cast<double>(shorts.size()));
        floatShift = -(fsum / static_cast<double>(floats.size()));
    }
    SampleView Shorts() const {
        return {SampleType::Int16, shorts.data(), static_cast<std::int32_t>(shorts.size()),
                shortShift};
    }
    SampleView Floats() const {
        return {SampleType::Float32, floats.data(), static_cast<std::int32_t>(floats.size()),
                floatShift};
    }
};

// The Block the window holds: each sample plus minus the mean.
template <typename T>
Block AsBlock(const std::vector<T>& samples, double shift) {
    Block b(static_cast<std::int32_t>(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        b.Data()[i] = static_cast<double>(samples[i]) + shift;
    }
    b.Delta() = 1.0 / 44100;
    return b;
}

bool SameBits(const Block& a, const Block& b) {
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.Data(), b.Data(),
                       sizeof(double) * static_cast<std::size_t>(a.GetSize())) == 0;
}

TEST(SampleViewMorphTest, CompactSoundsMorphAsTheirBlocks) {
    const Compact bearer(ChordSound(24000), 120.0);
    const Compact modulation(VoiceLikeSound(20000, true), -40.0);
    struct Case {
        std::int32_t n1, n2;
        int threads;
    } cases[] = {{512, 512, 1}, {64, 4096, 3}, {2048, 16, 0}};
    const Block balance = MixCurve([](double x) { return 1.0 + 4.0 * x; });
    const Block compression = ConstantMix(4.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2));
        MorphSettings settings{c.n1, c.n2, c.threads};
        for (const bool floats : {false, true}) {
            const SampleView b = floats ? bearer.Floats() : bearer.Shorts();
            const SampleView m = floats ? modulation.Floats() : modulation.Shorts();
            const Block bBlock = floats ? AsBlock(bearer.floats, bearer.floatShift)
                                        : AsBlock(bearer.shorts, bearer.shortShift);
            const Block mBlock = floats ? AsBlock(modulation.floats, modulation.floatShift)
                                        : AsBlock(modulation.shorts, modulation.shortShift);
            const MorphOutcome viaBlocks = Morph(bBlock, mBlock, balance, compression, settings);
            const MorphOutcome viaViews = Morph(b, m, 1.0 / 44100, balance, compression, settings);
            ASSERT_EQ(viaViews.status, MorphStatus::Completed);
            EXPECT_TRUE(SameBits(*viaViews.result, *viaBlocks.result)) << floats;
            EXPECT_EQ(viaViews.result->Delta(), 1.0 / 44100);
            EXPECT_EQ(AnalyzeModulation(m, c.n2, c.threads),
                      AnalyzeModulation(mBlock, c.n2, c.threads));
        }
    }
    // A view shorter than one modulation block is refused as a Block is.
    const SampleView tiny{SampleType::Int16, modulation.shorts.data(), 100, 0.0};
    EXPECT_EQ(Morph(bearer.Shorts(), tiny, 1.0, balance, compression, MorphSettings{}).status,
              MorphStatus::ModulationEmpty);
    EXPECT_EQ(AnalyzeModulation(tiny, 512), 0.0);
}

// The morph gathers its result's extremes as it adds the frames: the very
// ones of the whole result, its zeros after the last frame and a result
// without frames included, and a result that overflows is not finite.
TEST(SampleViewMorphTest, TheExtremesComeWithTheResult) {
    const Compact bearer(ChordSound(24000), 120.0);
    const Compact modulation(VoiceLikeSound(20000, true), -40.0);
    struct Case {
        std::int32_t length, n1, n2;
        int threads;
        double mix;
    } cases[] = {{24000, 512, 512, 1, 3.0}, {24000, 2048, 16, 3, 3.0}, {23999, 64, 4096, 4, 5.0},
                 {300, 512, 512, 2, 3.0},   {1024, 1024, 512, 1, 3.0}, {24000, 512, 512, 4, 1e300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + ", " + std::to_string(c.n1) + " / " +
                     std::to_string(c.n2) + " on " + std::to_string(c.threads));
        const SampleView b{SampleType::Int16, bearer.shorts.data(), c.length, bearer.shortShift};
        const MorphOutcome out = Morph(b, modulation.Shorts(), 1.0, ConstantMix(c.mix),
                                       ConstantMix(3.0), MorphSettings{c.n1, c.n2, c.threads});
        ASSERT_EQ(out.status, MorphStatus::Completed);
        const double peak = ResultPeak({out.result.get()});
        if (std::isnan(peak)) {
            EXPECT_FALSE(out.extremes.finite);
            EXPECT_TRUE(std::isnan(out.extremes.Peak()));
            continue;
        }
        const Extremes whole = out.result->FindExtremes();
        EXPECT_TRUE(out.extremes.any);
        EXPECT_TRUE(out.extremes.finite);
        EXPECT_EQ(out.extremes.max, whole.dMax);
        EXPECT_EQ(out.extremes.min, whole.dMin);
        EXPECT_EQ(out.extremes.Peak(), peak);
    }
    // A click in silence sounds only in the frames around it, and the
    // result's extremes are there: a click at every place of a stretch
    // puts them in each half of the frames on either side of chunk borders.
    std::vector<std::int16_t> silence(bearer.shorts.size(), 0);
    for (std::size_t at = 1000; at < 5000; at += 23) {
        SCOPED_TRACE("click at " + std::to_string(at));
        std::vector<std::int16_t> clicked = silence;
        clicked[at] = 30000;
        const SampleView b{SampleType::Int16, clicked.data(),
                           static_cast<std::int32_t>(clicked.size()), 0.0};
        const MorphOutcome out = Morph(b, modulation.Shorts(), 1.0, ConstantMix(3.0),
                                       ConstantMix(3.0), MorphSettings{64, 512, 4});
        const Extremes whole = out.result->FindExtremes();
        EXPECT_EQ(out.extremes.max, whole.dMax);
        EXPECT_EQ(out.extremes.min, whole.dMin);
    }
}

// The quick test of a modulation's level agrees with the level itself:
// constant blocks (each at its own value, or varying only in the partial
// block at the end) have none; one differing sample in any whole block is
// enough; the shift counts, as the level sees it.
TEST(ModulationVariesTest, AgreesWithTheLevel) {
    constexpr std::int32_t kN2 = 16;
    struct Case {
        const char* what;
        std::vector<std::int16_t> shorts; // 4 whole blocks and 5 samples more
        bool varies;
    };
    const auto steps = [] {
        std::vector<std::int16_t> v;
        for (int b = 0; b < 4; ++b) {
            v.insert(v.end(), kN2, static_cast<std::int16_t>(1000 * b - 1500));
        }
        v.insert(v.end(), 5, 0);
        return v;
    };
    std::vector<Case> cases = {{"silence", std::vector<std::int16_t>(4 * kN2 + 5, 0), false},
                               {"a constant in each block", steps(), false}};
    cases.push_back({"varying after the last whole block", steps(), false});
    cases.back().shorts[4 * kN2 + 2] = 7;
    cases.push_back({"one sample of the last whole block", steps(), true});
    cases.back().shorts[4 * kN2 - 1] = 501;
    cases.push_back({"the first sample", steps(), true});
    cases.back().shorts[0] = -32768;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<std::int32_t>(c.shorts.size());
        std::vector<float> floats(c.shorts.begin(), c.shorts.end());
        Block doubles(n);
        std::copy(c.shorts.begin(), c.shorts.end(), doubles.Data());
        const SampleView views[] = {{SampleType::Int16, c.shorts.data(), n, -12.375},
                                    {SampleType::Float32, floats.data(), n, 0.5},
                                    SampleView::Of(doubles)};
        for (const SampleView& v : views) {
            EXPECT_EQ(ModulationVaries(v, kN2), c.varies);
            EXPECT_EQ(AnalyzeModulation(v, kN2) != 0.0, c.varies);
        }
    }
    // Float values too close to tell apart once a large shift is added:
    // constant to the level, and so to the quick test.
    const std::vector<float> close = {1e-15f, 2e-15f, 1e-15f, 2e-15f};
    const SampleView shifted{SampleType::Float32, close.data(), 4, 1000.0};
    EXPECT_EQ(AnalyzeModulation(shifted, 4), 0.0);
    EXPECT_FALSE(ModulationVaries(shifted, 4));
    EXPECT_TRUE(ModulationVaries({SampleType::Float32, close.data(), 4, 0.0}, 4));
}

Block MakeBlock(std::vector<double> v) {
    Block b(static_cast<std::int32_t>(v.size()));
    std::copy(v.begin(), v.end(), b.Data());
    return b;
}

TEST(ResultSamplesTest, ChannelsShareOneScale) {
    // Left peaks at 0.5, right at -1.0: the right channel sets the scale.
    const Block left = MakeBlock({0.5, 0.25, -0.125});
    const Block right = MakeBlock({-1.0, 0.3, 1.0});
    const std::vector<const Block*> both = {&left, &right};
    const double peak = ResultPeak(both);
    ASSERT_EQ(peak, 1.0);

    std::int16_t s16[6];
    ScaleResult16(both, peak, 0, 3, s16);
    EXPECT_EQ(std::vector<std::int16_t>(s16, s16 + 6),
              (std::vector<std::int16_t>{16384, -32768, 8192, 9830, -4096, 32767}));
    std::int32_t s24[6];
    ScaleResult24(both, peak, 0, 3, s24);
    EXPECT_EQ(std::vector<std::int32_t>(s24, s24 + 6),
              (std::vector<std::int32_t>{4194304, -8388608, 2097152, 2516582, -1048576, 8388607}));
    float f[6];
    ScaleResultFloat(both, peak, 0, 3, f);
    EXPECT_EQ(std::vector<float>(f, f + 6),
              (std::vector<float>{0.5f, -1.0f, 0.25f, 0.3f, -0.125f, 1.0f}));

    // A piece from the middle, mono: the samples BlockToSamples makes.
    const Block mono = ChordSound(5000);
    const double monoPeak = ResultPeak({&mono});
    std::vector<std::int16_t> piece(1000);
    ScaleResult16({&mono}, monoPeak, 2500, 1000, piece.data());
    const std::vector<std::int16_t> whole = *BlockToSamples(mono);
    EXPECT_EQ(piece, std::vector<std::int16_t>(whole.begin() + 2500, whole.begin() + 3500));
    EXPECT_EQ(ResultPeak({&mono, &left}), monoPeak);
    // In parts over threads: the same extremes.
    for (const int threads : {2, 5, 0}) {
        EXPECT_EQ(ResultPeak({&mono}, threads), monoPeak);
        EXPECT_EQ(ResultPeak(both, threads), 1.0);
    }
    const Block silent(10);
    EXPECT_EQ(ResultPeak({&silent, &silent}), 0.0);
}

} // namespace
