#include "ui/MainWindow.h"

#include "audio/SoundSamples.h"
#include "audio/WaveUser.h"
#include "block/ScaledSamples.h"
#include "kelvane/Version.h"
#include "ui/HelpFile.h"
#include "ui/MixFunctions.h"
#include "ui/NumberFormat.h"
#include "ui/PaintBox.h"
#include "ui/ResultSaving.h"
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

#include <cerrno>
#include <utility>

#ifndef KELVANE_DATADIR
#define KELVANE_DATADIR ""
#endif

namespace {

constexpr char kBearerTitle[] = "Choose bearer sound";
constexpr char kModulationTitle[] = "Choose modulation sound";
constexpr char kModulationEmpty[] = "Modulation signal seems empty?";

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
          // The result is scaled to full range; an input plays at its own level.
          if (sound == Sound::Result) {
              return ResultSamples();
          }
          const std::shared_ptr<const Block> block = SoundOf(sound);
          if (!block) {
              return std::nullopt;
          }
          return PlaybackSession::Samples{SoundSamples(*block), SoundRate(*block)};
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
            [this](std::shared_ptr<const Block> result, std::uint64_t mixVersion,
                   std::shared_ptr<const Block> right) {
                StatusBar1->SetPanelText(2, "");
                m_pMix->MarkMorphed(mixVersion);
                // The page stays as it is: the user may be drawing on a curve.
                ShowResult(std::move(result), false, std::move(right));
            });
    connect(&m_Runs, &MorphRuns::AutoRefused, this,
            [this] { StatusBar1->SetPanelText(2, kModulationEmpty); });
    connect(&m_Runs, &MorphRuns::AutoFailed, this, [this](const QString& what) {
        StatusBar1->SetPanelText(2, "Auto morph failed: " + what);
    });
    connect(StereoResult1, &QAction::toggled, this, &TForm1::InputsChanged);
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

bool TForm1::LoadSound(const QString& title, std::shared_ptr<const Block>& slot,
                       InputSound& channels, Sound sound, const QString& pictureTitle,
                       std::optional<QString> fileName) {
    if (!fileName) {
        OpenDialog1.title = title;
        fileName = m_Dialogs.OpenFile(OpenDialog1);
        if (!fileName) {
            return false;
        }
    }
    // Read before the old sound goes, so that the picture never shows a
    // block that is gone; a failed read leaves the slot empty all the same.
    ::Result<InputSound> loaded = ReadInputSound(*fileName, StereoResult1->isChecked());
    // No channel chosen from the list: as a cancelled open dialog.
    if (!loaded && loaded.error().osError == ECANCELED) {
        return false;
    }
    SignalImage* image = m_pPages->ImageOf(sound);
    InputSound input;
    if (loaded) {
        input = std::move(loaded.value());
        image->ShowBlock(input.used.get(), pictureTitle);
    } else {
        image->ShowNoSignal();
    }
    slot = input.used;
    channels = input;
    if (!loaded) {
        ShowFileError(m_Dialogs, loaded.error());
    } else if (!input.notice.isEmpty()) {
        m_Dialogs.ShowMessage(input.notice);
    }
    return slot != nullptr;
}

void TForm1::LoadBearer(std::optional<QString> fileName) {
    const std::shared_ptr<const Block> before = m_pBearer;
    const bool ok = LoadSound(kBearerTitle, m_pBearer, m_BearerChannels, Sound::Bearer, "Bearer",
                              std::move(fileName));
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
    const bool ok = LoadSound(kModulationTitle, m_pModulation, m_ModulationChannels,
                              Sound::Modulation, "Modulation", std::move(fileName));
    StatusBar1->SetPanelText(1, SoundStatus("Modulation", m_pModulation.get()));
    if (ok) {
        const std::int32_t n2 = WindowPages::BlockSize(Size2ComboBox);
        m_dModulationLevel = AnalyzeModulation(*m_pModulation, n2);
        const InputSound& pair = m_ModulationChannels;
        m_dOtherModulationLevel =
            pair.Stereo() ? AnalyzeModulation(pair.used == pair.left ? *pair.right : *pair.left, n2)
                          : 0.0;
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

bool TForm1::MorphsStereo() const {
    return StereoResult1->isChecked() && m_BearerChannels.Stereo();
}

bool TForm1::ModulationRefused(const MorphSettings& settings) const {
    // A block size raised since the load can exceed the modulation; the
    // engine must not read past it, and the level no longer tells. A stereo
    // morph with both modulation channels needs one of them to vary.
    const bool bothChannels = MorphsStereo() && m_ModulationChannels.Stereo();
    const bool empty =
        m_dModulationLevel == 0.0 && (!bothChannels || m_dOtherModulationLevel == 0.0);
    return empty || m_pModulation->GetSize() < settings.modulationBlock;
}

MorphJob::Inputs TForm1::CurrentInputs(const MorphSettings& settings) const {
    MorphJob::Inputs inputs{m_pBearer, m_pModulation,
                            std::make_shared<const Block>(m_pMix->Balance()),
                            std::make_shared<const Block>(m_pMix->Compression()), settings};
    if (MorphsStereo()) {
        inputs.bearer = m_BearerChannels.left;
        inputs.bearerRight = m_BearerChannels.right;
        if (m_ModulationChannels.Stereo()) {
            inputs.modulation = m_ModulationChannels.left;
            inputs.modulationRight = m_ModulationChannels.right;
        }
    }
    return inputs;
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
    // The old result goes now; its pictures stay until the new ones are drawn.
    m_pReplacedResult = std::move(m_pResult);
    m_pReplacedResultRight = std::move(m_pResultRight);
    m_iCommandMix = m_pMix->Version();
    m_Runs.StartCommand(CurrentInputs(settings));
    return true;
}

void TForm1::MorphEnded(MorphStatus status, std::shared_ptr<const Block> result,
                        const QString& failure, std::shared_ptr<const Block> right) {
    StatusBar1->SetPanelText(2, "");
    const bool completed = status == MorphStatus::Completed && result && failure.isEmpty();
    if (completed) {
        m_pMix->MarkMorphed(m_iCommandMix);
        ShowResult(std::move(result), true, std::move(right));
    } else {
        m_pPages->ShowResult(nullptr, nullptr);
        UpdatePlayButton();
        SaveButton->setEnabled(false);
        UpdateSoundCommands();
    }
    m_pReplacedResult.reset();
    m_pReplacedResultRight.reset();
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

void TForm1::ShowResult(std::shared_ptr<const Block> result, bool showPage,
                        std::shared_ptr<const Block> right) {
    // The old result stays alive until its pictures have been replaced.
    const std::shared_ptr<const Block> previous = std::exchange(m_pResult, std::move(result));
    const std::shared_ptr<const Block> previousRight =
        std::exchange(m_pResultRight, std::move(right));
    m_pPages->ShowResult(m_pResult.get(), m_pResultRight.get());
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

std::optional<PlaybackSession::Samples> TForm1::ResultSamples() const {
    if (!m_pResult) {
        return std::nullopt;
    }
    std::vector<const Block*> channels = {m_pResult.get()};
    if (m_pResultRight) {
        channels.push_back(m_pResultRight.get());
    }
    const double peak = ResultPeak(channels);
    if (peak == 0.0) {
        return std::nullopt;
    }
    PlaybackSession::Samples samples;
    samples.samples.resize(static_cast<std::size_t>(m_pResult->GetSize()) * channels.size());
    ScaleResult16(channels, peak, 0, m_pResult->GetSize(), samples.samples.data());
    samples.rate = SoundRate(*m_pResult);
    samples.channels = static_cast<std::int32_t>(channels.size());
    return samples;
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
    constexpr char kSilent[] = "Internal error. Repeat Morphing. Report to the author.";
    if (!ResultSamples()) {
        m_Dialogs.ShowMessage(kSilent);
        return;
    }
    const std::optional<FileChoice> chosen = m_Dialogs.SaveFileAs(SaveDialog1);
    if (!chosen) {
        return;
    }
    const OutputFormat format = FormatOfFilter(chosen->filter);
    const ::Result<void> written =
        SaveResult(NameForFormat(chosen->fileName, format), format, *m_pResult,
                   m_pResultRight.get(), SoundRate(*m_pResult));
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
