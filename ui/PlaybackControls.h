// PlaybackControls: the window's playing: Play and Stop, File > Play Bearer
// and Play Modulation, Space on the Bearer, Modulation and Result pages,
// where playing starts (a click on a picture) and Loop, the time shown
// beside Play, and the player's end-of-playback notice (MM_WOM_DONE).
//
// It owns the playback session (PlaybackSession.h) and its way to the
// player. The result plays scaled to full range, both channels of a stereo
// result together; an input plays at its own level. A sound plays from the
// position clicked to its end, or with Loop the part the time view shows
// (from the position when it lies in it), again and again. The Play button
// reads "&Play" while idle and "Sto&p" while a sound plays or stops; File >
// Morph (Morph1) is disabled while a sound plays, Morph > Morph Now (Morph2)
// is not: a morph while a sound plays replaces the result and the sound
// goes on. A refusal of the player, or a playback the sound server broke
// off, is shown in the status bar.
//
// Talks with TForm1 both ways: TForm1 hands it the play commands and the
// player's notices; it reads the window's sounds through SoundOf and
// ResultChannels, and asks PlayResult when the result is to be played, as
// the window then morphs first when the curves changed. UI thread only;
// lives with the window.
#pragma once

#include "ui/PlaybackSession.h"
#include "ui/PlayerOutput.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Block;
class QMainWindow;
class TimeNavigator;
class WindowPages;
struct Form1Widgets;

class PlaybackControls : public QObject {
    Q_OBJECT
public:
    using Sound = PlaybackSession::Sound;

    PlaybackControls(QMainWindow& window, Form1Widgets& widgets, WindowPages& pages,
                     TimeNavigator& navigator);
    ~PlaybackControls() override;

    // Plays sound (after the one that plays has stopped).
    void Play(Sound sound);
    // Play: stops what plays, else asks PlayResult.
    void PlayOrStop();
    // Space on a page: stops its sound when it plays, else plays it.
    void Toggle(Sound sound);
    // The player's MM_WOM_DONE.
    void Done();
    // Ends a playback at once (closing, teardown).
    void End() { m_Session.End(); }

    std::optional<Sound> PlayingSound() const { return m_Session.PlayingSound(); }
    // The samples the player reads; null while no sound plays or stops.
    const std::vector<std::int16_t>* Buffer() const { return m_Session.Buffer(); }
    // Where Play starts, a fraction of the length.
    double Position() const { return m_dPlayFraction; }
    // The time of the position beside Play, unless a sound plays.
    void ShowPosition();
    // The play commands follow the sounds there are.
    void UpdateCommands();

    std::function<std::shared_ptr<const Block>(Sound)> SoundOf;
    // The result's one or two channels; none before the first morph.
    std::function<std::vector<const Block*>()> ResultChannels;
    // Their joint peak, as ResultPeak (block/ScaledSamples.h) gives it.
    std::function<double()> ResultPeak;
    std::function<void()> PlayResult;

private:
    std::optional<PlaybackSession::Samples> SamplesOf(Sound sound) const;
    // The frames Play plays of a sound of frames: from the position to the
    // end, or with Loop the part shown; all when that is less than two.
    std::pair<std::int64_t, std::int64_t> PlayedFrames(std::int64_t frames) const;
    // The part of the result Play plays as the player gets it: one or both
    // channels scaled as one; none when it is silent or not finite
    // everywhere.
    std::optional<PlaybackSession::Samples> ResultSamples() const;
    void ShowFailure(const ::Result<void>& played);
    void SetPosition(double fraction);
    // The part Play plays: from the position to the end, or with Loop the
    // part shown (from the position when it lies in it).
    std::pair<double, double> Range() const;
    void ShowTime(double seconds);
    void Changed();
    void UpdatePlayButton();

    Form1Widgets& w;
    WindowPages& m_Pages;
    TimeNavigator& m_Navigator;
    PlayerOutput m_Output;
    PlaybackSession m_Session;
    double m_dPlayFraction = 0.0;
    // Loop starts the part again: from its start.
    bool m_bLoopRepeat = false;
};
