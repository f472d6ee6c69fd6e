// The player with no sound server to talk to: PULSE_SERVER names a socket
// that does not exist. A program of its own, so no earlier test has made Qt
// cache a device.
#include "player/WavePlayer.h"

#include "tests/sound/SoundCheck.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(NoServer, PlayFailsAtOnceWithOneLine) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/kelvane-test/pulse/native", 1);
    const std::vector<std::int16_t> tone = MakeTone({440}, 8000, 44100, 1.0);
    DoneWindow window;
    // A second attempt must fail the same way: nothing was left half open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        QElapsedTimer clock;
        clock.start();
        StderrCapture err;
        const bool played =
            PlayWave(&window, tone.data(), static_cast<std::int32_t>(tone.size()), 1, 44100);
        const std::string text = err.Text();
        EXPECT_FALSE(played);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(text.rfind("kelvane: cannot play: no sound server", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_FALSE(WaveIsPlaying());
        EXPECT_EQ(PlayedUSecs(), -1);
        StopWave();
        RunEventsFor(200);
        EXPECT_EQ(window.doneCount, 0);
    }
}

} // namespace
