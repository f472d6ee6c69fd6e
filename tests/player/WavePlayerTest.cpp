// The player against a real sound server: what was played is recorded from
// the test sink's monitor and measured.
#include "player/WavePlayer.h"

#include "tests/sound/SoundCheck.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kAmplitude = 8000;
constexpr int kRate = SinkRecorder::kRate;

class PlayerTest : public ::testing::Test {
protected:
    void TearDown() override { StopWave(); }

    DoneWindow window;
};

// Records the test sink from before the first PlayWave.
class RecordedTest : public PlayerTest {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(recorder.Start(why)) << why;
    }

    SinkRecorder recorder{2};
};

struct PlayCase {
    const char* name;
    std::int32_t sampleRate;
    std::vector<double> freqs; // one per channel
    const char* serverSpec;    // as the server lists the stream
};
void PrintTo(const PlayCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayFormats : public RecordedTest, public ::testing::WithParamInterface<PlayCase> {};

// The whole buffer reaches the server at its own rate and channel layout:
// the recorded tone has the right length, pitch and level on each channel.
TEST_P(PlayFormats, TheWholeBufferIsHeard) {
    const PlayCase& c = GetParam();
    const auto channels = static_cast<std::int16_t>(c.freqs.size());
    const std::vector<std::int16_t> tone = MakeTone(c.freqs, kAmplitude, c.sampleRate, 1.0);

    ASSERT_TRUE(PlayWave(&window, tone.data(), static_cast<std::int32_t>(tone.size()), channels,
                         c.sampleRate));
    RunEventsFor(300);
    EXPECT_NE(CommandOutput("pactl list sink-inputs").find(c.serverSpec), std::string::npos)
        << "the server does not list a stream of " << c.serverSpec;
    ASSERT_TRUE(RunEventsUntil([&] { return window.doneCount > 0; }, 5000));
    StopWave();
    RunEventsFor(200);
    recorder.Stop();

    // A mono sound comes out on both channels of the stereo sink.
    for (int ch = 0; ch < 2; ++ch) {
        const double freq = c.freqs[channels == 1 ? 0 : ch];
        const RecordedSound s = FindSound(recorder.Channel(ch), kRate, kAmplitude / 4);
        SCOPED_TRACE("channel " + std::to_string(ch));
        // Stopping when the sink runs dry would cut about 0.1 s off the end.
        EXPECT_NEAR(s.seconds, 1.0, 0.02);
        EXPECT_LT(s.longestGap, kDropoutSeconds);
        EXPECT_NEAR(s.frequency, freq, freq * 0.01);
        EXPECT_NEAR(s.rms, kAmplitude / std::sqrt(2.0), kAmplitude * 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlayFormats,
    ::testing::Values(PlayCase{"Mono44100", 44100, {440}, "s16le 1ch 44100Hz"},
                      PlayCase{"Mono22050", 22050, {440}, "s16le 1ch 22050Hz"},
                      PlayCase{"Stereo48000", 48000, {440, 660}, "s16le 2ch 48000Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

// The end of the sound reaches the window once, on its thread, after the
// sound has been heard; meanwhile the heard position follows the clock.
TEST_F(PlayerTest, TheEndIsPostedOnceAfterTheSound) {
    const std::vector<std::int16_t> tone = MakeTone({440}, kAmplitude, 44100, 1.0);
    window.onDone = [] { StopWave(); };
    window.clock.start();
    ASSERT_TRUE(PlayWave(&window, tone.data(), static_cast<std::int32_t>(tone.size()), 1, 44100));
    EXPECT_TRUE(WaveIsPlaying());

    struct Sample {
        qint64 ms, pos;
    };
    std::vector<Sample> samples;
    const bool ended = RunEventsUntil(
        [&] {
            if (window.doneCount > 0) {
                return true;
            }
            samples.push_back({window.clock.elapsed(), PlayedUSecs()});
            return false;
        },
        5000);
    ASSERT_TRUE(ended);
    // After the sound, and not by the stall guard (that would say why).
    EXPECT_GE(window.firstDoneMs, 990);
    EXPECT_EQ(PlaybackFailure(), "");
    EXPECT_TRUE(window.doneOnOwnThread);

    // Starting takes a moment, so the position is compared over half a
    // second in the middle of the sound, not with the time since PlayWave.
    bool ordered = true;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ordered = ordered && samples[i].pos >= 0 && samples[i].pos <= 1000000 &&
                  (i == 0 || samples[i].pos >= samples[i - 1].pos);
    }
    EXPECT_TRUE(ordered);
    const auto from = std::find_if(samples.begin(), samples.end(),
                                   [](const Sample& s) { return s.pos >= 200000; });
    ASSERT_NE(from, samples.end());
    const auto to =
        std::find_if(from, samples.end(), [&](const Sample& s) { return s.ms >= from->ms + 500; });
    ASSERT_NE(to, samples.end());
    const double speed = double(to->pos - from->pos) / 1000.0 / double(to->ms - from->ms);
    EXPECT_NEAR(speed, 1.0, 0.15);

    RunEventsFor(500);
    EXPECT_EQ(window.doneCount, 1);
    EXPECT_FALSE(WaveIsPlaying());
    EXPECT_EQ(PlayedUSecs(), -1);
}

// After the natural end the device waits for StopWave, as the window's
// handler may run late; the position then rests at the end.
TEST_F(PlayerTest, TheEndKeepsThePlayerBusyUntilStopWave) {
    const std::vector<std::int16_t> tone = MakeTone({440}, kAmplitude, 44100, 0.3);
    ASSERT_TRUE(PlayWave(&window, tone.data(), static_cast<std::int32_t>(tone.size()), 1, 44100));
    ASSERT_TRUE(RunEventsUntil([&] { return window.doneCount > 0; }, 5000));
    RunEventsFor(300);
    EXPECT_TRUE(WaveIsPlaying());
    EXPECT_EQ(PlayedUSecs(), 300000);
    StopWave();
    RunEventsFor(200);
    EXPECT_EQ(window.doneCount, 1);
    EXPECT_FALSE(WaveIsPlaying());
}

// StopWave ends the sound at once, posts the one notification, and the
// caller may free the buffer as soon as it has returned (ASan would see a
// late read).
TEST_F(RecordedTest, StopEndsTheSoundAtOnce) {
    auto tone =
        std::make_unique<std::vector<std::int16_t>>(MakeTone({440}, kAmplitude, 44100, 3.0));
    ASSERT_TRUE(PlayWave(&window, tone->data(), static_cast<std::int32_t>(tone->size()), 1, 44100));
    RunEventsFor(500);
    ASSERT_EQ(window.doneCount, 0);
    window.clock.start();
    StopWave();
    tone.reset();
    EXPECT_FALSE(WaveIsPlaying());
    ASSERT_TRUE(RunEventsUntil([&] { return window.doneCount > 0; }, 1000));
    EXPECT_LE(window.firstDoneMs, 100);
    RunEventsFor(500);
    StopWave();
    RunEventsFor(100);
    EXPECT_EQ(window.doneCount, 1);
    recorder.Stop();

    const RecordedSound s = FindSound(recorder.Channel(0), kRate, kAmplitude / 4);
    EXPECT_GT(s.seconds, 0.3);
    EXPECT_LT(s.seconds, 0.7);
}

// The window's thread may be busy for a while (a morph runs there) without
// a gap in the sound; the notification waits for it.
TEST_F(RecordedTest, TheSoundGoesOnWhileTheWindowIsBusy) {
    const std::vector<std::int16_t> tone = MakeTone({440}, kAmplitude, 44100, 2.0);
    ASSERT_TRUE(PlayWave(&window, tone.data(), static_cast<std::int32_t>(tone.size()), 1, 44100));
    RunEventsFor(300);
    QThread::msleep(1200);
    EXPECT_EQ(window.doneCount, 0);
    ASSERT_TRUE(RunEventsUntil([&] { return window.doneCount > 0; }, 5000));
    StopWave();
    recorder.Stop();

    const std::vector<double> heard = recorder.Channel(0);
    const RecordedSound s = FindSound(heard, kRate, kAmplitude / 4);
    EXPECT_NEAR(s.seconds, 2.0, 0.02);
    EXPECT_LT(s.longestGap, kDropoutSeconds);
    EXPECT_NEAR(FrequencyBetween(heard, kRate, s.startSec + 0.3, s.startSec + 1.5), 440, 5);
}

// Keeps every core busy while it lives, as a render or a build would.
class CpuHog {
public:
    CpuHog() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            m_Threads.emplace_back([this] {
                volatile double x = 1.0;
                while (!m_bStop.load(std::memory_order_relaxed)) {
                    x = x * 1.0000001 + 1e-9;
                }
            });
        }
    }
    ~CpuHog() {
        m_bStop.store(true);
        m_Threads.clear(); // joins them
    }
    CpuHog(const CpuHog&) = delete;
    CpuHog& operator=(const CpuHog&) = delete;

private:
    std::atomic<bool> m_bStop{false};
    std::vector<std::jthread> m_Threads;
};

// With every core busy the whole sound is still heard: as long as it was
// played, and without a gap. Nothing here is timed by the clock. A machine
// this busy may starve the sound server or the recorder now and then, which
// no buffer of the player can help; a fault of the player shows in every
// attempt, so the sound must come through whole in one of three.
TEST_F(RecordedTest, TheWholeSoundIsHeardWhileEveryCoreIsBusy) {
    const std::vector<std::int16_t> tone = MakeTone({440}, kAmplitude, 44100, 2.0);
    std::string attempts;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            std::string why;
            ASSERT_TRUE(recorder.Start(why)) << why;
        }
        {
            const CpuHog hog;
            ASSERT_TRUE(
                PlayWave(&window, tone.data(), static_cast<std::int32_t>(tone.size()), 1, 44100));
            ASSERT_TRUE(RunEventsUntil([&] { return window.doneCount > attempt; }, 20000));
            StopWave();
        }
        recorder.Stop();
        ASSERT_EQ(PlaybackFailure(), "");
        const RecordedSound s = FindSound(recorder.Channel(0), kRate, kAmplitude / 4);
        if (std::fabs(s.seconds - 2.0) <= 0.02 && s.longestGap < kDropoutSeconds) {
            return;
        }
        attempts += " [" + std::to_string(s.seconds) + " s, longest gap " +
                    std::to_string(s.longestGap) + " s]";
    }
    ADD_FAILURE() << "the tone came out cut or with gaps in every attempt:" << attempts;
}

// A second PlayWave while one plays is accepted and changes nothing: the
// first tone plays on to its end, and only one notification comes.
TEST_F(RecordedTest, ASecondPlayChangesNothing) {
    const std::vector<std::int16_t> first = MakeTone({440}, kAmplitude, 44100, 1.0);
    const std::vector<std::int16_t> second = MakeTone({1000}, kAmplitude, 44100, 2.0);
    DoneWindow other;
    ASSERT_TRUE(PlayWave(&window, first.data(), static_cast<std::int32_t>(first.size()), 1, 44100));
    RunEventsFor(200);
    EXPECT_TRUE(
        PlayWave(&other, second.data(), static_cast<std::int32_t>(second.size()), 1, 44100));
    ASSERT_TRUE(RunEventsUntil([&] { return window.doneCount > 0; }, 5000));
    StopWave();
    RunEventsFor(500);
    recorder.Stop();

    EXPECT_EQ(window.doneCount, 1);
    EXPECT_EQ(other.doneCount, 0);
    const std::vector<double> heard = recorder.Channel(0);
    const RecordedSound s = FindSound(heard, kRate, kAmplitude / 4);
    EXPECT_NEAR(s.seconds, 1.0, 0.02);
    EXPECT_LT(s.longestGap, kDropoutSeconds);
    EXPECT_NEAR(FrequencyBetween(heard, kRate, s.startSec, s.startSec + 0.15), 440, 5);
    EXPECT_NEAR(FrequencyBetween(heard, kRate, s.startSec + 0.5, s.startSec + 0.95), 440, 5);
}

TEST_F(PlayerTest, StopWithoutPlayDoesNothing) {
    StopWave();
    RunEventsFor(100);
    EXPECT_FALSE(WaveIsPlaying());
    EXPECT_EQ(PlayedUSecs(), -1);
    EXPECT_EQ(window.doneCount, 0);
}

struct BadPlay {
    const char* name;
    bool noSamples;
    std::int32_t count;
    std::int16_t channels;
    std::int32_t sampleRate;
    const char* reason;
};
void PrintTo(const BadPlay& c, std::ostream* os) {
    *os << c.name;
}

class RefusedPlay : public PlayerTest, public ::testing::WithParamInterface<BadPlay> {};

// What the device cannot play is refused with one line on stderr naming
// the reason; no notification follows and the player stays idle.
TEST_P(RefusedPlay, FailsWithOneLine) {
    const BadPlay& c = GetParam();
    const std::vector<std::int16_t> tone = MakeTone({440}, kAmplitude, 44100, 0.5);
    StderrCapture err;
    const bool played =
        PlayWave(&window, c.noSamples ? nullptr : tone.data(), c.count, c.channels, c.sampleRate);
    const std::string text = err.Text();
    EXPECT_FALSE(played);
    EXPECT_EQ(text.rfind("kelvane: cannot play: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    RunEventsFor(200);
    EXPECT_EQ(window.doneCount, 0);
    EXPECT_FALSE(WaveIsPlaying());
    EXPECT_EQ(PlayedUSecs(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPlay,
    ::testing::Values(BadPlay{"NoBuffer", true, 22050, 1, 44100, "no samples"},
                      BadPlay{"NoCount", false, 0, 1, 44100, "no samples"},
                      BadPlay{"LessThanAFrame", false, 1, 2, 44100, "no samples"},
                      BadPlay{"NoChannels", false, 22050, 0, 44100, "no samples"},
                      BadPlay{"ZeroRate", false, 22050, 1, 0, "does not take"},
                      BadPlay{"RateTooHigh", false, 22050, 1, 10000000, "does not take"},
                      BadPlay{"TooManyChannels", false, 22050, 300, 44100, "does not take"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveFormat, FramesOfTwoBytesPerChannel) {
    const QAudioFormat mono = MakeWaveFormat(1, 22050);
    EXPECT_EQ(mono.sampleFormat(), QAudioFormat::Int16);
    EXPECT_EQ(mono.bytesPerFrame(), 2);
    EXPECT_EQ(mono.bytesForDuration(1000000), 44100);
    const QAudioFormat stereo = MakeWaveFormat(2, 44100);
    EXPECT_EQ(stereo.bytesPerFrame(), 4);
    EXPECT_EQ(stereo.bytesForDuration(1000000), 176400);
}

} // namespace
