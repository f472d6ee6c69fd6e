// The window's playback states as the user sees them, and a window holding a
// morphed result ready to play.
#pragma once

#include "player/WavePlayer.h"

#include "WindowFixture.h"

#include <QAction>
#include <QPushButton>

#include <cmath>

// "Idle", "Playing" or "Stopping" from the play buffer, the caption of the
// Play button and the File > Morph item; anything else says what is off.
inline QString PlaybackState(const TForm1& w) {
    if (!w.Morph2->isEnabled()) {
        return "Morph2 disabled";
    }
    const bool buffer = w.PlayBuffer() != nullptr;
    const QString caption = w.PlayButton->text();
    const bool morph1 = w.Morph1->isEnabled();
    if (!buffer && caption == "&Play" && morph1) {
        return "Idle";
    }
    if (buffer && caption == "Sto&p") {
        return morph1 ? "Stopping" : "Playing";
    }
    return QString("buffer %1, caption %2, Morph1 %3")
        .arg(buffer ? "set" : "null", caption, morph1 ? "enabled" : "disabled");
}

// The bearer and the modulation are sines with a period of 50 samples; the
// morph of the two is a sine of that period as well, at the bearer's rate.
// The dialogs' records start afresh afterwards.
inline bool MorphSines(WindowFixture& f, double seconds, std::int32_t rate) {
    const auto count = static_cast<std::int32_t>(std::lround(seconds * rate));
    f.LoadBearer(f.Sine("bearer.wav", count, rate));
    f.LoadModulation(f.Sine("modulation.wav", 8000, rate));
    MorphNow(*f.form);
    const bool morphed = f.form->Result() != nullptr && f.form->PlayButton->isEnabled() &&
                         f.dialogs.unanswered.isEmpty() && f.dialogs.messages.isEmpty();
    f.dialogs.ClearRecords();
    return morphed;
}
