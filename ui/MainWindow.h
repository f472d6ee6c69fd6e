// TForm1: the main window. It takes every command and hands it to the room
// that holds its job:
//   WindowPages       the pages, menus and pictures (view, cursor);
//   InputSounds       the bearer and the modulation, and their loading;
//   MixFunctions      the Balance and Compression curves and .mix files;
//   EditHistory       Edit > Undo and Redo;
//   MorphCommands     the Morph command, Auto Morph and the result shown;
//   PlaybackControls  Play, Space, the play position and Loop;
//   SessionCommands   sessions and recent files;
//   TimeNavigator     the shared time view: zoom, scroll, the time scale;
//   PointerReadout    the status bar's readout of the pointer.
// The rooms tell the window what concerns the others through their hooks
// (a sound installed, a result shown, the curves restored), which the
// window connects here; each room's header says what it does and which way
// it talks.
//
// Every question to the user goes through the Dialogs given at construction,
// which must outlive the window; the sound loads ask their channel
// question through it too. A failed read or write is shown from the error
// it returns, in a box titled "Error". UI thread only.
#pragma once

#include "block/Block.h"
#include "ui/Dialogs.h"
#include "ui/Form1Widgets.h"
#include "ui/MorphJob.h"
#include "ui/PlaybackSession.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class EditHistory;
class InputSounds;
class MixFunctions;
class MorphCommands;
class PlaybackControls;
class PointerReadout;
class SessionCommands;
class TimeNavigator;
class UnsavedWork;
class WindowPages;
struct RecentFile;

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

    // Loading a file dropped onto the Bearer or the Modulation page.
    void LoadBearerFile(const QString& fileName);
    void LoadModulationFile(const QString& fileName);

    // State, for the commands' callers and the tests.
    const Block* Bearer() const;
    const Block* Modulation() const;
    const Block* Result() const;
    // A stereo result's right channel; null for a mono result.
    const Block* ResultRight() const;
    const Block& Balance() const;
    const Block& Compression() const;
    double PlayPosition() const;
    // The inputs or curves changed since the result was made.
    bool ResultOutOfDate() const;
    double ModulationLevel() const;
    bool MixChanged() const;
    // The Morph command runs.
    bool Morphing() const;
    // An auto morph is waiting or running.
    bool AutoMorphing() const;
    const MorphJob& AutoMorphTask() const;
    std::optional<Sound> PlayingSound() const;
    // The samples the player reads; null while no sound plays or stops.
    const std::vector<std::int16_t>* PlayBuffer() const;
    QString StatusText(int panel) const;
    TimeNavigator& Navigator() const { return *m_pNavigator; }
    PointerReadout& Readout() const { return *m_pReadout; }

signals:
    // A morph pass began: pass counts from 0, frames is the engine's F.
    void MorphProgress(int pass, int frames);
    // A new result is shown, from the Morph command or an auto morph.
    void ResultChanged();

protected:
    // Routes the player's MM_WOM_DONE to the playback controls.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ConnectRooms();
    void ConnectCommands();
    // The curves' points follow the bearer and its block size.
    void UpdateCurveResolution();
    void LoadRecentFile(const RecentFile& file);
    std::shared_ptr<const Block> SoundBlock(Sound sound) const;

    Dialogs& m_Dialogs;
    // Children of the window, made in this order: each room gets those it
    // works with.
    WindowPages* m_pPages = nullptr;
    TimeNavigator* m_pNavigator = nullptr;
    PointerReadout* m_pReadout = nullptr;
    EditHistory* m_pHistory = nullptr;
    // Destroyed before the window's children, whose widgets they use.
    std::unique_ptr<MixFunctions> m_pMix;
    std::unique_ptr<InputSounds> m_pInputs;
    std::unique_ptr<MorphCommands> m_pMorph;
    std::unique_ptr<PlaybackControls> m_pPlay;
    std::unique_ptr<SessionCommands> m_pSessions;
    // What closing would lose.
    std::unique_ptr<UnsavedWork> m_pUnsaved;
};
