// TForm1: the main window. It owns every sound of the program (the bearer,
// the modulation and the last result) and both mix functions with their
// editors, and runs every command: loading the sounds, drawing and storing
// the mix functions, the morph, playing and saving the result, help, About
// and closing.
//
// Every question to the user goes through the Dialogs given at construction,
// which must outlive the window; the window installs it for the WAV reader
// and writer too. The morph runs on a worker thread; meanwhile the window
// paints and shows the progress but takes no command except Esc, which
// stops it. UI thread only.
//
// Playback: Play hands the result's samples to the player (audio/WavePlayer),
// which reads them from m_pPlayBuffer until StopWave has returned; the
// buffer is released only after that, when the player's MM_WOM_DONE arrives
// (MMWomDone), or when the window closes or goes. States: Idle (no buffer,
// "&Play", Morph1 enabled), Playing (buffer, "Sto&p", Morph1 disabled) and
// Stopping (buffer, "Sto&p", Morph1 enabled, waiting for MM_WOM_DONE).
// Morph2 stays enabled: a morph while a sound plays replaces the result and
// the sound goes on. MM_WOM_DONE is handled also while a morph runs.
#pragma once

#include "block/Block.h"
#include "morph/Morph.h"
#include "ui/CurveEditor.h"
#include "ui/DialogWaveUser.h"
#include "ui/Dialogs.h"
#include "ui/MorphTask.h"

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
class QTabWidget;
class PaintBox;
class SignalImage;
class StatusPanels;
class TabSheet;
class WaveUser;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Commands.
    void LoadOneButtonClick();
    void LoadTwoButtonClick();
    void MorphButtonClick();
    void PlayButtonClick();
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
    // The View menu: the three pictures as waveforms or as spectrograms.
    QMenu* View1;
    QAction* Waveform1;
    QAction* Spectrogram1;

signals:
    // A morph pass began: pass counts from 0, frames is the engine's F.
    void MorphProgress(int pass, int frames);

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
    void FormCreate();

    bool LoadSound(const QString& title, std::unique_ptr<Block>& slot, SignalImage* image,
                   const QString& pictureTitle, std::optional<QString> fileName);
    void LoadBearer(std::optional<QString> fileName);
    void LoadModulation(std::optional<QString> fileName);
    QString SoundStatus(const QString& kind, const Block* sound) const;
    static std::int32_t BlockSize(const QComboBox* comboBox);

    void MixPaintBoxPaint(Canvas& canvas);
    void CompressPaintBoxPaint(Canvas& canvas);
    void PaintMix(Canvas& canvas, const Block& function, const CurveEditor& editor,
                  const PaintBox* box, const char* title);
    void MorphProgressChanged(int pass, int frames);

    // The end of a playback, natural or after Stop: back to Idle.
    void MMWomDone();
    // Ends a playback at once and releases its buffer (closing, teardown).
    void EndPlayback();
    // The result's sample rate: the integer nearest to 1 / its spacing.
    std::int32_t ResultRate() const;

    Dialogs& m_Dialogs;
    DialogWaveUser m_WaveUser;
    WaveUser* m_pPreviousWaveUser = nullptr;
    MorphTask m_MorphTask;
    bool m_bMorphing = false;

    std::unique_ptr<Block> m_pBearer;
    std::unique_ptr<Block> m_pModulation;
    std::unique_ptr<Block> m_pResult;
    // The samples handed to the player while a sound plays or stops; the
    // player reads them, so they never change or move until StopWave.
    std::optional<std::vector<std::int16_t>> m_pPlayBuffer;
    const std::int32_t m_iMixSize = kMixSize;
    double m_dModulationLevel = 0.0;
    bool m_bMixChanged = true;
    Block m_Balance;
    Block m_Compression;
    CurveEditor m_BalanceEditor;
    CurveEditor m_CompressionEditor;
};
