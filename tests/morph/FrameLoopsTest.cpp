// The frame loops on every instruction set this processor has give the bits
// of the plain loops they stand for (the sums in SpectrumLoops' order), and
// the morph gives the same bits on the baseline path as on the fastest one.
#include "morph/FrameLoops.h"

#include "block/SampleView.h"
#include "block/ScaledSamples.h"
#include "morph/Morph.h"
#include "morph/SpectrumLoops.h"
#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Values of every sign and size, with exact zeros of both signs.
std::vector<double> Values(std::size_t n, std::uint32_t seed) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 1000.0;
        if (i % 13 == 5) {
            v[i] = i % 2 != 0 ? 0.0 : -0.0;
        }
    }
    return v;
}

struct Path {
    const char* name;
    LoopPath path;
};
const Path kPaths[] = {
    {"baseline", LoopPath::Baseline}, {"AVX2", LoopPath::Avx2}, {"AVX-512", LoopPath::Avx512}};

// Lengths around the vectors' and the sums' widths, and a frame's.
const std::int32_t kLengths[] = {1, 2, 7, 8, 16, 33, 512, 4099};

TEST(FrameLoopsTest, EveryPathGivesTheBitsOfThePlainLoops) {
    for (const Path& p : kPaths) {
        const FrameLoops* loops = FrameLoopsOn(p.path);
        if (loops == nullptr) {
            continue; // not on this processor
        }
        for (const std::int32_t n : kLengths) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(n) + " values");
            const std::vector<double> x = Values(static_cast<std::size_t>(n), 7);
            std::vector<std::int16_t> shorts(x.size());
            std::vector<float> floats(x.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
                shorts[i] = static_cast<std::int16_t>(x[i] * 30.0);
                floats[i] = static_cast<float>(x[i]);
            }
            const SampleView views[] = {{SampleType::Int16, shorts.data(), n, -3.25},
                                        {SampleType::Float32, floats.data(), n, 0.125},
                                        {SampleType::Double, x.data(), n, 0.0},
                                        {SampleType::Double, x.data(), n, 17.5}};
            for (const SampleView& view : views) {
                // The values as SampleView::Take gives them, or in place.
                std::vector<double> plain(x.size());
                if (view.InPlace()) {
                    plain = x;
                } else {
                    view.Take(0, n, plain.data());
                }
                std::vector<double> taken(x.size());
                EXPECT_EQ(loops->take(view, 0, n, taken.data()), IsConstant(plain.data(), n));
                EXPECT_TRUE(SameBits(taken, plain));
                double sum = 0.0;
                const bool varies = loops->sumIfVaries(plain.data(), n, sum);
                EXPECT_EQ(varies, !IsConstant(plain.data(), n));
                if (varies) {
                    EXPECT_TRUE(SameBits(sum, Sum(plain.data(), n)));
                }
            }
            EXPECT_FALSE(loops->isConstant(x.data(), n) && n > 1);
            // A constant run is constant, also of -0.0 beside 0.0; NaN never is.
            std::vector<double> flat(x.size(), 4.5);
            EXPECT_TRUE(loops->isConstant(flat.data(), n));
            std::vector<double> zeros(x.size(), 0.0);
            zeros.back() = -0.0;
            EXPECT_TRUE(loops->isConstant(zeros.data(), n));
            flat.back() = std::numeric_limits<double>::quiet_NaN();
            EXPECT_EQ(loops->isConstant(flat.data(), n), n == 1);

            // A packed spectrum of 2h points; its magnitudes, zeros among them.
            const std::int32_t h = n;
            std::vector<double> spectrum = Values(2 * x.size(), 11);
            spectrum[0] = spectrum[static_cast<std::size_t>(h)] = 0.0;
            std::vector<double> mag(x.size()), plainMag(x.size());
            EXPECT_TRUE(SameBits(loops->magnitudes(spectrum.data(), h, mag.data()),
                                 Magnitudes(spectrum.data(), h, plainMag.data())));
            EXPECT_TRUE(SameBits(mag, plainMag));

            const Contrast contrast(2.5, -0.75), shape(1.25, 2.0);
            const std::vector<double> placed = Values(x.size(), 13);
            const std::vector<double> modMag = Values(x.size(), 17);
            const std::int32_t keep = (h + 1) / 2;
            std::vector<double> reshaped = spectrum, shaped = spectrum;
            std::vector<double> plainReshaped = spectrum, plainShaped = spectrum;
            loops->reshape(reshaped.data(), h, mag.data(), placed.data(), contrast);
            loops->reshapeShaped(shaped.data(), h, mag.data(), modMag.data(), keep, shape,
                                 contrast);
            for (std::int32_t j = 0; j < h; ++j) {
                const auto bin = [&](std::vector<double>& s, double p) {
                    const double a = mag[static_cast<std::size_t>(j)];
                    const double newMag = contrast(a) * p;
                    const double f = a == 0.0 ? 0.0 : newMag / a;
                    s[static_cast<std::size_t>(j)] =
                        a == 0.0 ? newMag : s[static_cast<std::size_t>(j)] * f;
                    s[static_cast<std::size_t>(h + j)] *= f;
                };
                bin(plainReshaped, placed[static_cast<std::size_t>(j)]);
                bin(plainShaped, shape(j < keep ? modMag[static_cast<std::size_t>(j)] : 0.0));
            }
            EXPECT_TRUE(SameBits(reshaped, plainReshaped));
            EXPECT_TRUE(SameBits(shaped, plainShaped));

            // The window, and the overlap-add with its extremes.
            const std::vector<double> w = Values(x.size(), 19), prev = Values(x.size(), 23);
            std::vector<double> windowed(x.size()), plainWindowed(x.size());
            std::vector<double> sums(x.size()), plainSums(x.size());
            LaneExtremes lanes;
            loops->window(x.data(), w.data(), 0.3, n, windowed.data());
            loops->windowAdd(x.data(), w.data(), 0.3, prev.data(), n, sums.data(), lanes);
            for (std::size_t i = 0; i < x.size(); ++i) {
                plainWindowed[i] = x[i] * w[i] * 0.3;
                plainSums[i] = x[i] * w[i] * 0.3 + prev[i];
            }
            EXPECT_TRUE(SameBits(windowed, plainWindowed));
            EXPECT_TRUE(SameBits(sums, plainSums));
            ValueExtremes plainExtremes;
            plainExtremes.Add(plainSums.data(), n);
            const ValueExtremes got = lanes.ToValues();
            EXPECT_EQ(got.max, plainExtremes.max);
            EXPECT_EQ(got.min, plainExtremes.min);
            EXPECT_TRUE(got.any && got.finite);
            // An infinite sum is found, wherever it lies.
            std::vector<double> huge = prev;
            huge[static_cast<std::size_t>(n / 2)] = std::numeric_limits<double>::infinity();
            loops->windowAdd(x.data(), w.data(), 0.3, huge.data(), n, sums.data(), lanes);
            EXPECT_FALSE(lanes.ToValues().finite);
        }
    }
}

TEST(FrameLoopsTest, MorphGivesTheSameBitsOnEveryPath) {
    // Every relation of the block sizes, with digital silence in both
    // sounds (silent frames and stretches), on every kind of view.
    Block bearer = ChordSound(40000);
    Block modulation = VoiceLikeSound(30000, true);
    for (std::int32_t i = 10000; i < 14000; ++i) {
        bearer.Data()[i] = 5.0;
        modulation.Data()[i] = -2.0;
    }
    std::vector<std::int16_t> shorts(static_cast<std::size_t>(bearer.GetSize()));
    std::vector<float> floats(static_cast<std::size_t>(modulation.GetSize()));
    for (std::size_t i = 0; i < shorts.size(); ++i) {
        shorts[i] = static_cast<std::int16_t>(std::lround(bearer.Data()[i]));
    }
    for (std::size_t i = 0; i < floats.size(); ++i) {
        floats[i] = static_cast<float>(modulation.Data()[i]);
    }
    const SampleView bearers[] = {SampleView::Of(bearer),
                                  {SampleType::Int16, shorts.data(), bearer.GetSize(), 0.75}};
    const SampleView modulations[] = {
        SampleView::Of(modulation),
        {SampleType::Float32, floats.data(), modulation.GetSize(), -1.5}};
    // Mix values over their whole range: gamma passes 0, 1 and 2.
    const Block up = MixCurve([](double x) { return 1.0 + 4.0 * x; });
    const Block down = MixCurve([](double x) { return 5.0 - 4.0 * x; });
    // The placement by frequency too, also across rates (rateRatio: the
    // bearer's over the modulation's).
    struct Case {
        std::int32_t n1, n2;
        SpectrumPlacement placement = SpectrumPlacement::Bins;
        double rateRatio = 1.0;
    } cases[] = {{16, 16},
                 {512, 512},
                 {512, 64},
                 {64, 4096},
                 {4096, 512},
                 {1024, 512},
                 {256, 1024, SpectrumPlacement::Frequency},
                 {1024, 256, SpectrumPlacement::Frequency},
                 {64, 4096, SpectrumPlacement::Frequency},
                 {512, 512, SpectrumPlacement::Frequency, 2.0}};
    for (const Case& c : cases) {
        for (const SampleView& b : bearers) {
            for (const SampleView& m : modulations) {
                SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2) + ", views " +
                             std::to_string(static_cast<int>(b.type)) + " " +
                             std::to_string(static_cast<int>(m.type)));
                MorphSettings fastest{c.n1, c.n2, 3};
                fastest.placement = c.placement;
                fastest.modulationDelta = c.rateRatio;
                MorphSettings baseline = fastest;
                baseline.path = FFTPath::Baseline;
                const MorphOutcome f = Morph(b, m, 1.0, up, down, fastest);
                const MorphOutcome s = Morph(b, m, 1.0, up, down, baseline);
                ASSERT_EQ(f.status, MorphStatus::Completed);
                ASSERT_EQ(s.status, MorphStatus::Completed);
                ASSERT_EQ(f.result->GetSize(), s.result->GetSize());
                EXPECT_EQ(
                    std::memcmp(f.result->Data(), s.result->Data(),
                                sizeof(double) * static_cast<std::size_t>(f.result->GetSize())),
                    0);
                EXPECT_EQ(f.extremes.max, s.extremes.max);
                EXPECT_EQ(f.extremes.min, s.extremes.min);
            }
        }
    }
}

} // namespace
