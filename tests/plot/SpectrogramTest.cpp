// The spectrogram grid: where tones, clicks and silence land in it, its
// dB scale, its time mapping for short and long sounds, cancellation and
// the coloured pixels.
#include "plot/Spectrogram.h"
#include "plot/ColorMap.h"
#include "tests/plot/SoundMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::int32_t BrightestRow(const SpectrogramGrid& g, std::int32_t c) {
    std::int32_t best = 0;
    for (std::int32_t r = 1; r < g.iHeight; ++r) {
        if (g.At(c, r) > g.At(c, best)) {
            best = r;
        }
    }
    return best;
}

float ColumnPeak(const SpectrogramGrid& g, std::int32_t c) {
    float peak = g.At(c, 0);
    for (std::int32_t r = 1; r < g.iHeight; ++r) {
        peak = std::max(peak, g.At(c, r));
    }
    return peak;
}

// Lowest and highest frequency held by row r (counted from the top).
double RowLowHz(const SpectrogramGrid& g, std::int32_t r) {
    return (g.iHeight - 1 - r) * g.dNyquist / g.iHeight;
}
double RowHighHz(const SpectrogramGrid& g, std::int32_t r) {
    return (g.iHeight - r) * g.dNyquist / g.iHeight;
}

// Columns whose time lies at least n samples inside the sound: frames there
// see neither end, where the sound starts or stops with a click.
std::int32_t EdgeColumns(std::int32_t n, std::int32_t iSamples, std::int32_t iWidth) {
    return static_cast<std::int32_t>(
               std::ceil(static_cast<double>(n) * iWidth / static_cast<double>(iSamples))) +
           1;
}

SpectrogramGrid Compute(const Block& b, std::int32_t n, std::int32_t w, std::int32_t h) {
    std::optional<SpectrogramGrid> g = ComputeSpectrogram(b, n, w, h);
    EXPECT_TRUE(g.has_value());
    EXPECT_EQ(g->iWidth, w);
    EXPECT_EQ(g->iHeight, h);
    EXPECT_EQ(g->vDb.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    return std::move(*g);
}

struct SineCase {
    const char* name;
    double rate;
    double hz;
    std::int32_t samples;
    std::int32_t n;
    std::int32_t width;
    std::int32_t height;
    double guardBins; // rows farther than this from the tone must be dark
};

// Covers both column modes (several frames per column, or interpolation
// between frames) and both row modes (bins merged, or interpolated).
const SineCase kSines[] = {
    {"bin-centred, bins merged, columns interpolated", 8000, 1000, 16000, 512, 200, 100, 3},
    {"between bins, several frames per column", 44100, 1234, 441000, 2048, 300, 200, 20},
    {"fewer bins than rows", 8000, 1500, 8000, 16, 60, 64, 2.5},
    {"high tone, wide picture", 44100, 15000, 44100, 4096, 800, 300, 20},
};

TEST(Spectrogram, SineIsOneBrightBandAtItsRowAndDarkElsewhere) {
    for (const SineCase& sc : kSines) {
        SCOPED_TRACE(sc.name);
        const Block sound =
            MakeSound(sc.rate, sc.samples, [&](double t) { return Sine(sc.hz, t, 0.5); });
        const SpectrogramGrid g = Compute(sound, sc.n, sc.width, sc.height);
        EXPECT_DOUBLE_EQ(g.dNyquist, sc.rate / 2);
        const std::int32_t row = FrequencyRow(sc.hz, g.dNyquist, g.iHeight);
        const double guardHz = sc.guardBins * sc.rate / sc.n;
        const std::int32_t edge = EdgeColumns(sc.n, sc.samples, sc.width);
        for (std::int32_t c = edge; c < sc.width - edge; ++c) {
            SCOPED_TRACE(c);
            EXPECT_NEAR(BrightestRow(g, c), row, 1);
            EXPECT_GE(g.At(c, row), -1.5);
            for (std::int32_t r = 0; r < g.iHeight; ++r) {
                if (RowHighHz(g, r) < sc.hz - guardHz || RowLowHz(g, r) > sc.hz + guardHz) {
                    ASSERT_LE(g.At(c, r), g.dFloorDb + 10) << "row " << r;
                }
            }
        }
    }
}

TEST(Spectrogram, SinePixelsAreBrightOnItsRowAndDarkElsewhere) {
    const Block sound = MakeSound(8000, 16000, [](double t) { return Sine(1000, t); });
    const SpectrogramGrid g = Compute(sound, 512, 200, 100);
    const std::vector<std::uint32_t> pixels = SpectrogramPixels(g);
    ASSERT_EQ(pixels.size(), g.vDb.size());
    const ColorTable table = MakeColorTable();
    const std::int32_t row = FrequencyRow(1000, 4000, 100);
    for (std::int32_t c = 10; c < 190; ++c) {
        EXPECT_GT(OkLabLightness(pixels[row * 200 + c]), 0.9) << c;
        for (std::int32_t r : {0, 20, row - 5, row + 5, 99}) {
            EXPECT_EQ(pixels[r * 200 + c], table[0]) << c << ", " << r;
        }
    }
}

TEST(Spectrogram, TwoSinesGiveTwoBandsAtTheirRelativeLevels) {
    // 500 Hz at full level and 2500 Hz 20 dB lower, both on bin centres.
    const Block sound =
        MakeSound(8000, 16000, [](double t) { return Sine(500, t) + Sine(2500, t, 0.1); });
    const SpectrogramGrid g = Compute(sound, 256, 50, 128);
    const std::int32_t low = FrequencyRow(500, 4000, 128);
    const std::int32_t high = FrequencyRow(2500, 4000, 128);
    for (std::int32_t c = 5; c < 45; ++c) {
        EXPECT_NEAR(g.At(c, low), 0.0, 0.1);
        EXPECT_NEAR(g.At(c, high), -20.0, 0.1);
        for (std::int32_t r = 0; r < 128; ++r) {
            const double lo = RowLowHz(g, r), hi = RowHighHz(g, r);
            const bool nearTone = (hi > 400 && lo < 600) || (hi > 2400 && lo < 2600);
            if (!nearTone) {
                ASSERT_EQ(g.At(c, r), g.dFloorDb) << c << ", " << r;
            }
        }
    }
}

// With 8 bins to a row, a tone on a row's first bin and one in the middle
// of another row both show at full level.
TEST(Spectrogram, RowsTakeTheLoudestOfTheirBins) {
    const double first = 64 * 8000.0 / 1024, middle = 260 * 8000.0 / 1024;
    const Block sound =
        MakeSound(8000, 16000, [&](double t) { return Sine(first, t) + Sine(middle, t); });
    const SpectrogramGrid g = Compute(sound, 1024, 40, 64);
    for (std::int32_t c = 4; c < 36; ++c) {
        EXPECT_NEAR(g.At(c, FrequencyRow(first, 4000, 64)), 0.0, 0.1) << c;
        EXPECT_NEAR(g.At(c, FrequencyRow(middle, 4000, 64)), 0.0, 0.1) << c;
    }
}

// A burst of one frame's length in a column of some sixty frames keeps its
// level against a steady tone 20 dB below it, as it does when every column
// has a frame of its own: columns take the loudest of their frames.
TEST(Spectrogram, ShortBurstKeepsItsLevelInWideColumns) {
    const std::int32_t samples = 80000, from = 40000, length = 256;
    const Block sound = MakeSound(8000, samples, [&](double t) {
        const double i = t * 8000;
        const bool burst = i >= from && i < from + length;
        return Sine(3000, t, 0.1) +
               (burst ? Sine(1000, t) * std::sin(std::numbers::pi * (i - from) / length) : 0.0);
    });
    const std::int32_t burstRow = FrequencyRow(1000, 4000, 32);
    const std::int32_t toneRow = FrequencyRow(3000, 4000, 32);
    double widest = 0.0;
    for (std::int32_t width : {10, 1000}) {
        SCOPED_TRACE(width);
        const SpectrogramGrid g = Compute(sound, 256, width, 32);
        const auto c =
            static_cast<std::int32_t>((from + length / 2) * std::int64_t{width} / samples);
        const double difference = g.At(c, burstRow) - g.At(c, toneRow);
        EXPECT_GT(difference, 10.0);
        if (width == 10) {
            widest = difference;
        } else {
            EXPECT_NEAR(difference, widest, 1.0);
        }
    }
}

// DC belongs to the bottom row and the Nyquist term to the top; the packed
// layout keeps them in one complex pair, which must not mix them.
TEST(Spectrogram, DcAtTheBottomAndNyquistAtTheTop) {
    struct Case {
        const char* name;
        double (*sample)(std::int32_t);
        std::int32_t brightRow;
        std::int32_t darkRow;
    };
    const Case cases[] = {
        {"DC", [](std::int32_t) { return 1.0; }, 31, 0},
        {"Nyquist", [](std::int32_t i) { return i % 2 ? -1.0 : 1.0; }, 0, 31},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Block sound(8000);
        sound.Delta() = 1.0 / 8000;
        for (std::int32_t i = 0; i < sound.GetSize(); ++i) {
            sound.At(i) = cs.sample(i);
        }
        const SpectrogramGrid g = Compute(sound, 64, 40, 32);
        for (std::int32_t c = 2; c < 38; ++c) {
            EXPECT_NEAR(g.At(c, cs.brightRow), 0.0, 0.1) << c;
            EXPECT_EQ(g.At(c, cs.darkRow), g.dFloorDb) << c;
        }
    }
}

TEST(Spectrogram, SilenceIsTheFloorEverywhere) {
    struct Case {
        std::int32_t samples;
        std::int32_t width;
        double floor;
    };
    // Several frames per column, interpolated columns, a sound shorter than
    // a frame, no sound at all; another floor.
    const Case cases[] = {
        {5000, 10, -90}, {5000, 1000, -90}, {100, 30, -90}, {0, 30, -90}, {5000, 10, -60}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.samples << " samples, width " << cs.width);
        const Block sound = MakeSound(8000, cs.samples, [](double) { return 0.0; });
        const std::optional<SpectrogramGrid> g =
            ComputeSpectrogram(sound, 512, cs.width, 20, nullptr, cs.floor);
        ASSERT_TRUE(g.has_value());
        ASSERT_EQ(g->vDb.size(), static_cast<std::size_t>(cs.width) * 20);
        EXPECT_EQ(g->dFloorDb, cs.floor);
        for (float v : g->vDb) {
            ASSERT_EQ(v, cs.floor);
        }
    }
}

TEST(Spectrogram, ValuesStayBetweenFloorAndZero) {
    // Noise, a click and a tone: every cell in range, the loudest at 0 dB.
    std::uint32_t seed = 1;
    Block sound = MakeSound(8000, 20000, [&](double t) {
        seed = seed * 1664525u + 1013904223u;
        return Sine(700, t) + 1e-3 * (static_cast<double>(seed >> 8) / (1 << 24) - 0.5);
    });
    sound.At(12345) += 50.0;
    const SpectrogramGrid g = Compute(sound, 1024, 123, 77);
    float loudest = g.dFloorDb;
    for (float v : g.vDb) {
        ASSERT_GE(v, g.dFloorDb);
        ASSERT_LE(v, 0.0f);
        loudest = std::max(loudest, v);
    }
    EXPECT_EQ(loudest, 0.0f);
}

TEST(Spectrogram, ToneChangeShowsInTheRightColumns) {
    const std::int32_t samples = 16000;
    const Block sound =
        MakeSound(8000, samples, [](double t) { return t < 1.0 ? Sine(1000, t) : Sine(3000, t); });
    const std::int32_t first = FrequencyRow(1000, 4000, 64);
    const std::int32_t second = FrequencyRow(3000, 4000, 64);
    // 160 samples per column (several frames each) and 40 (interpolated).
    for (std::int32_t width : {100, 400}) {
        SCOPED_TRACE(width);
        const SpectrogramGrid g = Compute(sound, 256, width, 64);
        const std::int32_t margin = EdgeColumns(256, samples, width);
        for (std::int32_t c = margin; c < width / 2 - margin; ++c) {
            EXPECT_GE(g.At(c, first), -3.0) << c;
            EXPECT_EQ(g.At(c, second), g.dFloorDb) << c;
        }
        for (std::int32_t c = width / 2 + margin; c < width - margin; ++c) {
            EXPECT_EQ(g.At(c, first), g.dFloorDb) << c;
            EXPECT_GE(g.At(c, second), -3.0) << c;
        }
    }
}

TEST(Spectrogram, ChirpFollowsItsFrequencyAcrossColumns) {
    // 200 Hz rising to 3800 Hz in 2 s.
    const Block sound = MakeSound(8000, 16000, [](double t) {
        return std::sin(2.0 * std::numbers::pi * (200.0 * t + 900.0 * t * t));
    });
    const SpectrogramGrid g = Compute(sound, 256, 200, 200);
    for (std::int32_t c = 5; c < 195; ++c) {
        const double t = (c + 0.5) * 2.0 / 200;
        EXPECT_NEAR(BrightestRow(g, c), FrequencyRow(200.0 + 1800.0 * t, 4000, 200), 3) << c;
    }
}

TEST(Spectrogram, SoundShorterThanABlockFillsEveryColumnAlike) {
    const Block sound = MakeSound(8000, 100, [](double t) { return Sine(1000, t); });
    const SpectrogramGrid g = Compute(sound, 512, 37, 20);
    EXPECT_DOUBLE_EQ(g.dSeconds, 100.0 / 8000);
    EXPECT_NEAR(BrightestRow(g, 0), FrequencyRow(1000, 4000, 20), 1);
    for (std::int32_t c = 1; c < 37; ++c) {
        for (std::int32_t r = 0; r < 20; ++r) {
            ASSERT_EQ(g.At(c, r), g.At(0, r)) << c << ", " << r;
        }
    }
}

// The frame sits in the middle of a short sound, so its start and its end
// weigh alike: the sound played backwards has the same spectrogram.
TEST(Spectrogram, ShortSoundIsWeightedEvenlyFromStartToEnd) {
    const std::int32_t samples = 251;
    Block forward = MakeSound(8000, samples, [](double t) { return Sine(900, t) * (1 - 30 * t); });
    forward.At(3) += 2.0;
    Block backward(samples);
    backward.Delta() = forward.Delta();
    for (std::int32_t i = 0; i < samples; ++i) {
        backward.At(i) = forward.At(samples - 1 - i);
    }
    const SpectrogramGrid a = Compute(forward, 512, 5, 64);
    const SpectrogramGrid b = Compute(backward, 512, 5, 64);
    for (std::size_t i = 0; i < a.vDb.size(); ++i) {
        ASSERT_NEAR(a.vDb[i], b.vDb[i], 1e-3) << i;
    }
}

// A click in silence lights the columns around its time and no others,
// whether columns hold several frames or fall between frames.
TEST(Spectrogram, ClickLandsInTheColumnOfItsTime) {
    const std::int32_t samples = 8000, n = 256, at = 6000;
    Block sound = MakeSound(8000, samples, [](double) { return 0.0; });
    sound.At(at) = 1.0;
    for (std::int32_t width : {50, 400, 1000}) {
        SCOPED_TRACE(width);
        const SpectrogramGrid g = Compute(sound, n, width, 16);
        const double perColumn = static_cast<double>(samples) / width;
        std::int32_t loudest = 0;
        for (std::int32_t c = 0; c < width; ++c) {
            if (ColumnPeak(g, c) > ColumnPeak(g, loudest)) {
                loudest = c;
            }
            const double from = c * perColumn, to = (c + 1) * perColumn;
            if (to < at - n || from > at + n) {
                EXPECT_EQ(ColumnPeak(g, c), g.dFloorDb) << c;
            }
        }
        const double tolerance = std::ceil(n / 4 / perColumn) + 1;
        EXPECT_NEAR(loudest, at / perColumn, tolerance);
    }
}

TEST(Spectrogram, CancelReturnsNothing) {
    const Block sound = MakeSound(8000, 8000, [](double t) { return Sine(440, t); });
    std::atomic<bool> cancel{true};
    for (std::int32_t width : {10, 1000}) {
        EXPECT_FALSE(ComputeSpectrogram(sound, 256, width, 50, &cancel).has_value()) << width;
    }
    cancel = false;
    const std::optional<SpectrogramGrid> g = ComputeSpectrogram(sound, 256, 10, 50, &cancel);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->vDb.size(), 500u);
}

// Each thread has its own FFT tables; spectrograms at different block sizes
// on several threads at once match those computed one after another.
TEST(Spectrogram, ConcurrentCallsMatchSequentialOnes) {
    const Block sound =
        MakeSound(44100, 44100, [](double t) { return Sine(300, t) + Sine(4000, t, 0.3); });
    const std::int32_t sizes[] = {64, 512, 4096, 32768};
    std::vector<SpectrogramGrid> alone;
    for (std::int32_t n : sizes) {
        alone.push_back(Compute(sound, n, 300, 100));
    }
    std::vector<std::optional<SpectrogramGrid>> together(std::size(sizes));
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            threads.emplace_back(
                [&, i] { together[i] = ComputeSpectrogram(sound, sizes[i], 300, 100); });
        }
    }
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        ASSERT_TRUE(together[i].has_value());
        EXPECT_EQ(together[i]->vDb, alone[i].vDb) << sizes[i];
    }
}

// The columns that read a change of samples, computed again into the
// levels kept, give the grid of the changed sound value for value: wide
// and narrow columns, merged and interpolated rows, changes at both ends,
// across column edges, louder than the rest and silencing the loudest.
// 8000 samples at block size 256: frame k is centred on 31 + 128 k and
// reads the 256 samples around it; 10 columns hold 800 samples each, 400
// columns 20 each.
TEST(Spectrogram, ColumnsReadingAChangeComputedAgainGiveTheChangedGrid) {
    struct Case {
        const char* name;
        std::int32_t width;
        SampleRange changed;
        ColumnRange reading;
        double value; // what the changed samples become
    };
    const Case cases[] = {
        {"wide, one sample read by frames of two columns", 10, {1600, 1601}, {1, 3}, 0.5},
        {"wide, one sample inside a column", 10, {1200, 1201}, {1, 2}, -0.7},
        {"wide, one sample at the end of a window", 10, {1680, 1681}, {1, 3}, 5.0},
        {"wide, the first sample", 10, {0, 1}, {0, 1}, 0.9},
        {"wide, the last sample", 10, {7999, 8000}, {9, 10}, 0.9},
        {"wide, louder than the rest", 10, {3000, 5000}, {3, 7}, 40.0},
        {"wide, the loudest part silenced", 10, {5200, 6800}, {6, 9}, 0.0},
        {"narrow, one sample", 400, {1600, 1601}, {72, 91}, 0.5},
        {"narrow, one sample at the end of a window", 400, {1680, 1681}, {72, 91}, 5.0},
        {"narrow, the first sample", 400, {0, 1}, {0, 8}, 0.9},
        {"narrow, the last sample", 400, {7999, 8000}, {392, 400}, 0.9},
        {"narrow, the loudest part silenced", 400, {5200, 6800}, {251, 347}, 0.0},
        {"nothing", 10, {4000, 4000}, {}, 1.0},
        {"beyond the end", 400, {8000, 9000}, {}, 1.0},
    };
    const std::int32_t samples = 8000, n = 256;
    // Noise under a tone, and the loudest burst at 6000.
    std::uint32_t seed = 7;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
    };
    const Block sound = MakeSound(8000, samples, [&](double t) {
        return 0.1 * noise() + Sine(700, t, 0.3) + (std::fabs(t - 0.75) < 0.05 ? 2.0 : 0.0);
    });
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(SpectrogramColumnsReading(samples, n, cs.width, cs.changed), cs.reading);
        Block changed = sound;
        for (std::int64_t i = cs.changed.first; i < std::min<std::int64_t>(cs.changed.end, samples);
             ++i) {
            changed.At(static_cast<std::int32_t>(i)) = cs.value * (i % 2 ? 1.0 : -1.0);
        }
        // Rows of merged bins, and more rows than bins.
        for (const std::int32_t height : {40, 300}) {
            SCOPED_TRACE(height);
            std::optional<SpectrogramLevels> kept =
                SpectrogramColumns(sound, {0, samples}, n, cs.width, height, {0, cs.width});
            const std::optional<SpectrogramLevels> part =
                SpectrogramColumns(changed, {0, samples}, n, cs.width, height, cs.reading);
            ASSERT_TRUE(kept && part);
            for (std::int32_t c = cs.reading.first; c < cs.reading.end; ++c) {
                std::copy_n(part->Column(c), height, kept->Column(c));
                kept->vPeak[static_cast<std::size_t>(c)] =
                    part->vPeak[static_cast<std::size_t>(c - cs.reading.first)];
            }
            const std::optional<SpectrogramLevels> fresh =
                SpectrogramColumns(changed, {0, samples}, n, cs.width, height, {0, cs.width});
            EXPECT_EQ(kept->vLevels, fresh->vLevels);
            EXPECT_EQ(kept->vPeak, fresh->vPeak);
            EXPECT_EQ(RelativeSpectrogram(*kept, -80.0, 4000, 1.0).vDb,
                      ComputeSpectrogram(changed, n, cs.width, height, nullptr, -80.0)->vDb);
        }
    }
}

// A part of a sound is read in place as if it were the whole sound.
TEST(Spectrogram, PartIsPicturedAsTheSoundOfItsSamples) {
    const Block sound = MakeSound(8000, 8000, [](double t) { return Sine(500 + 2000 * t, t); });
    Block part(3001);
    part.CopyRange(sound, 2500, 5500, 0);
    part.Delta() = sound.Delta();
    for (const std::int32_t width : {7, 100}) {
        const std::optional<SpectrogramLevels> inPlace =
            SpectrogramColumns(sound, {2500, 5501}, 128, width, 30, {0, width});
        const std::optional<SpectrogramLevels> copied =
            SpectrogramColumns(part, {0, 3001}, 128, width, 30, {0, width});
        ASSERT_TRUE(inPlace && copied);
        EXPECT_EQ(inPlace->vLevels, copied->vLevels) << width;
        EXPECT_EQ(inPlace->vPeak, copied->vPeak) << width;
    }
}

TEST(Spectrogram, DecibelsToUnitIsLinearAndClamped) {
    struct Case {
        double db, floor, unit;
    };
    const Case cases[] = {{-90, -90, 0.0}, {0, -90, 1.0},    {-45, -90, 0.5}, {-120, -90, 0.0},
                          {6, -90, 1.0},   {-15, -60, 0.75}, {NAN, -90, 0.0}};
    for (const Case& cs : cases) {
        EXPECT_DOUBLE_EQ(DecibelsToUnit(cs.db, cs.floor), cs.unit) << cs.db << " / " << cs.floor;
    }
}

} // namespace
