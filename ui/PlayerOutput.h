// PlayerOutput: the playback session's way to the program's player
// (player/WavePlayer): mono or stereo sounds, whose MM_WOM_DONE goes to the
// window.
// UI thread only, as the player.
#pragma once

#include "player/WavePlayer.h"
#include "ui/PlaybackSession.h"

#include <QCoreApplication>
#include <QObject>

class PlayerOutput final : public PlaybackSession::Output {
public:
    explicit PlayerOutput(QObject* window) : m_pWindow(window) {}

    Result<void> Start(const std::int16_t* samples, std::int32_t count, std::int32_t channels,
                       std::int32_t rate) override {
        Result<void> started =
            StartWave(m_pWindow, samples, count, static_cast<std::int16_t>(channels), rate);
        if (!started) {
            WritePlayFailure(started.error());
        }
        return started;
    }
    void Stop() override { StopWave(); }
    bool IsPlaying() const override { return WaveIsPlaying(); }
    void ForgetDone() override { QCoreApplication::removePostedEvents(m_pWindow, MM_WOM_DONE); }

private:
    QObject* m_pWindow;
};
