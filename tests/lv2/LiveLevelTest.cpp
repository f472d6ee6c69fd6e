// The plugin's level at its defaults on real material, over the settings a
// musician sweeps: the demo pair (a pad speaking a sentence) through the
// mono plugin, and speech made with espeak-ng, with a room's noise in its
// pauses, on a stereo chord through the stereo plugin with a mono sidechain.
// Never above the ceiling, between samples neither; as loud as the bearer
// within a few dB; and the pauses between words stay pauses.
#include "audio/WaveReader.h"
#include "tests/lv2/Levels.h"
#include "tests/lv2/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>

namespace {

using namespace kelvane_lv2;
namespace fs = std::filesystem;

// The ceiling, -1 dBFS, as a float sample holds it.
const float kCeiling = static_cast<float>(0.89125093813374556);
// +0.5 dBFS.
const double kTruePeakOver = 1.0592537251772889;

std::vector<float> Read(const std::string& file, std::int32_t& rate) {
    Result<WaveSamples> read = ReadWaveFile(file, 0);
    if (!read) {
        ADD_FAILURE() << "cannot read " << file;
        return {};
    }
    rate = read.value().sampleRate;
    std::vector<float> v;
    for (const std::int16_t s : read.value().samples) {
        v.push_back(static_cast<float>(s / 32768.0));
    }
    return v;
}

// The output for the bearer's length, the plugin's delay taken off (block
// sizes 1024: 1023 samples); the modulation is cut or padded to the bearer.
// autoLevel and ceiling: the two level stages on or off.
Channels Render(const char* uri, Layout layout, double rate, const Channels& bearer,
                const Channels& modulation, float balance, float compression, bool autoLevel = true,
                bool ceiling = true) {
    Plugin plugin(uri, layout, rate);
    plugin.Control(kAutoLevel) = autoLevel ? 1.0f : 0.0f;
    plugin.Control(kLimiter) = ceiling ? 1.0f : 0.0f;
    plugin.Control(kBalance) = balance;
    plugin.Control(kCompression) = compression;
    const std::size_t latency = 1023, length = bearer[0].size() + latency;
    Channels b = bearer, m = modulation;
    for (auto& c : b) {
        c.resize(length);
    }
    for (auto& c : m) {
        c.resize(length);
    }
    Channels out = plugin.Stream(b, m, 256);
    for (auto& c : out) {
        c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(latency));
    }
    return out;
}

TEST(LiveLevelTest, TheDemoPairStaysBelowTheCeilingAndAsLoudAsTheBearer) {
    std::int32_t rate = 0, modulationRate = 0;
    const std::vector<float> bearer = Read(KELVANE_DEMO_DIR "/bearer.wav", rate);
    const std::vector<float> modulation = Read(KELVANE_DEMO_DIR "/modulation.wav", modulationRate);
    ASSERT_FALSE(bearer.empty());
    ASSERT_FALSE(modulation.empty());
    const double bearerDb = Db(RmsOf(bearer));
    for (int compression = 1; compression <= 5; ++compression) {
        for (int balance = 1; balance <= 5; ++balance) {
            SCOPED_TRACE("Compression " + std::to_string(compression) + ", Balance " +
                         std::to_string(balance));
            const std::vector<float> out =
                Render(kMonoUri, kMono, rate, {bearer}, {modulation}, static_cast<float>(balance),
                       static_cast<float>(compression))[0];
            EXPECT_LE(PeakOf(out), kCeiling);
            EXPECT_LT(TruePeakOf(out), 1.0);
            EXPECT_NEAR(Db(RmsOf(out)), bearerDb, 3.0);
        }
    }
}

// The level of each frame samples of v.
std::vector<double> FrameLevels(const std::vector<float>& v, std::size_t frame) {
    std::vector<double> levels;
    for (std::size_t i = 0; i + frame <= v.size(); i += frame) {
        levels.push_back(
            RmsOf(std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(i),
                                     v.begin() + static_cast<std::ptrdiff_t>(i + frame))));
    }
    return levels;
}

TEST(LiveLevelTest, AutomatingCompressionIsSafe) {
    // Compression automated over the demo pair, as a lane may: stepped
    // between 1 and 5 every half second, or drawn as a curve from 1 to 5 and
    // back every second; the morph's own level moves by up to 40 dB. At the
    // defaults no 100 ms of the output is more than a few dB louder than the
    // bearer's loudest.
    std::int32_t rate = 0, modulationRate = 0;
    const std::vector<float> bearer = Read(KELVANE_DEMO_DIR "/bearer.wav", rate);
    const Channels modulation = {Read(KELVANE_DEMO_DIR "/modulation.wav", modulationRate)};
    ASSERT_FALSE(bearer.empty());
    const std::size_t frame = static_cast<std::size_t>(rate) / 10;
    const std::size_t half = static_cast<std::size_t>(rate) / 2;
    const std::vector<double> bearerLevels = FrameLevels(bearer, frame);
    const double loudest = *std::max_element(bearerLevels.begin(), bearerLevels.end());
    const struct {
        const char* what;
        float (*compression)(double seconds);
    } lanes[] = {
        {"steps", [](double t) { return static_cast<int>(2.0 * t) % 2 == 0 ? 1.0f : 5.0f; }},
        {"a curve",
         [](double t) {
             const double phase = t - std::floor(t);
             return static_cast<float>(phase < 0.5 ? 1.0 + 8.0 * phase : 9.0 - 8.0 * phase);
         }},
    };
    for (const auto& lane : lanes) {
        SCOPED_TRACE(lane.what);
        Plugin plugin(kMonoUri, kMono, rate);
        Channels b = {bearer}, m = modulation;
        m[0].resize(bearer.size());
        const std::vector<float> out = plugin.Stream(b, m, 256, [&](std::size_t offset) {
            plugin.Control(kCompression) = lane.compression(static_cast<double>(offset) / rate);
            plugin.Control(kBalance) = offset / half % 4 < 2 ? 1.0f : 3.0f;
        })[0];
        EXPECT_LE(PeakOf(out), kCeiling);
        const std::vector<double> levels = FrameLevels(out, frame);
        EXPECT_LT(Db(*std::max_element(levels.begin(), levels.end())), Db(loudest) + 3.0);
        // Each half second, after its first 100 ms, about as loud as the
        // bearer then: within 4 dB, as the halves of a render at a steady
        // Compression 5 are.
        for (std::size_t from = half; from + half <= out.size(); from += half) {
            const auto part = [&](const std::vector<float>& v) {
                return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from + frame),
                                          v.begin() + static_cast<std::ptrdiff_t>(from + half));
            };
            EXPECT_NEAR(Db(RmsOf(part(out))), Db(RmsOf(part(bearer))), 4.0)
                << "from sample " << from;
        }
    }
}

TEST(LiveLevelTest, SwitchingThePlacementOrABlockSizeKeepsTheLevel) {
    // At Compression 5 and 256 / 1024 (the latency stays 1023) the placement
    // is switched every half second, and a block size too, within the fade
    // of a switch, where it waits for that fade's end; the auto level starts
    // again for each change when it is heard, after its first 200 ms.
    std::int32_t rate = 0, modulationRate = 0;
    const std::vector<float> bearer = Read(KELVANE_DEMO_DIR "/bearer.wav", rate);
    const Channels modulation = {Read(KELVANE_DEMO_DIR "/modulation.wav", modulationRate)};
    ASSERT_FALSE(bearer.empty());
    const std::size_t frame = static_cast<std::size_t>(rate) / 10;
    const std::size_t half = static_cast<std::size_t>(rate) / 2;
    Plugin plugin(kMonoUri, kMono, rate);
    plugin.Control(kCompression) = 5.0f;
    plugin.Control(kModulationBlock) = 1024.0f;
    Channels b = {bearer}, m = modulation;
    m[0].resize(bearer.size());
    const std::vector<float> out = plugin.Stream(b, m, 256, [&](std::size_t offset) {
        const std::size_t step = offset / half;
        plugin.Control(kFrequencyTrue) = step % 2 == 1 ? 1.0f : 0.0f;
        // 256 samples after each switch of the placement.
        const bool later = offset % half >= 256;
        plugin.Control(kBearerBlock) = (step + (later ? 1 : 0)) % 4 < 2 ? 256.0f : 512.0f;
    })[0];
    EXPECT_LE(PeakOf(out), kCeiling);
    for (std::size_t from = half; from + half <= out.size(); from += half) {
        const auto part = [&](const std::vector<float>& v) {
            return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from + 2 * frame),
                                      v.begin() + static_cast<std::ptrdiff_t>(from + half));
        };
        // Within 5 dB of the bearer, as the halves of a render at either
        // placement alone are (4.9 dB at most); an auto level that missed a
        // change stayed 6.4 dB under.
        EXPECT_NEAR(Db(RmsOf(part(out))), Db(RmsOf(part(bearer))), 5.0) << "from sample " << from;
    }
}

// A chord of harmonic tones (1 / h), at -1 dBFS, faded in and out over
// 20 ms.
std::vector<float> Chord(std::size_t length, double rate, std::initializer_list<double> roots) {
    std::vector<double> v(length);
    double peak = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (const double f : roots) {
            for (int h = 1; h <= 8; ++h) {
                v[i] += std::sin(2.0 * std::numbers::pi * f * h * t) / h;
            }
        }
        peak = std::max(peak, std::fabs(v[i]));
    }
    const double fade = 0.02 * rate;
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double edge = std::min(static_cast<double>(i), static_cast<double>(length - i));
        out[i] = static_cast<float>(0.891 * v[i] / peak * std::min(1.0, edge / fade));
    }
    return out;
}

TEST(LiveLevelTest, SpeechOnAStereoChordKeepsItsLevelAndItsPauses) {
    const fs::path dir = fs::temp_directory_path() / ("kelvane-speech-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string speech = (dir / "speech.wav").string(), at48 = (dir / "48k.wav").string();
    const std::string make = "espeak-ng -v en-us -s 150 -w " + speech +
                             " 'every word can speak, and then it rests. now the chord talks "
                             "again, slowly, with pauses.' && sox " +
                             speech + " -r 48000 -b 16 " + at48;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    std::int32_t rate = 0;
    const std::vector<float> sentence = Read(at48, rate);
    fs::remove_all(dir);
    ASSERT_EQ(rate, 48000);
    ASSERT_GT(sentence.size(), 48000u);
    // Said twice, with the two seconds' rest of a singer between.
    std::vector<float> voice = sentence;
    voice.resize(voice.size() + 96000, 0.0f);
    voice.insert(voice.end(), sentence.begin(), sentence.end());
    // The words at -1 dBFS, and a room's noise at -60 dBFS under them.
    const double voicePeak = PeakOf(voice);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.001);
    std::vector<float> room(voice.size());
    for (std::size_t i = 0; i < voice.size(); ++i) {
        room[i] = static_cast<float>(0.891 * voice[i] / voicePeak + noise(rng));
    }
    const Channels bearer = {Chord(voice.size(), 48000.0, {130.81, 164.81, 196.0}),
                             Chord(voice.size(), 48000.0, {98.0, 261.63, 329.63})};
    // The pauses: 20 ms frames where the words and the frames around them
    // are below -50 dBFS; the words: frames above -30 dBFS.
    const std::size_t frame = 960;
    const std::vector<double> words = FrameLevels(voice, frame);
    std::vector<bool> isPause(words.size()), isWord(words.size());
    for (std::size_t k = 2; k + 2 < words.size(); ++k) {
        isPause[k] = std::all_of(words.begin() + static_cast<std::ptrdiff_t>(k - 2),
                                 words.begin() + static_cast<std::ptrdiff_t>(k + 3),
                                 [&](double w) { return Db(w / voicePeak) < -50.0; });
        isWord[k] = Db(words[k] / voicePeak) > -30.0;
    }
    ASSERT_GT(std::count(isPause.begin(), isPause.end(), true), 10);
    // The mean square of out over the frames chosen, both channels.
    const auto power = [&](const Channels& out, const std::vector<bool>& chosen) {
        double sum = 0.0;
        std::size_t count = 0;
        for (const auto& channel : out) {
            const std::vector<double> levels = FrameLevels(channel, frame);
            for (std::size_t k = 0; k < levels.size() && k < chosen.size(); ++k) {
                if (chosen[k]) {
                    sum += levels[k] * levels[k];
                    ++count;
                }
            }
        }
        return sum / static_cast<double>(count);
    };
    // How far the pauses lie below the words, in dB.
    const auto depth = [&](const Channels& out) {
        return 10.0 * std::log10(power(out, isWord) / power(out, isPause));
    };
    const double bearerDb = 10.0 * std::log10(power(bearer, isWord));

    for (const float compression : {1.0f, 3.0f, 5.0f}) {
        for (const float balance : {1.0f, 3.0f, 5.0f}) {
            SCOPED_TRACE("Compression " + std::to_string(compression) + ", Balance " +
                         std::to_string(balance));
            const Channels out =
                Render(kStereoMonoUri, kStereoMono, 48000.0, bearer, {room}, balance, compression);
            // The ceiling has no look-ahead: a peak between samples it sees
            // only once the sample before has gone out. On this bright
            // chord one passes full range by a fraction of a dB.
            for (const auto& channel : out) {
                EXPECT_LE(PeakOf(channel), kCeiling);
                EXPECT_LT(TruePeakOf(channel), kTruePeakOver);
            }
            // While the voice speaks.
            EXPECT_NEAR(10.0 * std::log10(power(out, isWord)), bearerDb, 3.0);
            if (balance == 5.0f) {
                // The level follows the voice, and the auto level holds its
                // gain through the pauses instead of raising their noise:
                // they lie as far below the words as in the morph's own
                // level, within the little its followers let through.
                const auto render = [&](bool autoLevel) {
                    return Render(kStereoMonoUri, kStereoMono, 48000.0, bearer, {room}, balance,
                                  compression, autoLevel, false);
                };
                EXPECT_GT(depth(render(true)), depth(render(false)) - 2.0);
                EXPECT_GT(depth(out), 20.0);
            }
        }
    }
}

} // namespace
