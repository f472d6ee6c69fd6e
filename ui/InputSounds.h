// InputSounds: the window's bearer and modulation: loading them (the open
// dialog, a dropped file, a recent file, a session's), what the user is
// told on the way, and what the morph needs of them.
//
// A load reads the file first (SoundLoading.h: the channel question through
// the window's Dialogs, a two-channel file keeping both channels); a file
// that cannot be read is explained in a box titled "Error", and the sound
// and picture there were stay (the no-signal picture where there was none).
// A cut-short file's note is shown, then the sound is installed: drawn on
// its page (which comes to the front), the status bar's panel says its
// length ("Bearer: 1.234 s", "Modulation: not loaded"), and it becomes a
// recent file. The bearer is the time line of the pictures and the curves
// and is drawn behind them; the modulation's level is measured at the block
// size of the moment (the Modulation signal seems empty? check). When the
// two sounds have different sample rates the status bar notes it.
//
// Talks with TForm1 both ways: TForm1 asks for loads and reads the sounds;
// the room calls Installed after a new sound is in place, so that the
// window updates its commands and morphs again under Auto Morph. UI thread
// only; lives with the window.
#pragma once

#include "morph/Morph.h"
#include "ui/MorphJob.h"
#include "ui/PlaybackSession.h"
#include "ui/SessionFile.h"
#include "ui/SoundLoading.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Dialogs;
class MixFunctions;
class TimeNavigator;
class WindowPages;
struct Form1Widgets;

class InputSounds {
public:
    using Sound = PlaybackSession::Sound;

    // A sound as read from its file, with where it came from.
    struct Read {
        InputSound sound;
        SessionSound file;
    };

    InputSounds(Form1Widgets& widgets, Dialogs& dialogs, WindowPages& pages,
                TimeNavigator& navigator, MixFunctions& mix);

    // Asks for a file when none is given, reads it and installs it; false
    // when nothing new was loaded.
    bool Load(Sound sound, std::optional<QString> fileName);
    // Reads fileName (channel -1: decided, asking as the file needs);
    // a failure is shown and nothing is kept.
    std::optional<Read> ReadFile(const QString& fileName, std::int32_t channel);
    // A session's sound at its place, or where the user says it went
    // (what: "bearer" or "modulation"); none when cancelled or unread.
    std::optional<Read> FindSessionSound(const SessionSound& sound, const QString& what);
    // The read sound in its slot and picture, with all that follows it.
    void Install(Sound sound, Read read);

    const std::shared_ptr<const Block>& Bearer() const { return m_pBearer; }
    const std::shared_ptr<const Block>& Modulation() const { return m_pModulation; }
    // Where a loaded sound came from; none while it is not loaded.
    std::optional<SessionSound> File(Sound sound) const;
    // The window's caption: the loaded sounds' file names before the
    // program's name, which stands alone while none is loaded.
    QString Caption() const;
    double ModulationLevel() const { return m_dModulationLevel; }
    // Counts the sounds installed: a result made before is out of date.
    std::uint64_t Version() const { return m_iVersion; }

    // Stereo Result is on and the bearer has two channels.
    bool MorphsStereo() const;
    // The modulation cannot be morphed at these settings.
    bool ModulationRefused(const MorphSettings& settings) const;
    // The morph's inputs with these curves and settings: both channels of
    // each sound for a stereo morph.
    MorphJob::Inputs Inputs(std::shared_ptr<const Block> balance,
                            std::shared_ptr<const Block> compression,
                            const MorphSettings& settings) const;

    std::function<void(Sound)> Installed;

private:
    void ShowStatus(Sound sound);
    void ShowRates();

    Form1Widgets& w;
    Dialogs& m_Dialogs;
    WindowPages& m_Pages;
    TimeNavigator& m_Navigator;
    MixFunctions& m_Mix;

    std::optional<SessionSound> m_BearerFile;
    std::optional<SessionSound> m_ModulationFile;
    std::shared_ptr<const Block> m_pBearer;
    std::shared_ptr<const Block> m_pModulation;
    // Both channels of a two-channel bearer or modulation; null otherwise.
    InputSound m_BearerChannels;
    InputSound m_ModulationChannels;
    double m_dModulationLevel = 0.0;
    // The level of the modulation's other channel, for a stereo morph.
    double m_dOtherModulationLevel = 0.0;
    std::uint64_t m_iVersion = 0;
};
