// The plugin as a host sees it: the live morph against the offline engine,
// host buffer sizes and sample rates, controls that change mid-stream
// (Balance, block sizes, bypass), silence, level, and no allocation in run().
#include "morph/Morph.h"
#include "tests/lv2/CountingAllocator.h"
#include "tests/lv2/Levels.h"
#include "tests/lv2/PluginHost.h"
#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace kelvane_lv2;

const char* UriFor(int channels) {
    return channels == 1 ? kMonoUri : kStereoUri;
}

Layout LayoutFor(int channels) {
    return channels == 1 ? kMono : kStereo;
}

// Bearers (chords) and modulations (moving formants) of a few seconds, at
// about a third of full range; another seed for every channel.
Channels Bearers(int channels, std::size_t length) {
    Channels out;
    for (int c = 0; c < channels; ++c) {
        const Block b = ChordSound(static_cast<std::int32_t>(length), 1 + c);
        std::vector<float> v(length);
        for (std::size_t i = 0; i < length; ++i) {
            v[i] = static_cast<float>(b.Data()[i] / 65536.0);
        }
        out.push_back(std::move(v));
    }
    return out;
}

Channels Modulations(int channels, std::size_t length) {
    Channels out;
    for (int c = 0; c < channels; ++c) {
        const Block b = VoiceLikeSound(static_cast<std::int32_t>(length), false, 7 + c);
        std::vector<float> v(length);
        for (std::size_t i = 0; i < length; ++i) {
            v[i] = static_cast<float>(b.Data()[i] / 32768.0);
        }
        out.push_back(std::move(v));
    }
    return out;
}

Channels Silent(int channels, std::size_t length, float value = 0.0f) {
    return Channels(static_cast<std::size_t>(channels), std::vector<float>(length, value));
}

// The ceiling's level, -1 dBFS.
constexpr double kCeiling = 0.89125093813374556;

// Compression 1 keeps the bearer's spectrum: the output is as smooth as the
// chord, and a click stands out of it.
constexpr float kSmooth = 1.0f;

// The mono plugin at Compression kSmooth over the sounds, in chunks, with
// control at before up to sample at and at after from there on.
std::vector<float> Switched(const Channels& bearer, const Channels& modulation, std::size_t chunk,
                            Control control, float before, float after, std::size_t at,
                            float gainDb = 0.0f) {
    Plugin plugin(kMonoUri, kMono);
    plugin.Plain();
    plugin.Control(kCompression) = kSmooth;
    plugin.Control(kGain) = gainDb;
    return plugin.Stream(
        bearer, modulation, static_cast<std::uint32_t>(chunk),
        [&](std::size_t offset) { plugin.Control(control) = offset < at ? before : after; })[0];
}

// The largest sample-to-sample step of v over [from, to): a click shows as
// one step much larger than the signal's own.
double MaxStep(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double m = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        m = std::max(m, std::fabs(static_cast<double>(v[i]) - v[i - 1]));
    }
    return m;
}

// Of the chunk boundaries in [lo, hi), the one at which a switch from a to
// b, showing at sample shown(at), would jump the most: where a missing fade
// shows clearest.
template <typename F>
std::size_t WorstSwitch(const std::vector<float>& a, const std::vector<float>& b, std::size_t chunk,
                        std::size_t lo, std::size_t hi, F shown) {
    std::size_t worst = lo;
    double jump = -1.0;
    for (std::size_t at = lo; at < hi; at += chunk) {
        const std::size_t s = shown(at);
        const double d = std::fabs(static_cast<double>(b[s]) - a[s - 1]);
        if (d > jump) {
            jump = d;
            worst = at;
        }
    }
    return worst;
}

// Whether a and b agree exactly on [from, to).
::testing::AssertionResult SameOn(const std::vector<float>& a, const std::vector<float>& b,
                                  std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (a[i] != b[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at sample " << i << ": " << a[i] << " vs " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(LivePluginTest, GivesTheOfflineMorphDelayedByItsLatency) {
    // A bearer of L = (F + 1) H samples and a modulation of L + H, both block
    // sizes N: the offline morph reads the modulation at u_k = k H, where the
    // plugin, fed the modulation's first L samples, reads it too.
    struct Case {
        int channels;
        std::int32_t n;
        double balance, compression, gainDb;
    } cases[] = {
        {1, 64, 3.0, 3.0, 0.0}, {1, 1024, 1.5, 4.5, -6.0}, {1, 8192, 5.0, 1.0, 0.0},
        {2, 64, 4.0, 2.0, 0.0}, {2, 1024, 3.0, 3.0, 0.0},  {2, 8192, 2.0, 5.0, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channel(s), N " + std::to_string(c.n));
        const std::int32_t h = c.n / 2;
        const std::int32_t frames = 24;
        const std::size_t length = static_cast<std::size_t>(frames + 1) * h;
        const std::int32_t latency = c.n - 1;
        const Channels bearer = Bearers(c.channels, length + latency);
        const Channels modulation = Modulations(c.channels, length + h);

        Plugin plugin(UriFor(c.channels), LayoutFor(c.channels));
        plugin.Plain();
        plugin.Control(kBalance) = static_cast<float>(c.balance);
        plugin.Control(kCompression) = static_cast<float>(c.compression);
        plugin.Control(kBearerBlock) = static_cast<float>(c.n);
        plugin.Control(kModulationBlock) = static_cast<float>(c.n);
        plugin.Control(kGain) = static_cast<float>(c.gainDb);
        // Past the first L samples both inputs fall silent.
        Channels fedBearer = bearer, fedModulation = modulation;
        for (int ch = 0; ch < c.channels; ++ch) {
            const auto i = static_cast<std::size_t>(ch);
            std::fill(fedBearer[i].begin() + static_cast<std::ptrdiff_t>(length),
                      fedBearer[i].end(), 0.0f);
            fedModulation[i].resize(length + latency, 0.0f);
        }
        const Channels live = plugin.Stream(fedBearer, fedModulation, 512);
        ASSERT_EQ(plugin.Latency(), static_cast<float>(latency));

        const double gain = std::pow(10.0, c.gainDb / 20.0);
        for (int ch = 0; ch < c.channels; ++ch) {
            const auto i = static_cast<std::size_t>(ch);
            Block b(static_cast<std::int32_t>(length)), m(static_cast<std::int32_t>(length) + h);
            std::copy(bearer[i].begin(), bearer[i].begin() + static_cast<std::ptrdiff_t>(length),
                      b.Data());
            std::copy(modulation[i].begin(), modulation[i].end(), m.Data());
            MorphSettings settings;
            settings.bearerBlock = c.n;
            settings.modulationBlock = c.n;
            settings.threads = 1;
            const MorphOutcome offline =
                Morph(b, m, ConstantMix(c.balance), ConstantMix(c.compression), settings);
            ASSERT_EQ(offline.status, MorphStatus::Completed);
            const double peak = gain * Peak(*offline.result);
            ASSERT_GT(peak, 0.01);
            // The last H samples lack the frame after them offline.
            double worst = 0.0;
            for (std::size_t s = 0; s + h < length; ++s) {
                worst = std::max(
                    worst, std::fabs(live[i][s + latency] - gain * offline.result->Data()[s]));
            }
            EXPECT_LT(worst, 1e-6 * peak) << "channel " << ch;
            EXPECT_TRUE(SameOn(live[i], Silent(1, latency)[0], 0, latency));
        }
    }
}

TEST(LivePluginTest, AnyHostBufferSizeAndRateGiveTheSameOutput) {
    const std::size_t length = 20000;
    const Channels bearer = Bearers(2, length);
    const Channels modulation = Modulations(2, length);
    // inPlace: the output written over the bearer's buffers, as hosts may.
    // plain: the morph's own level, which the rate does not change (the
    // auto level's and the ceiling's times are in seconds).
    const auto render = [&](std::uint32_t chunk, double rate, bool inPlace, bool plain) {
        Plugin plugin(kStereoUri, kStereo, rate);
        if (plain) {
            plugin.Plain();
        }
        plugin.Control(kBearerBlock) = 256;
        plugin.Control(kModulationBlock) = 1024;
        plugin.Control(kBalance) = 2.5;
        if (!inPlace) {
            return plugin.Stream(bearer, modulation, chunk);
        }
        Channels buffers = bearer;
        for (std::size_t offset = 0; offset < length; offset += chunk) {
            plugin.Run(buffers, modulation, buffers, offset,
                       static_cast<std::uint32_t>(std::min<std::size_t>(chunk, length - offset)));
        }
        return buffers;
    };
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "defaults");
        const Channels reference = render(512, 48000.0, false, plain);
        ASSERT_GT(PeakOf(reference[1]), 0.01);
        const struct {
            std::uint32_t chunk;
            double rate;
            bool inPlace;
        } cases[] = {{1, 44100.0, false},     {37, 22050.0, false},   {64, 48000.0, false},
                     {4096, 192000.0, false}, {8192, 96000.0, false}, {300, 48000.0, true}};
        for (const auto& c : cases) {
            if (!plain && c.rate != 48000.0) {
                continue;
            }
            SCOPED_TRACE("chunk " + std::to_string(c.chunk));
            EXPECT_EQ(render(c.chunk, c.rate, c.inPlace, plain), reference);
        }
    }
}

TEST(LivePluginTest, BypassPassesTheBearerDelayedByTheLatency) {
    const std::size_t length = 30000;
    for (const auto& [n1, n2] : {std::pair{1024, 1024}, std::pair{256, 4096}}) {
        SCOPED_TRACE(std::to_string(n1) + " / " + std::to_string(n2));
        const Channels bearer = Bearers(2, length);
        Plugin plugin(kStereoUri, kStereo);
        plugin.Control(kBearerBlock) = static_cast<float>(n1);
        plugin.Control(kModulationBlock) = static_cast<float>(n2);
        plugin.Control(kEnabled) = 0.0f;
        const Channels out = plugin.Stream(bearer, Modulations(2, length), 100);
        const auto latency = static_cast<std::size_t>(std::max(n1, n2) - 1);
        ASSERT_EQ(plugin.Latency(), static_cast<float>(latency));
        for (std::size_t c = 0; c < 2; ++c) {
            std::vector<float> delayed(length, 0.0f);
            std::copy(bearer[c].begin(), bearer[c].end() - static_cast<std::ptrdiff_t>(latency),
                      delayed.begin() + static_cast<std::ptrdiff_t>(latency));
            EXPECT_TRUE(SameOn(out[c], delayed, 0, length));
        }
    }
}

TEST(LivePluginTest, SwitchingBypassFadesWithoutAClick) {
    const std::size_t length = 48000, chunk = 128;
    const Channels bearer = Bearers(1, length);
    const Channels modulation = Modulations(1, length);
    const auto render = [&](float before, float after, std::size_t at) {
        // The morph at another level than the bearer, as is usual.
        return Switched(bearer, modulation, chunk, kEnabled, before, after, at, -12.0f);
    };
    const std::vector<float> wet = render(1.0f, 1.0f, 0), dry = render(0.0f, 0.0f, 0);
    const std::size_t at =
        WorstSwitch(wet, dry, chunk, 16384, 32768, [](std::size_t t) { return t; });
    for (const auto& [before, after] : {std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}}) {
        const std::vector<float> out = render(before, after, at);
        EXPECT_TRUE(SameOn(out, before > 0.5f ? wet : dry, 0, at));
        // The fade takes 20 ms, 960 samples at 48 kHz, and a few to be sure.
        EXPECT_TRUE(SameOn(out, after > 0.5f ? wet : dry, at + 1000, length));
        const double own = std::max(MaxStep(wet, at, at + 1000), MaxStep(dry, at, at + 1000));
        EXPECT_LT(MaxStep(out, at, at + 1000), 1.2 * own);
    }
}

TEST(LivePluginTest, BalanceStepChangesTheNextFramesWithoutAClick) {
    const std::int32_t n = 1024, h = n / 2, latency = n - 1;
    const std::size_t length = 40000, chunk = 64;
    const Channels bearer = Bearers(1, length);
    const Channels modulation = Modulations(1, length);
    const auto render = [&](float before, float after, std::size_t at) {
        return Switched(bearer, modulation, chunk, kBalance, before, after, at);
    };
    const std::vector<float> a = render(1.0f, 1.0f, 0), b = render(5.0f, 5.0f, 0);
    // The first frame computed after a change at sample at is the first one
    // whose last sample arrives after it; the output holds its first sample
    // latency samples after that sample's time.
    const auto firstNew = [&](std::size_t at) { return ((at - n) / h + 1) * h + latency; };
    const std::size_t at = WorstSwitch(a, b, chunk, 16384, 24576, firstNew);
    const std::vector<float> step = render(1.0f, 5.0f, at);
    const std::size_t from = firstNew(at), to = from + h;
    EXPECT_TRUE(SameOn(step, a, 0, from));
    EXPECT_TRUE(SameOn(step, b, to, length));
    ASSERT_FALSE(SameOn(a, b, from, to));
    // Over the hop where the last old frame and the first new one overlap,
    // the frames' windows cross-fade: no step larger than the signals' own,
    // and close to a smooth cross-fade of the two outputs.
    EXPECT_LT(MaxStep(step, from, to), 1.2 * std::max(MaxStep(a, from, to), MaxStep(b, from, to)));
    double difference = 0.0, offReference = 0.0;
    for (std::size_t s = from; s < to; ++s) {
        const double w = std::pow(std::sin(M_PI * static_cast<double>(s - from) / n), 2.0);
        const double reference = a[s] + w * (b[s] - a[s]);
        difference = std::max(difference, std::fabs(static_cast<double>(b[s]) - a[s]));
        offReference = std::max(offReference, std::fabs(step[s] - reference));
    }
    // (A switch from a to b at the hop's start would be off by half the
    // difference.)
    EXPECT_LT(offReference, 0.1 * difference);
}

TEST(LivePluginTest, BlockSizesSetTheLatencyAndAChangeCrossFadesToTheNewSizes) {
    const struct {
        float n1, n2, latency;
    } sizes[] = {
        {64, 64, 63}, {1024, 1024, 1023}, {256, 4096, 4095}, {8192, 64, 8191}, {1000, 3000, 4095}};
    for (const auto& s : sizes) {
        Plugin plugin(kMonoUri, kMono);
        plugin.Control(kBearerBlock) = s.n1;
        plugin.Control(kModulationBlock) = s.n2;
        Channels out = Silent(1, 16);
        plugin.Run(Silent(1, 16), Silent(1, 16), out, 0, 16);
        EXPECT_EQ(plugin.Latency(), s.latency) << s.n1 << " / " << s.n2;
    }

    // From 1024 / 1024 to 256 / 2048 at a chunk boundary: the latency
    // follows at once; after the 20 ms fade the output is that of the new
    // sizes from the start.
    const std::size_t length = 48000, at = 20000;
    const Channels bearer = Bearers(1, length);
    const Channels modulation = Modulations(1, length);
    const auto render = [&](float n1, float n2, bool change, std::vector<float>* latencies) {
        Plugin plugin(kMonoUri, kMono);
        plugin.Plain();
        plugin.Control(kCompression) = kSmooth;
        return plugin.Stream(bearer, modulation, 100, [&](std::size_t offset) {
            if (latencies != nullptr && offset > 0) {
                latencies->push_back(plugin.Latency());
            }
            const bool after = change && offset >= at;
            plugin.Control(kBearerBlock) = after ? 256 : n1;
            plugin.Control(kModulationBlock) = after ? 2048 : n2;
        })[0];
    };
    std::vector<float> latencies;
    const std::vector<float> changed = render(1024, 1024, true, &latencies);
    const std::vector<float> oldSizes = render(1024, 1024, false, nullptr);
    const std::vector<float> newSizes = render(256, 2048, false, nullptr);
    EXPECT_EQ(latencies[at / 100 - 1], 1023.0f);
    EXPECT_EQ(latencies[at / 100], 2047.0f);
    EXPECT_EQ(latencies.back(), 2047.0f);
    EXPECT_TRUE(SameOn(changed, oldSizes, 0, at));
    EXPECT_TRUE(SameOn(changed, newSizes, at + 1000, length));
    const double own = std::max(MaxStep(oldSizes, at, at + 1000), MaxStep(newSizes, at, at + 1000));
    EXPECT_LT(MaxStep(changed, at, at + 1000), 1.2 * own);
}

TEST(LivePluginTest, FrequencyTruePlacementIsTheOfflineMorphsAndASwitchCrossFades) {
    // Other block sizes, placed by frequency and by bins: the offline morph
    // of a modulation of F H + N2 samples reads it at u_k = k H, as the
    // plugin does.
    const struct {
        std::int32_t n1, n2;
        bool frequencyTrue;
    } cases[] = {{256, 1024, true}, {1024, 256, true}, {256, 1024, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " / " + std::to_string(c.n2) +
                     (c.frequencyTrue ? " by frequency" : " by bins"));
        const std::int32_t h = c.n1 / 2, frames = 40;
        const std::size_t length = static_cast<std::size_t>(frames + 1) * h;
        const std::size_t modLength = static_cast<std::size_t>(frames) * h + c.n2;
        const std::int32_t latency = std::max(c.n1, c.n2) - 1;
        Channels bearer = Bearers(1, length + latency);
        const Channels modulation = Modulations(1, length + latency);
        std::fill(bearer[0].begin() + static_cast<std::ptrdiff_t>(length), bearer[0].end(), 0.0f);

        Plugin plugin(kMonoUri, kMono);
        plugin.Plain();
        plugin.Control(kBearerBlock) = static_cast<float>(c.n1);
        plugin.Control(kModulationBlock) = static_cast<float>(c.n2);
        plugin.Control(kFrequencyTrue) = c.frequencyTrue ? 1.0f : 0.0f;
        const std::vector<float> live = plugin.Stream(bearer, modulation, 300)[0];

        Block b(static_cast<std::int32_t>(length)), m(static_cast<std::int32_t>(modLength));
        std::copy(bearer[0].begin(), bearer[0].begin() + static_cast<std::ptrdiff_t>(length),
                  b.Data());
        std::copy(modulation[0].begin(),
                  modulation[0].begin() + static_cast<std::ptrdiff_t>(modLength), m.Data());
        MorphSettings settings;
        settings.bearerBlock = c.n1;
        settings.modulationBlock = c.n2;
        settings.placement =
            c.frequencyTrue ? SpectrumPlacement::Frequency : SpectrumPlacement::Bins;
        const MorphOutcome offline = Morph(b, m, ConstantMix(3.0), ConstantMix(3.0), settings);
        ASSERT_EQ(offline.status, MorphStatus::Completed);
        const double peak = Peak(*offline.result);
        ASSERT_GT(peak, 0.01);
        double worst = 0.0;
        for (std::size_t s = 0; s + h < length; ++s) {
            worst = std::max(worst, std::fabs(live[s + latency] - offline.result->Data()[s]));
        }
        EXPECT_LT(worst, 1e-6 * peak);
    }

    // Switched on at a chunk boundary: the output is the placement by bins
    // up to there and by frequency after the fade, with no click between.
    // (Compression 2 imposes half the modulation's shape and stays smooth.)
    const std::size_t length = 48000, at = 20000;
    const Channels bearer = Bearers(1, length);
    const Channels modulation = Modulations(1, length);
    const auto render = [&](float before, float after) {
        Plugin plugin(kMonoUri, kMono);
        plugin.Plain();
        plugin.Control(kCompression) = 2.0f;
        plugin.Control(kBearerBlock) = 256;
        plugin.Control(kModulationBlock) = 2048;
        return plugin.Stream(bearer, modulation, 100, [&](std::size_t offset) {
            plugin.Control(kFrequencyTrue) = offset < at ? before : after;
        })[0];
    };
    const std::vector<float> changed = render(0.0f, 1.0f);
    const std::vector<float> bins = render(0.0f, 0.0f);
    const std::vector<float> frequency = render(1.0f, 1.0f);
    EXPECT_FALSE(SameOn(bins, frequency, at, length));
    EXPECT_TRUE(SameOn(changed, bins, 0, at));
    EXPECT_TRUE(SameOn(changed, frequency, at + 1000, length));
    const double own = std::max(MaxStep(bins, at, at + 1000), MaxStep(frequency, at, at + 1000));
    EXPECT_LT(MaxStep(changed, at, at + 1000), 1.2 * own);
}

TEST(LivePluginTest, SilenceInEitherInputGivesSilence) {
    const std::size_t length = 20000;
    const struct {
        const char* what;
        Channels bearer, modulation;
    } cases[] = {
        {"silent bearer", Silent(2, length), Modulations(2, length)},
        {"bearer at an offset", Silent(2, length, 0.25f), Modulations(2, length)},
        {"silent modulation", Bearers(2, length), Silent(2, length)},
        {"modulation at an offset", Bearers(2, length), Silent(2, length, -0.1f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin plugin(kStereoUri, kStereo);
        const Channels out = plugin.Stream(c.bearer, c.modulation, 256);
        EXPECT_EQ(out, Silent(2, length));
    }
}

TEST(LivePluginTest, OutputGainAndTheCeiling) {
    const std::size_t length = 30000;
    const Channels bearer = Bearers(1, length);
    const Channels modulation = Modulations(1, length);
    const auto render = [&](float gainDb, bool ceiling) {
        Plugin plugin(kMonoUri, kMono);
        plugin.Plain();
        plugin.Control(kGain) = gainDb;
        plugin.Control(kLimiter) = ceiling ? 1.0f : 0.0f;
        return plugin.Stream(bearer, modulation, 256)[0];
    };
    const std::vector<float> plain = render(0.0f, false);
    const double peak = PeakOf(plain);
    ASSERT_GT(peak, 0.1);
    ASSERT_LT(peak, 0.75);
    // Below its level the ceiling leaves the signal as it is.
    EXPECT_EQ(render(0.0f, true), plain);
    // Off, the gain goes past full range; on, every sample stays within the
    // ceiling, the peaks between samples below full range, and the level
    // is kept where the signal is below it.
    const std::vector<float> loud = render(24.0f, false), limited = render(24.0f, true);
    EXPECT_NEAR(PeakOf(loud), peak * std::pow(10.0, 24.0 / 20.0), 1e-4 * PeakOf(loud));
    EXPECT_LE(PeakOf(limited), kCeiling);
    EXPECT_GT(PeakOf(limited), 0.95 * kCeiling);
    EXPECT_LT(TruePeakOf(limited), 1.0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length; ++i) {
        kept += loud[i] == limited[i] && loud[i] != 0.0f;
    }
    EXPECT_GT(kept, 0u);
}

// The bearer delayed by latency samples, as bypass and Mix 0 give it.
std::vector<float> Delayed(const std::vector<float>& v, std::size_t latency) {
    std::vector<float> out(v.size(), 0.0f);
    std::copy(v.begin(), v.end() - static_cast<std::ptrdiff_t>(latency),
              out.begin() + static_cast<std::ptrdiff_t>(latency));
    return out;
}

TEST(LivePluginTest, MixBlendsTheMorphWithTheBearerInStep) {
    const std::size_t length = 40000, at = 20000;
    const Channels bearer = Bearers(2, length);
    const Channels modulation = Modulations(1, length);
    // mix(offset): Mix at each chunk; blocks 256 / 2048, latency 2047.
    const auto render = [&](auto mix) {
        Plugin plugin(kStereoMonoUri, kStereoMono);
        plugin.Control(kBearerBlock) = 256;
        plugin.Control(kModulationBlock) = 2048;
        return plugin.Stream(bearer, modulation, 100,
                             [&](std::size_t offset) { plugin.Control(kMix) = mix(offset); });
    };
    const Channels dry = render([](std::size_t) { return 0.0f; });
    const Channels wet = render([](std::size_t) { return 100.0f; });
    const Channels half = render([](std::size_t) { return 50.0f; });
    const Channels toDry = render([&](std::size_t offset) { return offset < at ? 100.0f : 0.0f; });
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        // 0 %: the bearer as bypass gives it, exactly.
        EXPECT_TRUE(SameOn(dry[c], Delayed(bearer[c], 2047), 0, length));
        ASSERT_FALSE(SameOn(wet[c], dry[c], 4096, length));
        // Between: the blend of the two, sample by sample; a blend out of
        // step would be off by the signals' own size.
        double off = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            off = std::max(off, std::fabs(half[c][i] - 0.5 * (dry[c][i] + wet[c][i])));
        }
        EXPECT_LT(off, 1e-6);
        // A change fades over 20 ms.
        EXPECT_TRUE(SameOn(toDry[c], wet[c], 0, at));
        EXPECT_TRUE(SameOn(toDry[c], dry[c], at + 1000, length));
        const double own = std::max(MaxStep(wet[c], at, at + 1000), MaxStep(dry[c], at, at + 1000));
        EXPECT_LT(MaxStep(toDry[c], at, at + 1000), 1.2 * own);
    }
}

TEST(LivePluginTest, AMonoSidechainMorphsEachChannelAsTheMonoPluginDoes) {
    const std::size_t length = 30000;
    const Channels bearer = Bearers(2, length);
    const Channels voice = Modulations(1, length);
    // plain: the morph's own level, which is per channel; at the defaults
    // the level stages take both channels together.
    const auto stereoMono = [&](const Channels& b, bool plain) {
        Plugin plugin(kStereoMonoUri, kStereoMono);
        if (plain) {
            plugin.Plain();
        }
        plugin.Control(kBalance) = 2.0f;
        return plugin.Stream(b, voice, 300);
    };
    const auto mono = [&](const std::vector<float>& b, bool plain) {
        Plugin plugin(kMonoUri, kMono);
        if (plain) {
            plugin.Plain();
        }
        plugin.Control(kBalance) = 2.0f;
        return plugin.Stream({b}, voice, 300)[0];
    };
    const Channels both = stereoMono(bearer, true);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_GT(PeakOf(both[c]), 0.01);
        EXPECT_EQ(both[c], mono(bearer[c], true)) << "channel " << c;
    }
    // The same bearer on both channels, at the defaults: the mono
    // plugin's output twice, and the stereo plugin's with the voice on both
    // of its sidechains.
    const Channels same = stereoMono({bearer[0], bearer[0]}, false);
    EXPECT_EQ(same[0], mono(bearer[0], false));
    EXPECT_EQ(same[1], same[0]);
    Plugin stereo(kStereoUri, kStereo);
    stereo.Control(kBalance) = 2.0f;
    EXPECT_EQ(stereo.Stream({bearer[0], bearer[0]}, {voice[0], voice[0]}, 300), same);
}

TEST(LivePluginTest, NotANumberOrInfinityOnAnInputGivesSilenceInItsPlace) {
    const std::size_t length = 40000, from = 15000, to = 15100;
    const Channels bearer = Bearers(1, length);
    const Channels modulation = Modulations(1, length);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Settings {
        const char* what;
        float enabled, mix;
    };
    for (const Settings& settings :
         {Settings{"in use", 1.0f, 100.0f}, Settings{"bypassed", 0.0f, 100.0f},
          Settings{"half mixed", 1.0f, 50.0f}, Settings{"mix 0", 1.0f, 0.0f}}) {
        for (const bool onBearer : {true, false}) {
            for (const float bad : {nan, inf, -inf}) {
                SCOPED_TRACE(std::string(settings.what) +
                             (onBearer ? ", bearer " : ", sidechain ") + std::to_string(bad));
                const auto render = [&](float value, bool plain) {
                    Channels b = bearer, m = modulation;
                    std::fill(onBearer ? b[0].begin() + from : m[0].begin() + from,
                              onBearer ? b[0].begin() + to : m[0].begin() + to, value);
                    Plugin plugin(kMonoUri, kMono);
                    if (plain) {
                        plugin.Plain();
                    }
                    plugin.Control(kEnabled) = settings.enabled;
                    plugin.Control(kMix) = settings.mix;
                    return plugin.Stream(b, m, 128)[0];
                };
                const std::vector<float> out = render(bad, false);
                EXPECT_TRUE(
                    std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
                EXPECT_EQ(out, render(0.0f, false));
                // Once the frames that held the burst are out, a block and
                // the latency after it, the morph's own output is that of
                // the clean inputs.
                const std::vector<float> plain = render(bad, true);
                Plugin clean(kMonoUri, kMono);
                clean.Plain();
                clean.Control(kEnabled) = settings.enabled;
                clean.Control(kMix) = settings.mix;
                EXPECT_TRUE(SameOn(plain, clean.Stream(bearer, modulation, 128)[0],
                                   to + 1023 + 1024, length));
            }
        }
    }
}

TEST(LivePluginTest, RunAllocatesNothing) {
    const std::size_t length = 120000;
    const Channels bearer = Bearers(2, length);
    const Channels modulation = Modulations(2, length);
    {
        // The count sees the plugin's own allocations.
        const AllocationCount count;
        Plugin plugin(kStereoUri, kStereo);
        EXPECT_GT(count.Allocations(), 0u);
    }
    Plugin plugin(kStereoUri, kStereo);
    Channels out = Silent(2, length);
    const std::uint32_t chunks[] = {1, 37, 64, 4096, 8192, 500};
    const float sizes[] = {64, 8192, 1024, 128, 4096};
    const AllocationCount count;
    std::size_t offset = 0;
    for (int i = 0; offset < length; ++i) {
        // Every kind of control change, block sizes during a fade too.
        plugin.Control(kBalance) = static_cast<float>(1 + i % 5);
        plugin.Control(kCompression) = static_cast<float>(5 - i % 5);
        plugin.Control(kBearerBlock) = sizes[i % 5];
        plugin.Control(kModulationBlock) = sizes[(i / 2) % 5];
        plugin.Control(kGain) = static_cast<float>(i % 3) * -6.0f;
        plugin.Control(kLimiter) = static_cast<float>(i / 3 % 2);
        plugin.Control(kAutoLevel) = static_cast<float>(i / 4 % 2);
        plugin.Control(kMix) = static_cast<float>(i % 4) * 33.3f;
        plugin.Control(kEnabled) = i % 7 == 6 ? 0.0f : 1.0f;
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(chunks[i % 6], length - offset));
        plugin.Run(bearer, modulation, out, offset, n);
        offset += n;
    }
    EXPECT_EQ(count.Allocations(), 0u);
    EXPECT_GT(PeakOf(out[0]), 0.01);
}

TEST(LivePluginTest, DescriptorsAndInstantiation) {
    const LV2_Descriptor* mono = FindPlugin(kMonoUri);
    const LV2_Descriptor* stereo = FindPlugin(kStereoUri);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    EXPECT_NE(std::string(mono->URI).find("kelvane"), std::string::npos);
    EXPECT_NE(std::string(stereo->URI).find("kelvane"), std::string::npos);
    // Rates a host may use, and rates that are none.
    for (const double rate : {22050.0, 192000.0}) {
        LV2_Handle h = mono->instantiate(mono, rate, KELVANE_LV2_BUNDLE, nullptr);
        EXPECT_NE(h, nullptr) << rate;
        if (h != nullptr) {
            mono->cleanup(h);
        }
    }
    for (const double rate : {0.0, -48000.0, std::nan("")}) {
        EXPECT_EQ(stereo->instantiate(stereo, rate, KELVANE_LV2_BUNDLE, nullptr), nullptr) << rate;
    }
}

} // namespace
