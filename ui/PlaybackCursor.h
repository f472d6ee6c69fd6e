// PlaybackCursor: moves the cursor of a sound's picture along with the
// player while that sound plays.
//
// Follow starts it: about 30 times a second the picture's cursor is set to
// the player's heard position (PlayedUSecs). The cursor goes, and the
// following ends, on Stop, when the player plays nothing, and as soon as
// the picture shows something other than the followed sound (a new result
// or a newly loaded sound took its place). The sound is kept alive while it
// is followed, so that a block at the same address can never pass for it.
// UI thread only.
#pragma once

#include "block/Block.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class SignalImage;

class PlaybackCursor : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 33;

    explicit PlaybackCursor(QObject* parent = nullptr);

    // startSeconds: where in the sound the player's first sample is.
    void Follow(SignalImage* image, std::shared_ptr<const Block> sound, double startSeconds = 0.0);
    void Stop();
    bool Following() const { return m_Timer.isActive(); }

    // Each move of the cursor, with its time in the sound.
    std::function<void(double seconds)> Moved;

private:
    void Update();

    QTimer m_Timer;
    QPointer<SignalImage> m_pImage;
    std::shared_ptr<const Block> m_pSound;
    double m_dStartSeconds = 0.0;
};
