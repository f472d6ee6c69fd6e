// TForm1: the main window. It owns every sound of the program (the bearer,
// the modulation and the last result) and both mix functions with their
// editors, and runs every command: loading the sounds, drawing and storing
// the mix functions, the morph, listening to the inputs, playing and saving
// the result, help, About and closing.
//
// Every question to the user goes through the Dialogs given at construction,
// which must outlive the window; the window installs it for the WAV reader
// and writer too. The Morph command runs the engine on a worker thread;
// meanwhile the window paints and shows the progress but takes no command
// except Esc, which stops it. UI thread only.
//
// Auto morph (Morph > Auto Morph, off at start): every finished stroke, a
// loaded .mix file, a new bearer or modulation and another block size start
// the same morph in the background (ui/AutoMorph) while the window stays
// usable; a newer change stops the running one, so only the newest settings
// finish. A finished auto morph shows its result as the Morph command does,
// but leaves the active page alone, as the user may be drawing on it; a
// stopped one changes nothing. It does not ask for missing sounds (it waits
// for both) and shows a refusal of the modulation in the status bar instead
// of a message box. The sounds are shared, immutable blocks, so a worker that
// still reads one keeps it alive.
//
// Playback: Play hands the result's samples to the player (audio/WavePlayer),
// File > Play Bearer and Play Modulation the input's samples at their own
// level, and Space on the Bearer, Modulation or Result page plays or stops
// that page's sound. One sound plays at a time, from m_pPlayBuffer, which the
// player reads until StopWave has returned; the buffer is released only
// after that, when the player's MM_WOM_DONE arrives (MMWomDone), or when the
// window closes or goes. A sound asked for while another plays waits until
// MMWomDone has released the other's buffer. States, whatever sound plays:
// Idle (no buffer, "&Play", Morph1 enabled), Playing (buffer, "Sto&p", Morph1
// disabled) and Stopping (buffer, "Sto&p", Morph1 enabled, waiting for
// MM_WOM_DONE). Morph2 stays enabled: a morph while a sound plays replaces
// the result and the sound goes on. MM_WOM_DONE is handled also while a
// morph runs. While a sound plays, a cursor on its picture follows the heard
// position.
#pragma once

#include "block/Block.h"
#include "morph/Morph.h"
#include "ui/AutoMorph.h"
#include "ui/CurveEditor.h"
#include "ui/DialogWaveUser.h"
#include "ui/Dialogs.h"
#include "ui/MorphTask.h"
#include "ui/PlaybackCursor.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QTabWidget;
class PaintBox;
class SignalImage;
class StatusPanels;
class TabSheet;
class WaveUser;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The sounds that can be played.
    enum class Sound { Bearer, Modulation, Result };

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

    // Loading a file dropped onto the Bearer or the Modulation page.
    void LoadBearerFile(const QString& fileName);
    void LoadModulationFile(const QString& fileName);

    // State, for the commands' callers and the tests.
    const Block* Bearer() const { return m_pBearer.get(); }
    const Block* Modulation() const { return m_pModulation.get(); }
    const Block* Result() const { return m_pResult.get(); }
    const Block& Balance() const { return m_Balance; }
    const Block& Compression() const { return m_Compression; }
    double ModulationLevel() const { return m_dModulationLevel; }
    bool MixChanged() const { return m_bMixChanged; }
    bool Morphing() const { return m_bMorphing; }
    // An auto morph is waiting or running.
    bool AutoMorphing() const { return m_AutoMorph.Busy(); }
    const AutoMorph& AutoMorphTask() const { return m_AutoMorph; }
    // The sound that plays, or that waits to play once the one before it has
    // stopped; none while idle or stopping.
    std::optional<Sound> PlayingSound() const;
    // The samples the player reads; null while no sound plays or stops.
    const std::vector<std::int16_t>* PlayBuffer() const {
        return m_pPlayBuffer ? &*m_pPlayBuffer : nullptr;
    }
    QString StatusText(int panel) const;

    // The components, named as the window was designed.
    FileDialogSettings OpenDialog1;
    FileDialogSettings SaveDialog1;
    QTabWidget* MixPageControl;
    TabSheet* MixTabSheet;
    TabSheet* ResultTabSheet;
    SignalImage* Image3;
    QTabWidget* InputPageControl;
    TabSheet* BearerTabSheet;
    SignalImage* Image1;
    TabSheet* TuneTabSheet;
    SignalImage* Image2;
    QPushButton* LoadOneButton;
    QLabel* Label2;
    QComboBox* Size1ComboBox;
    QPushButton* LoadTwoButton;
    QLabel* Label1;
    QComboBox* Size2ComboBox;
    QPushButton* PlayButton;
    QPushButton* SaveButton;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Morph1;
    QAction* Exit1;
    QAction* LoadBearer1;
    QAction* LoadModulation1;
    QMenu* Help1;
    QAction* About1;
    QPushButton* LoadMixButton;
    QPushButton* SaveMixButton;
    FileDialogSettings MixSaveDialog;
    FileDialogSettings MixOpenDialog;
    PaintBox* MixPaintBox;
    QMenu* Mix1;
    QAction* Load1;
    QAction* Save1;
    TabSheet* CompressTabSheet;
    PaintBox* CompressPaintBox;
    QAction* Help2;
    StatusPanels* StatusBar1;
    QAction* Morph2;
    // The Morph menu: the Morph command (Morph2) and Auto Morph.
    QMenu* MorphMenu1;
    QAction* AutoMorph1;
    // File > Play Bearer and Play Modulation.
    QAction* PlayBearer1;
    QAction* PlayModulation1;
    // The View menu: the three pictures as waveforms or as spectrograms.
    QMenu* View1;
    QAction* Waveform1;
    QAction* Spectrogram1;

signals:
    // A morph pass began: pass counts from 0, frames is the engine's F.
    void MorphProgress(int pass, int frames);
    // A new result is shown, from the Morph command or an auto morph.
    void ResultChanged();

protected:
    // Routes the player's MM_WOM_DONE to MMWomDone.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateDialogs();
    void CreatePages();
    void CreateMenus();
    void CreateViewMenu();
    void ViewChanged();
    void CreateStatusBar();
    void CreatePlayKeys();
    void FormCreate();

    bool LoadSound(const QString& title, std::shared_ptr<const Block>& slot, SignalImage* image,
                   const QString& pictureTitle, std::optional<QString> fileName);
    void LoadBearer(std::optional<QString> fileName);
    void LoadModulation(std::optional<QString> fileName);
    QString SoundStatus(const QString& kind, const Block* sound) const;
    static std::int32_t BlockSize(const QComboBox* comboBox);
    MorphSettings CurrentSettings() const;
    // The modulation cannot be morphed at these settings.
    bool ModulationRefused(const MorphSettings& settings) const;

    void MixPaintBoxPaint(Canvas& canvas);
    void CompressPaintBoxPaint(Canvas& canvas);
    void PaintMix(Canvas& canvas, const Block& function, const CurveEditor& editor,
                  const PaintBox* box, const char* title);
    void MorphProgressChanged(int pass, int frames);

    // A mix function was changed (m_bMixChanged), by a stroke or a load.
    void MixWasChanged();
    void StrokeWrote();
    void StrokeFinished();
    // The morph's inputs changed: an auto morph starts when it is on.
    void InputsChanged();
    void AutoMorph1Click(bool checked);
    void StartAutoMorph();
    void StopAutoMorph();
    void AutoMorphCompleted(std::shared_ptr<const Block> result);

    std::shared_ptr<const Block> SoundOf(Sound sound) const;
    SignalImage* ImageOf(Sound sound) const;
    // Plays the sound, after the one that plays has stopped.
    void StartSound(Sound sound);
    // Space on a page: stops its sound when it plays, else plays it.
    void ToggleSound(Sound sound);
    // Playing -> Stopping: the device stops, the buffer waits for MM_WOM_DONE.
    void StopPlayback();
    // The play commands follow the sounds there are.
    void UpdateSoundCommands();
    void UpdatePlayButton();

    // The end of a playback, natural or after Stop: back to Idle, then the
    // sound that waited starts.
    void MMWomDone();
    // Ends a playback at once and releases its buffer (closing, teardown).
    void EndPlayback();

    Dialogs& m_Dialogs;
    DialogWaveUser m_WaveUser;
    WaveUser* m_pPreviousWaveUser = nullptr;
    MorphTask m_MorphTask;
    bool m_bMorphing = false;
    AutoMorph m_AutoMorph;
    // Counts the changes of the mix functions; an auto morph clears
    // m_bMixChanged only when none came after its start.
    std::uint64_t m_iMixVersion = 0;
    std::uint64_t m_iAutoMorphMix = 0;
    bool m_bStrokeChanged = false;
    QShortcut* m_pBearerKey = nullptr;
    QShortcut* m_pModulationKey = nullptr;
    QShortcut* m_pResultKey = nullptr;

    std::shared_ptr<const Block> m_pBearer;
    std::shared_ptr<const Block> m_pModulation;
    std::shared_ptr<const Block> m_pResult;
    // The samples handed to the player while a sound plays or stops; the
    // player reads them, so they never change or move until StopWave.
    std::optional<std::vector<std::int16_t>> m_pPlayBuffer;
    // Whose samples m_pPlayBuffer holds, and the sound asked for meanwhile.
    std::optional<Sound> m_ePlaying;
    std::optional<Sound> m_eNextSound;
    PlaybackCursor m_Cursor;
    const std::int32_t m_iMixSize = kMixSize;
    double m_dModulationLevel = 0.0;
    bool m_bMixChanged = true;
    Block m_Balance;
    Block m_Compression;
    CurveEditor m_BalanceEditor;
    CurveEditor m_CompressionEditor;
};
