/*
 * Each timer tick reads the player's position in microseconds and sets the picture's cursor in
 * seconds, or ends the following.
 */
#include "ui/PlaybackCursor.h"

#include "player/WavePlayer.h"
#include "ui/SignalImage.h"

#include <utility>

PlaybackCursor::PlaybackCursor(QObject* parent) : QObject(parent) {
    m_Timer.setInterval(kIntervalMs);
    connect(&m_Timer, &QTimer::timeout, this, &PlaybackCursor::Update);
}

void PlaybackCursor::Follow(SignalImage* image, std::shared_ptr<const Block> sound) {
    // Comes first, while m_pImage and m_pSound still name the earlier picture whose cursor has to
    // go.
    Stop();
    m_pImage = image;
    m_pSound = std::move(sound);
    m_Timer.start();
    Update();
}

void PlaybackCursor::Stop() {
    m_Timer.stop();
    // A picture that shows another block by now keeps its cursor, which no longer belongs to this
    // sound.
    if (m_pImage && m_pImage->ShownBlock() == m_pSound.get()) {
        m_pImage->ClearCursor();
    }
    m_pImage = nullptr;
    m_pSound.reset();
}

void PlaybackCursor::Update() {
    const qint64 heard = PlayedUSecs();
    if (heard < 0 || !m_pImage || m_pImage->ShownBlock() != m_pSound.get()) {
        Stop();
        return;
    }
    m_pImage->SetCursorPosition(static_cast<double>(heard) / 1e6);
}
