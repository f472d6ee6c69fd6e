#include "ui/MainWindow.h"

#include "audio/SoundBlock.h"
#include "audio/SoundSamples.h"
#include "audio/WaveUser.h"
#include "audio/WaveWriter.h"
#include "kelvane/Version.h"
#include "ui/HelpFile.h"
#include "ui/MixFunctions.h"
#include "ui/NumberFormat.h"
#include "ui/PaintBox.h"
#include "ui/SignalImage.h"
#include "ui/StatusPanels.h"
#include "ui/TabSheet.h"
#include "ui/WindowPages.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

#include <utility>

#ifndef KELVANE_DATADIR
#define KELVANE_DATADIR ""
#endif

namespace {

constexpr char kBearerTitle[] = "Choose bearer sound";
constexpr char kModulationTitle[] = "Choose modulation sound";
constexpr char kModulationEmpty[] = "Modulation signal seems empty?";

std::string LocalName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString SoundStatus(const QString& kind, const Block* sound) {
    if (sound == nullptr) {
        return kind + ": not loaded";
    }
    const double seconds = sound->Delta() * sound->GetSize();
    return kind + ": " + FloatToStrF(seconds, 6, 3, QLocale::system()) + " s";
}

} // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_Dialogs(dialogs), m_WaveUser(dialogs), m_Output(this),
      m_Session(m_Output, [this](Sound sound) -> std::optional<PlaybackSession::Samples> {
          const std::shared_ptr<const Block> block = SoundOf(sound);
          if (!block) {
              return std::nullopt;
          }
          // The result is scaled to full range; an input plays at its own level.
          std::optional<std::vector<std::int16_t>> samples =
              sound == Sound::Result ? BlockToSamples(*block) : std::optional(SoundSamples(*block));
          if (!samples) {
              return std::nullopt;
          }
          return PlaybackSession::Samples{std::move(*samples), SoundRate(*block)};
      }) {
    setObjectName("Form1");
    setWindowTitle("Kelvane " KELVANE_VERSION);
    m_pPreviousWaveUser = SetWaveUser(&m_WaveUser);
    m_pPages = new WindowPages(*this, *this);
    m_pMix = std::make_unique<MixFunctions>(dialogs, MixPaintBox, CompressPaintBox);
    ConnectCommands();
    UpdateSoundCommands();
    // Room for pictures of a useful width; the layout scales from there.
    resize(QSize(760, 560).expandedTo(sizeHint()));
}

TForm1::~TForm1() {
    // The player may still be reading the buffer, which goes with the window.
    m_Session.End();
    SetWaveUser(m_pPreviousWaveUser);
}

void TForm1::ConnectCommands() {
    BearerTabSheet->OnWaveDropped = [this](const QString& name) { LoadBearerFile(name); };
    TuneTabSheet->OnWaveDropped = [this](const QString& name) { LoadModulationFile(name); };
    const auto command = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { (this->*handler)(); });
    };
    command(LoadOneButton, &QPushButton::clicked, &TForm1::LoadOneButtonClick);
    command(LoadTwoButton, &QPushButton::clicked, &TForm1::LoadTwoButtonClick);
    command(LoadMixButton, &QPushButton::clicked, &TForm1::LoadMixButtonClick);
    command(SaveMixButton, &QPushButton::clicked, &TForm1::SaveMixButtonClick);
    command(PlayButton, &QPushButton::clicked, &TForm1::PlayButtonClick);
    command(SaveButton, &QPushButton::clicked, &TForm1::SaveButtonClick);
    command(LoadBearer1, &QAction::triggered, &TForm1::LoadOneButtonClick);
    command(LoadModulation1, &QAction::triggered, &TForm1::LoadTwoButtonClick);
    command(PlayBearer1, &QAction::triggered, &TForm1::PlayBearer1Click);
    command(PlayModulation1, &QAction::triggered, &TForm1::PlayModulation1Click);
    command(Morph1, &QAction::triggered, &TForm1::MorphButtonClick);
    command(Morph2, &QAction::triggered, &TForm1::MorphButtonClick);
    command(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    command(Load1, &QAction::triggered, &TForm1::LoadMixButtonClick);
    command(Save1, &QAction::triggered, &TForm1::SaveMixButtonClick);
    command(Help2, &QAction::triggered, &TForm1::Help2Click);
    command(About1, &QAction::triggered, &TForm1::About1Click);
    connect(AutoMorph1, &QAction::toggled, this, &TForm1::AutoMorph1Click);
    connect(BearerKey, &QShortcut::activated, this, [this] { ToggleSound(Sound::Bearer); });
    connect(ModulationKey, &QShortcut::activated, this, [this] { ToggleSound(Sound::Modulation); });
    connect(ResultKey, &QShortcut::activated, this, [this] { ToggleSound(Sound::Result); });

    m_pMix->StrokeFinished = [this] { InputsChanged(); };
    connect(&m_Runs, &MorphRuns::Progress, this, &TForm1::MorphProgressChanged);
    connect(&m_Runs, &MorphRuns::CommandEnded, this, &TForm1::MorphEnded);
    connect(&m_Runs, &MorphRuns::AutoCompleted, this,
            [this](std::shared_ptr<const Block> result, std::uint64_t mixVersion) {
                StatusBar1->SetPanelText(2, "");
                m_pMix->MarkMorphed(mixVersion);
                // The page stays as it is: the user may be drawing on a curve.
                ShowResult(std::move(result), false);
            });
    connect(&m_Runs, &MorphRuns::AutoRefused, this,
            [this] { StatusBar1->SetPanelText(2, kModulationEmpty); });
    connect(&m_Runs, &MorphRuns::AutoFailed, this, [this](const QString& what) {
        StatusBar1->SetPanelText(2, "Auto morph failed: " + what);
    });
    connect(Size1ComboBox, &QComboBox::currentIndexChanged, this, &TForm1::InputsChanged);
    connect(Size2ComboBox, &QComboBox::currentIndexChanged, this, &TForm1::InputsChanged);

    m_Session.Changed = [this] { PlaybackChanged(); };
    m_Session.Started = [this](Sound sound) { m_pPages->FollowPlayback(sound, SoundOf(sound)); };
    m_Session.Stopped = [this] { m_pPages->StopCursor(); };
}

const Block& TForm1::Balance() const {
    return m_pMix->Balance();
}

const Block& TForm1::Compression() const {
    return m_pMix->Compression();
}

bool TForm1::MixChanged() const {
    return m_pMix->Changed();
}

QString TForm1::StatusText(int panel) const {
    return StatusBar1->PanelText(panel);
}

// Loading the sounds.

bool TForm1::LoadSound(const QString& title, std::shared_ptr<const Block>& slot, Sound sound,
                       const QString& pictureTitle, std::optional<QString> fileName) {
    if (!fileName) {
        OpenDialog1.title = title;
        fileName = m_Dialogs.OpenFile(OpenDialog1);
        if (!fileName) {
            return false;
        }
    }
    // Read before the old sound goes, so that the picture never shows a
    // block that is gone; a failed read leaves the slot empty all the same.
    ::Result<SoundFile> loaded = LoadSoundFile(LocalName(*fileName));
    SignalImage* image = m_pPages->ImageOf(sound);
    std::unique_ptr<Block> block;
    if (loaded) {
        block = std::move(loaded.value().block);
        image->ShowBlock(block.get(), pictureTitle);
    } else {
        image->ShowNoSignal();
    }
    slot = std::move(block);
    if (!loaded) {
        ShowFileError(m_Dialogs, loaded.error());
    }
    return slot != nullptr;
}

void TForm1::LoadBearer(std::optional<QString> fileName) {
    const std::shared_ptr<const Block> before = m_pBearer;
    const bool ok =
        LoadSound(kBearerTitle, m_pBearer, Sound::Bearer, "Bearer", std::move(fileName));
    StatusBar1->SetPanelText(0, SoundStatus("Bearer", m_pBearer.get()));
    if (ok) {
        InputPageControl->setCurrentWidget(BearerTabSheet);
    }
    UpdateSoundCommands();
    if (m_pBearer != before) {
        InputsChanged();
    }
}

void TForm1::LoadModulation(std::optional<QString> fileName) {
    const std::shared_ptr<const Block> before = m_pModulation;
    const bool ok = LoadSound(kModulationTitle, m_pModulation, Sound::Modulation, "Modulation",
                              std::move(fileName));
    StatusBar1->SetPanelText(1, SoundStatus("Modulation", m_pModulation.get()));
    if (ok) {
        m_dModulationLevel =
            AnalyzeModulation(*m_pModulation, WindowPages::BlockSize(Size2ComboBox));
        InputPageControl->setCurrentWidget(TuneTabSheet);
    }
    UpdateSoundCommands();
    if (m_pModulation != before) {
        InputsChanged();
    }
}

void TForm1::LoadOneButtonClick() {
    LoadBearer(std::nullopt);
}
void TForm1::LoadTwoButtonClick() {
    LoadModulation(std::nullopt);
}
void TForm1::LoadBearerFile(const QString& fileName) {
    LoadBearer(fileName);
}
void TForm1::LoadModulationFile(const QString& fileName) {
    LoadModulation(fileName);
}

// Morphing.

MorphSettings TForm1::CurrentSettings() const {
    MorphSettings settings;
    settings.bearerBlock = WindowPages::BlockSize(Size1ComboBox);
    settings.modulationBlock = WindowPages::BlockSize(Size2ComboBox);
    return settings;
}

bool TForm1::ModulationRefused(const MorphSettings& settings) const {
    // A block size raised since the load can exceed the modulation; the
    // engine must not read past it, and the level no longer tells.
    return m_dModulationLevel == 0.0 || m_pModulation->GetSize() < settings.modulationBlock;
}

MorphJob::Inputs TForm1::CurrentInputs(const MorphSettings& settings) const {
    return {m_pBearer, m_pModulation, std::make_shared<const Block>(m_pMix->Balance()),
            std::make_shared<const Block>(m_pMix->Compression()), settings};
}

void TForm1::MorphButtonClick() {
    StartMorphCommand();
}

bool TForm1::StartMorphCommand() {
    if (Morphing()) {
        return false;
    }
    if (!m_pBearer) {
        InputPageControl->setCurrentWidget(BearerTabSheet);
        LoadOneButtonClick();
        if (!m_pBearer) {
            return false;
        }
    }
    if (!m_pModulation) {
        InputPageControl->setCurrentWidget(TuneTabSheet);
        LoadTwoButtonClick();
        if (!m_pModulation) {
            return false;
        }
    }
    const MorphSettings settings = CurrentSettings();
    if (ModulationRefused(settings)) {
        m_Dialogs.ShowMessage(kModulationEmpty);
        return false;
    }
    // This morph takes the place of an auto morph under way.
    StopAutoMorph();
    // A stroke under way ends here; the engine reads the functions as they are.
    m_pMix->EndStrokes();
    // The old result goes now; its picture stays until the new one is drawn.
    m_pReplacedResult = std::move(m_pResult);
    m_iCommandMix = m_pMix->Version();
    m_Runs.StartCommand(CurrentInputs(settings));
    return true;
}

void TForm1::MorphEnded(MorphStatus status, std::shared_ptr<const Block> result,
                        const QString& failure) {
    StatusBar1->SetPanelText(2, "");
    const bool completed = status == MorphStatus::Completed && result && failure.isEmpty();
    if (completed) {
        m_pMix->MarkMorphed(m_iCommandMix);
        ShowResult(std::move(result), true);
    } else {
        Image3->ShowNoSignal();
        UpdatePlayButton();
        SaveButton->setEnabled(false);
        UpdateSoundCommands();
    }
    m_pReplacedResult.reset();
    if (!failure.isEmpty()) {
        m_Dialogs.ShowMessage(failure == kMorphNoMemory ? "Not enough memory for this command."
                                                        : failure);
    } else if (status == MorphStatus::ModulationEmpty) {
        m_Dialogs.ShowMessage(kModulationEmpty);
    }
    if (std::exchange(m_bPlayAfterMorph, false)) {
        StartSound(Sound::Result);
    }
}

void TForm1::ShowResult(std::shared_ptr<const Block> result, bool showPage) {
    // The old result stays alive until its picture has been replaced.
    const std::shared_ptr<const Block> previous = std::exchange(m_pResult, std::move(result));
    Image3->ShowBlock(m_pResult.get(), "Result");
    if (showPage) {
        MixPageControl->setCurrentWidget(ResultTabSheet);
    }
    UpdatePlayButton();
    SaveButton->setEnabled(true);
    UpdateSoundCommands();
    emit ResultChanged();
}

void TForm1::MorphProgressChanged(int pass, int frames) {
    // The last pass only adds in the second half of the last frame.
    StatusBar1->SetPanelText(2, QString("%1 of %2").arg(std::min(pass + 1, frames)).arg(frames));
    emit MorphProgress(pass, frames);
}

void TForm1::InputsChanged() {
    if (AutoMorph1->isChecked()) {
        StartAutoMorph();
    }
}

void TForm1::AutoMorph1Click(bool checked) {
    if (checked) {
        StartAutoMorph();
    } else {
        StopAutoMorph();
    }
}

void TForm1::StartAutoMorph() {
    // The Morph command runs; its result will be the newest.
    if (Morphing()) {
        return;
    }
    // Without both sounds it waits for them; it never asks.
    if (!m_pBearer || !m_pModulation) {
        StopAutoMorph();
        return;
    }
    const MorphSettings settings = CurrentSettings();
    if (ModulationRefused(settings)) {
        // Said once in the status bar, not in a box on every stroke.
        StopAutoMorph();
        StatusBar1->SetPanelText(2, kModulationEmpty);
        return;
    }
    StatusBar1->SetPanelText(2, "");
    m_Runs.StartAuto(CurrentInputs(settings), m_pMix->Version());
}

void TForm1::StopAutoMorph() {
    m_Runs.StopAuto();
    StatusBar1->SetPanelText(2, "");
}

// Playback.

std::shared_ptr<const Block> TForm1::SoundOf(Sound sound) const {
    switch (sound) {
    case Sound::Bearer:
        return m_pBearer;
    case Sound::Modulation:
        return m_pModulation;
    case Sound::Result:
        return m_pResult;
    }
    return nullptr;
}

void TForm1::StartSound(Sound sound) {
    ShowPlayFailure(m_Session.Play(sound));
}

void TForm1::ShowPlayFailure(const ::Result<void>& played) {
    if (!played) {
        StatusBar1->SetPanelText(2,
                                 "Can not play: " + QString::fromStdString(played.error().detail));
    }
}

void TForm1::MorphThenPlayResult() {
    if (m_pMix->Changed() && StartMorphCommand()) {
        m_bPlayAfterMorph = true;
        return;
    }
    StartSound(Sound::Result);
}

void TForm1::ToggleSound(Sound sound) {
    if (PlayingSound() == sound) {
        PlayButtonClick();
        return;
    }
    if (sound == Sound::Result) {
        // As Play does, but the sound that plays goes on during the morph.
        if (!PlayBuffer()) {
            PlayButtonClick();
        } else {
            MorphThenPlayResult();
        }
        return;
    }
    StartSound(sound);
}

void TForm1::PlayButtonClick() {
    if (PlayBuffer()) {
        // Playing or stopping: the buffer goes and the caption comes back
        // when the player's MM_WOM_DONE arrives; nothing starts after it.
        m_Session.Stop();
        return;
    }
    MorphThenPlayResult();
}

void TForm1::PlayBearer1Click() {
    StartSound(Sound::Bearer);
}

void TForm1::PlayModulation1Click() {
    StartSound(Sound::Modulation);
}

void TForm1::PlaybackChanged() {
    const PlaybackSession::State state = m_Session.GetState();
    PlayButton->setText(state == PlaybackSession::State::Idle ? "&Play" : "Sto&p");
    Morph1->setEnabled(state != PlaybackSession::State::Playing);
    UpdatePlayButton();
}

void TForm1::UpdateSoundCommands() {
    PlayBearer1->setEnabled(m_pBearer != nullptr);
    PlayModulation1->setEnabled(m_pModulation != nullptr);
    // A key without a sound leaves Space to the page's buttons.
    BearerKey->setEnabled(m_pBearer != nullptr);
    ModulationKey->setEnabled(m_pModulation != nullptr);
    ResultKey->setEnabled(m_pResult != nullptr);
}

void TForm1::UpdatePlayButton() {
    // "Sto&p" stops any sound that plays, also while there is no result.
    PlayButton->setEnabled(m_pResult != nullptr || PlayBuffer() != nullptr);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == MM_WOM_DONE) {
        ShowPlayFailure(m_Session.Done());
        if (const std::string broken = PlaybackFailure(); !broken.empty()) {
            StatusBar1->SetPanelText(2, "Playback stopped: " + QString::fromStdString(broken));
        }
        return true;
    }
    return QMainWindow::event(event);
}

// Files, help and closing.

void TForm1::SaveButtonClick() {
    const std::optional<std::vector<std::int16_t>> samples =
        m_pResult ? BlockToSamples(*m_pResult) : std::nullopt;
    if (!samples) {
        m_Dialogs.ShowMessage("Internal error. Repeat Morphing. Report to the author.");
        return;
    }
    const std::optional<QString> fileName = m_Dialogs.SaveFile(SaveDialog1);
    if (!fileName) {
        return;
    }
    const ::Result<void> written = WriteWaveFile(LocalName(*fileName), samples->data(),
                                                 m_pResult->GetSize(), 1, SoundRate(*m_pResult));
    if (!written) {
        ShowFileError(m_Dialogs, written.error());
    }
}

void TForm1::SaveMixButtonClick() {
    if (const std::optional<QString> fileName = m_Dialogs.SaveFile(MixSaveDialog)) {
        m_pMix->Save(*fileName);
    }
}

void TForm1::LoadMixButtonClick() {
    const std::optional<QString> fileName = m_Dialogs.OpenFile(MixOpenDialog);
    if (fileName && m_pMix->Load(*fileName)) {
        MixPageControl->setCurrentWidget(MixTabSheet);
        InputsChanged();
    }
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::About1Click() {
    m_Dialogs.ShowAbout();
}

void TForm1::Help2Click() {
    const QString page = FindHelpFile(
        HelpFolders(QCoreApplication::applicationDirPath(), KELVANE_DATADIR, QDir::currentPath()));
    if (page.isEmpty()) {
        m_Dialogs.ShowError(QString("Can not find ") + kHelpFileName, "Error");
        return;
    }
    m_Dialogs.OpenUrl(QUrl::fromLocalFile(page));
}

void TForm1::FormCloseQuery(bool& canClose) {
    canClose = m_Dialogs.AskYesNo("Are you sure you want to close the program?", "Kelvane");
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    FormCloseQuery(canClose);
    if (canClose) {
        StopAutoMorph();
        m_Session.End();
        event->accept();
    } else {
        event->ignore();
    }
}
