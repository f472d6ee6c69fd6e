// The playback session without a window or a device: its states after each
// sequence of commands and player notices, which sound plays from which
// buffer, and that a buffer outlives every Stop of the output reading it.
#include "ui/PlaybackSession.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Sound = PlaybackSession::Sound;
using State = PlaybackSession::State;

// Plays nothing; records what it was asked and checks that the samples it
// reads stay valid until its Stop has returned.
class FakeOutput final : public PlaybackSession::Output {
public:
    PlaybackSession* session = nullptr;
    bool refuse = false;
    int starts = 0;
    int stops = 0;
    int forgets = 0;
    bool bufferGoneWhileRead = false;

    Result<void> Start(const std::int16_t* samples, std::int32_t count, std::int32_t channels,
                       std::int32_t rate) override {
        if (refuse) {
            return FileError{"Can not play", "no sound server", "", 0};
        }
        ++starts;
        m_pReading = samples;
        m_iCount = count;
        m_iChannels = channels;
        m_iRate = rate;
        m_bPlaying = true;
        return {};
    }
    void Stop() override {
        ++stops;
        // The session must still hold what the device reads.
        if (m_pReading != nullptr &&
            (session->Buffer() == nullptr || session->Buffer()->data() != m_pReading)) {
            bufferGoneWhileRead = true;
        }
        m_pReading = nullptr;
        m_bPlaying = false;
    }
    bool IsPlaying() const override { return m_bPlaying; }
    void ForgetDone() override { ++forgets; }
    std::int32_t Rate() const { return m_iRate; }
    std::int32_t Count() const { return m_iCount; }
    std::int32_t Channels() const { return m_iChannels; }

private:
    const std::int16_t* m_pReading = nullptr;
    std::int32_t m_iCount = 0;
    std::int32_t m_iChannels = 0;
    std::int32_t m_iRate = 0;
    bool m_bPlaying = false;
};

class PlaybackSessionTest : public ::testing::Test {
protected:
    PlaybackSessionTest() {
        output.session = &session;
        sounds[Sound::Bearer] = {{1, 2, 3}, 8000};
        sounds[Sound::Modulation] = {{4, 5}, 22050};
        session.Started = [this](Sound s) { events += "started " + Name(s) + ";"; };
        session.Stopped = [this] { events += "stopped;"; };
        session.Changed = [this] { ++changes; };
    }
    static std::string Name(Sound s) {
        return s == Sound::Bearer ? "bearer" : s == Sound::Modulation ? "modulation" : "result";
    }
    // The sound whose samples the buffer holds, by its first sample.
    std::string BufferOf() const {
        const std::vector<std::int16_t>* b = session.Buffer();
        if (b == nullptr) {
            return "none";
        }
        for (const auto& [sound, s] : sounds) {
            if (s.samples == *b) {
                return Name(sound);
            }
        }
        return "other";
    }

    std::map<Sound, PlaybackSession::Samples> sounds;
    FakeOutput output;
    PlaybackSession session{output, [this](Sound s) -> std::optional<PlaybackSession::Samples> {
                                const auto found = sounds.find(s);
                                if (found == sounds.end()) {
                                    return std::nullopt;
                                }
                                return found->second;
                            }};
    std::string events;
    int changes = 0;
};

struct Step {
    const char* name;
    std::vector<const char*> commands; // play-bearer, play-modulation, play-result, stop, done, end
    State state;
    const char* buffer;           // whose samples the player reads
    std::optional<Sound> playing; // PlayingSound()
    int starts;
    int stops;
};

void PrintTo(const Step& s, std::ostream* os) {
    *os << s.name;
}

class PlaybackStates : public PlaybackSessionTest, public ::testing::WithParamInterface<Step> {};

TEST_P(PlaybackStates, FollowTheTable) {
    const Step& step = GetParam();
    for (const std::string command : step.commands) {
        if (command == "play-bearer") {
            EXPECT_TRUE(session.Play(Sound::Bearer));
        } else if (command == "play-modulation") {
            EXPECT_TRUE(session.Play(Sound::Modulation));
        } else if (command == "play-result") {
            EXPECT_TRUE(session.Play(Sound::Result));
        } else if (command == "stop") {
            session.Stop();
        } else if (command == "done") {
            EXPECT_TRUE(session.Done());
        } else if (command == "end") {
            session.End();
        }
    }
    EXPECT_EQ(session.GetState(), step.state);
    EXPECT_EQ(BufferOf(), step.buffer);
    EXPECT_EQ(session.PlayingSound(), step.playing);
    EXPECT_EQ(output.starts, step.starts);
    EXPECT_EQ(output.stops, step.stops);
    EXPECT_FALSE(output.bufferGoneWhileRead);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PlaybackStates,
    ::testing::Values(
        Step{"PlayStartsIt", {"play-bearer"}, State::Playing, "bearer", Sound::Bearer, 1, 0},
        Step{"NothingToPlay", {"play-result"}, State::Idle, "none", std::nullopt, 0, 0},
        Step{"StopKeepsTheBufferUntilDone",
             {"play-bearer", "stop"},
             State::Stopping,
             "bearer",
             std::nullopt,
             1,
             1},
        Step{"DoneAfterStop",
             {"play-bearer", "stop", "done"},
             State::Idle,
             "none",
             std::nullopt,
             1,
             2},
        Step{"NaturalEndClosesTheDevice",
             {"play-bearer", "done"},
             State::Idle,
             "none",
             std::nullopt,
             1,
             1},
        Step{"AnotherSoundWaitsForDone",
             {"play-bearer", "play-modulation"},
             State::Stopping,
             "bearer",
             Sound::Modulation,
             1,
             1},
        Step{"TheWaitingSoundStartsAtDone",
             {"play-bearer", "play-modulation", "done"},
             State::Playing,
             "modulation",
             Sound::Modulation,
             2,
             2},
        Step{"StopCancelsTheWaitingSound",
             {"play-bearer", "play-modulation", "stop", "done"},
             State::Idle,
             "none",
             std::nullopt,
             1,
             3},
        Step{"EndReleasesAtOnce", {"play-bearer", "end"}, State::Idle, "none", std::nullopt, 1, 1},
        Step{"DoneWhileIdleDoesNothing", {"done", "stop"}, State::Idle, "none", std::nullopt, 0, 0},
        Step{"PlayAgainAfterEnd",
             {"play-bearer", "end", "play-modulation"},
             State::Playing,
             "modulation",
             Sound::Modulation,
             2,
             1}),
    [](const auto& info) { return std::string(info.param.name); });

// The waiting sound plays what it holds when it starts, at its own rate and
// with its channels (a stereo result).
TEST_F(PlaybackSessionTest, WaitingSoundTakesItsSamplesWhenItStarts) {
    ASSERT_TRUE(session.Play(Sound::Bearer));
    EXPECT_EQ(output.Channels(), 1);
    ASSERT_TRUE(session.Play(Sound::Result));
    sounds[Sound::Result] = {{7, 8, 9, 10}, 11025, 0, 2};
    ASSERT_TRUE(session.Done());
    EXPECT_EQ(session.GetState(), State::Playing);
    EXPECT_EQ(BufferOf(), "result");
    EXPECT_EQ(output.Rate(), 11025);
    EXPECT_EQ(output.Count(), 4);
    EXPECT_EQ(output.Channels(), 2);
    EXPECT_EQ(events, "started bearer;stopped;stopped;started result;");
}

TEST_F(PlaybackSessionTest, RefusalIsReturnedAndLeavesItIdle) {
    output.refuse = true;
    const Result<void> played = session.Play(Sound::Bearer);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error().detail, "no sound server");
    EXPECT_EQ(session.GetState(), State::Idle);
    EXPECT_EQ(session.Buffer(), nullptr);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(events, "");

    // A waiting sound the player refuses at Done: idle, the reason returned.
    output.refuse = false;
    ASSERT_TRUE(session.Play(Sound::Bearer));
    ASSERT_TRUE(session.Play(Sound::Modulation));
    output.refuse = true;
    const Result<void> next = session.Done();
    ASSERT_FALSE(next);
    EXPECT_EQ(session.GetState(), State::Idle);
    EXPECT_EQ(session.Buffer(), nullptr);
}

// Closing: the device stops before the buffer goes, and the notice of the
// closed playback is dropped so that it cannot end a later one.
TEST_F(PlaybackSessionTest, EndAndTeardownStopTheDeviceFirst) {
    ASSERT_TRUE(session.Play(Sound::Bearer));
    session.End();
    EXPECT_EQ(output.forgets, 1);
    EXPECT_FALSE(output.bufferGoneWhileRead);
    {
        FakeOutput other;
        auto teardown = std::make_unique<PlaybackSession>(
            other, [this](Sound s) { return std::optional(sounds.at(s)); });
        other.session = teardown.get();
        ASSERT_TRUE(teardown->Play(Sound::Modulation));
        teardown.reset();
        EXPECT_EQ(other.stops, 1);
        EXPECT_EQ(other.forgets, 1);
    }
}

} // namespace
