// TForm1: the main window. It owns every sound of the program (the bearer,
// the modulation and the last result) and takes every command; each command
// is carried out by the room that holds its job:
//   WindowPages       the pages, menus and pictures (view, cursor);
//   MixFunctions      the Balance and Compression curves and .mix files;
//   MorphRuns         the Morph command and Auto Morph, in the background;
//   PlaybackSession   which sound plays and its buffer's life.
//
// Every question to the user goes through the Dialogs given at construction,
// which must outlive the window; the sound loads ask their channel
// question through it too. A failed read or write is shown from the
// error it returns, in a box titled "Error". UI thread only.
//
// The Morph command returns at once; until its result arrives the window
// paints and shows the progress but takes no command except Esc, which
// stops it. Auto morph (Morph > Auto Morph, off at start): every finished
// stroke, a loaded .mix file, a new bearer or modulation and another block
// size start the same morph in the background while the window stays
// usable; only the newest settings finish. A finished auto morph shows its
// result as the Morph command does, but leaves the active page alone, as the
// user may be drawing on it; a stopped one changes nothing. It does not ask
// for missing sounds (it waits for both) and shows a refusal of the
// modulation in the status bar instead of a message box. The sounds are
// shared, immutable blocks, so a worker that still reads one keeps it alive.
//
// Edit > Undo and Redo take back and redo every change of the curves
// (strokes, a loaded .mix file, the curve tools) and of the block sizes,
// each named in the menu ("Undo Balance Stroke").
//
// Stereo Result (Morph menu, off at start): a two-channel bearer is
// morphed channel by channel, each with the same channel of a two-channel
// modulation or with the modulation's one channel, into a two-channel result
// scaled as one: drawn as two pictures, played and saved in stereo. A
// two-channel file therefore always keeps both channels when it is loaded
// (SoundLoading.h). With it off nothing changes.
//
// Playback: Play plays the result (morphing first when the mix functions
// changed), File > Play Bearer and Play Modulation the inputs at their own
// level, Space on the Bearer, Modulation or Result page plays or stops that
// page's sound. The Play button reads "&Play" while idle and "Sto&p" while a
// sound plays or stops; File > Morph is disabled while a sound plays;
// Morph2 stays enabled: a morph while a sound plays replaces the result and
// the sound goes on. A refusal of the player is shown in the status bar.
#pragma once

#include "block/Block.h"
#include "morph/Morph.h"
#include "ui/Dialogs.h"
#include "ui/Form1Widgets.h"
#include "ui/MorphRuns.h"
#include "ui/PlaybackSession.h"
#include "ui/PlayerOutput.h"
#include "ui/SessionFile.h"
#include "ui/SoundLoading.h"
#include "ui/UserSettings.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EditHistory;
class QMimeData;
class PointerReadout;
class TimeNavigator;
class MixFunctions;
class WindowPages;

class TForm1 : public QMainWindow, public Form1Widgets {
    Q_OBJECT
public:
    using Sound = PlaybackSession::Sound;

    explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Commands.
    void LoadOneButtonClick();
    void LoadTwoButtonClick();
    void MorphButtonClick();
    void PlayButtonClick();
    void PlayBearer1Click();
    void PlayModulation1Click();
    void SaveButtonClick();
    void LoadMixButtonClick();
    void SaveMixButtonClick();
    void Exit1Click();
    void About1Click();
    void Help2Click();
    void FormCloseQuery(bool& canClose);
    void OpenSession1Click();
    void SaveSession1Click();

    // Opening a session (a dropped one, a recent one); false when it did
    // not open (unreadable, a sound not found or not read), and nothing
    // changed.
    bool OpenSessionFile(const QString& fileName);
    void LoadMixFile(const QString& fileName);
    // The session the window would save now.
    Session CurrentSession() const;

    // Loading a file dropped onto the Bearer or the Modulation page.
    void LoadBearerFile(const QString& fileName);
    void LoadModulationFile(const QString& fileName);

    // State, for the commands' callers and the tests.
    const Block* Bearer() const { return m_pBearer.get(); }
    const Block* Modulation() const { return m_pModulation.get(); }
    const Block* Result() const { return m_pResult.get(); }
    // A stereo result's right channel; null for a mono result.
    const Block* ResultRight() const { return m_pResultRight.get(); }
    const Block& Balance() const;
    const Block& Compression() const;
    double PlayPosition() const { return m_dPlayFraction; }
    // The inputs or curves changed since the result was made.
    bool ResultOutOfDate() const;
    double ModulationLevel() const { return m_dModulationLevel; }
    bool MixChanged() const;
    // The Morph command runs.
    bool Morphing() const { return m_Runs.CommandRunning(); }
    // An auto morph is waiting or running.
    bool AutoMorphing() const { return m_Runs.AutoRunning(); }
    const MorphJob& AutoMorphTask() const { return m_Runs.Job(); }
    std::optional<Sound> PlayingSound() const { return m_Session.PlayingSound(); }
    // The samples the player reads; null while no sound plays or stops.
    const std::vector<std::int16_t>* PlayBuffer() const { return m_Session.Buffer(); }
    QString StatusText(int panel) const;
    TimeNavigator& Navigator() const { return *m_pNavigator; }
    PointerReadout& Readout() const { return *m_pReadout; }

signals:
    // A morph pass began: pass counts from 0, frames is the engine's F.
    void MorphProgress(int pass, int frames);
    // A new result is shown, from the Morph command or an auto morph.
    void ResultChanged();

protected:
    // Routes the player's MM_WOM_DONE to the playback session.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ConnectCommands();
    void BuildEditMenu();
    void FitFirstWindow();

    // A sound as read from its file, with where it came from.
    struct ReadSound {
        InputSound sound;
        SessionSound file;
    };
    // Reads fileName (channel -1: asked for a two-channel file); a failure
    // is shown and nothing is kept.
    std::optional<ReadSound> ReadSoundFile(const QString& fileName, std::int32_t channel);
    // Asks for a file when none is given; true when a sound was loaded.
    bool LoadSound(Sound sound, std::optional<QString> fileName);
    // The new sound in its slot and picture, with all that follows it.
    void InstallSound(Sound sound, ReadSound read);
    // A session's sound at its place, or where the user says it went.
    std::optional<ReadSound> FindSessionSound(const SessionSound& sound, const QString& what);
    void FillRecentFiles();
    void OpenRecentFile(const RecentFile& file);
    static std::optional<QString> DroppedSession(const QMimeData* data);
    // Stereo Result is on and the bearer has two channels.
    bool MorphsStereo() const;
    void LoadBearer(std::optional<QString> fileName);
    void LoadModulation(std::optional<QString> fileName);
    MorphSettings CurrentSettings() const;
    // The modulation cannot be morphed at these settings.
    bool ModulationRefused(const MorphSettings& settings) const;
    MorphJob::Inputs CurrentInputs(const MorphSettings& settings) const;

    // The Morph command; false when it did not start (a sound is missing,
    // the modulation is refused, a morph runs).
    bool StartMorphCommand();
    void MorphEnded(MorphStatus status, std::shared_ptr<const Block> result, const QString& failure,
                    std::shared_ptr<const Block> right);
    void MorphProgressChanged(int pass, int frames);
    // Shows a new result (right: its right channel, null when mono);
    // showPage: on the Result page.
    void ShowResult(std::shared_ptr<const Block> result, bool showPage,
                    std::shared_ptr<const Block> right);
    // The result's one or two channels; none before the first morph.
    std::vector<const Block*> ResultChannels() const;
    // The result as the player gets it: one or both channels scaled as one;
    // none when it is silent or not finite everywhere.
    std::optional<PlaybackSession::Samples> ResultSamples() const;

    // The morph's inputs changed: an auto morph starts when it is on.
    void InputsChanged();
    void AutoMorph1Click(bool checked);
    void StartAutoMorph();
    void StopAutoMorph();

    std::shared_ptr<const Block> SoundOf(Sound sound) const;
    void StartSound(Sound sound);
    // Plays the result once the Morph command that starts now has ended.
    void MorphThenPlayResult();
    // Space on a page: stops its sound when it plays, else plays it.
    void ToggleSound(Sound sound);
    void ShowPlayFailure(const ::Result<void>& played);
    // A click on a picture: where Play starts (a fraction of the length).
    void SetPlayPosition(double fraction);
    // The part Play plays: from the position to the end, or with Loop the
    // part shown (from the position when it lies in it).
    std::pair<double, double> PlayRange() const;
    void ShowPlayTime(double seconds);
    void PlaybackChanged();
    // The play commands follow the sounds there are.
    void UpdateSoundCommands();
    void UpdatePlayButton();

    // What a result was made from: the sounds loaded, both block sizes, the
    // curves' version and whether it is stereo. A result made from other
    // inputs than the window's is out of date.
    struct ResultStamp {
        std::uint64_t sounds = 0;
        std::int32_t bearerBlock = 0;
        std::int32_t modulationBlock = 0;
        std::uint64_t mix = 0;
        bool stereo = false;
        bool operator==(const ResultStamp&) const = default;
    };
    ResultStamp CurrentStamp() const;
    QString ResultTitle() const;
    void EndProgress();

    Dialogs& m_Dialogs;
    WindowPages* m_pPages = nullptr;
    std::unique_ptr<MixFunctions> m_pMix;
    EditHistory* m_pHistory = nullptr;
    TimeNavigator* m_pNavigator = nullptr;
    PointerReadout* m_pReadout = nullptr;

    std::optional<SessionSound> m_BearerFile;
    std::optional<SessionSound> m_ModulationFile;
    std::shared_ptr<const Block> m_pBearer;
    std::shared_ptr<const Block> m_pModulation;
    std::shared_ptr<const Block> m_pResult;
    std::shared_ptr<const Block> m_pResultRight;
    // Both channels of a two-channel bearer or modulation; null otherwise.
    InputSound m_BearerChannels;
    InputSound m_ModulationChannels;
    // The result the Morph command replaces: its pictures stay until the
    // new ones are drawn.
    std::shared_ptr<const Block> m_pReplacedResult;
    std::shared_ptr<const Block> m_pReplacedResultRight;
    double m_dModulationLevel = 0.0;
    // The level of the modulation's other channel, for a stereo morph.
    double m_dOtherModulationLevel = 0.0;
    // The mix functions' version the Morph command morphs, and whether Play
    // asked for the result once it arrives.
    std::uint64_t m_iCommandMix = 0;
    bool m_bPlayAfterMorph = false;
    double m_dPlayFraction = 0.0;
    std::uint64_t m_iSoundsVersion = 0;
    ResultStamp m_CommandStamp;
    ResultStamp m_AutoStamp;
    ResultStamp m_ResultStamp;
    // Loop starts the part again: from its start.
    bool m_bLoopRepeat = false;

    PlayerOutput m_Output;
    PlaybackSession m_Session;
    MorphRuns m_Runs;
};
