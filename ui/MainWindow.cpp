#include "ui/MainWindow.h"

#include "audio/SoundSamples.h"
#include "block/ScaledSamples.h"
#include "kelvane/Version.h"
#include "plot/MinMaxPyramid.h"
#include "plot/TimeAxis.h"
#include "ui/EditHistory.h"
#include "ui/HelpFile.h"
#include "ui/MixFunctions.h"
#include "ui/NumberFormat.h"
#include "ui/PaintBox.h"
#include "ui/PointerReadout.h"
#include "ui/ResultSaving.h"
#include "ui/SignalImage.h"
#include "ui/StatusPanels.h"
#include "ui/TabSheet.h"
#include "ui/TimeNavigator.h"
#include "ui/UserSettings.h"
#include "ui/WindowPages.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QUndoStack>

#include <algorithm>
#include <cerrno>
#include <cmath>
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
    : QMainWindow(parent), m_Dialogs(dialogs), m_Output(this),
      m_Session(m_Output, [this](Sound sound) -> std::optional<PlaybackSession::Samples> {
          // The result is scaled to full range; an input plays at its own level.
          std::optional<PlaybackSession::Samples> samples;
          if (sound == Sound::Result) {
              samples = ResultSamples();
          } else if (const std::shared_ptr<const Block> block = SoundOf(sound)) {
              samples = PlaybackSession::Samples{SoundSamples(*block), SoundRate(*block)};
          }
          if (!samples) {
              return std::nullopt;
          }
          // From the play position on, or the range Loop repeats; whole frames.
          const auto [from, to] = PlayRange();
          const std::size_t channels = static_cast<std::size_t>(samples->channels);
          std::vector<std::int16_t>& values = samples->samples;
          const auto n = static_cast<double>(values.size() / channels);
          const auto first = static_cast<std::int64_t>(std::clamp(std::floor(from * n), 0.0, n));
          const auto end = static_cast<std::int64_t>(std::clamp(std::ceil(to * n), 0.0, n));
          const bool part = end - first >= 2 && (first > 0 || end < static_cast<std::int64_t>(n));
          if (part) {
              values.erase(values.begin() + end * static_cast<std::int64_t>(channels),
                           values.end());
              values.erase(values.begin(),
                           values.begin() + first * static_cast<std::int64_t>(channels));
              samples->first = first;
          }
          return samples;
      }) {
    setObjectName("Form1");
    setWindowTitle("Kelvane " KELVANE_VERSION);
    m_pPages = new WindowPages(*this, *this);
    m_pMix = std::make_unique<MixFunctions>(dialogs, MixPaintBox, CompressPaintBox);
    m_pHistory = new EditHistory(*m_pMix, this);
    m_pNavigator = new TimeNavigator(*this, *m_pMix, this);
    m_pReadout = new PointerReadout(*this, *m_pMix, *m_pNavigator, this);
    BuildEditMenu();
    ConnectCommands();
    UpdateSoundCommands();
    FitFirstWindow();
    // The window where the user left it, when that still fits the screen.
    if (const QByteArray saved = UserSettings::WindowGeometry(); !saved.isEmpty()) {
        const QRect fitted = geometry();
        if (!restoreGeometry(saved) || !screen()->availableGeometry().contains(frameGeometry())) {
            setGeometry(fitted);
        }
    }
    setAcceptDrops(true);
}

void TForm1::FitFirstWindow() {
    // Room for pictures of a useful width, but never more than the screen
    // has room for at its scale: the pictures and boxes shrink to fit.
    const QRect available = screen()->availableGeometry();
    // The frame the window manager adds is not known before the window is
    // shown; leave room for a usual one.
    const QSize frame(16, 40);
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    const QSize wanted = QSize(760, 560).expandedTo(sizeHint()).boundedTo(room);
    resize(wanted.expandedTo(minimumSizeHint()).boundedTo(room));
    move(available.topLeft() + QPoint((available.width() - width() - frame.width()) / 2,
                                      (available.height() - height() - frame.height()) / 2));
}

TForm1::~TForm1() {
    // The player may still be reading the buffer, which goes with the window.
    m_Session.End();
}

void TForm1::BuildEditMenu() {
    QUndoStack& stack = m_pHistory->Stack();
    Undo1 = stack.createUndoAction(Edit1, "&Undo");
    Undo1->setObjectName("Undo1");
    Undo1->setShortcut(QKeySequence::Undo);
    Redo1 = stack.createRedoAction(Edit1, "&Redo");
    Redo1->setObjectName("Redo1");
    Redo1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    Edit1->addAction(Undo1);
    Edit1->addAction(Redo1);
    m_pHistory->WatchBlockSize(Size1ComboBox, "Bearer Block Size");
    m_pHistory->WatchBlockSize(Size2ComboBox, "Modulation Block Size");
    m_pMix->Edited = [this](const QString& name, MixFunctions::Values before) {
        m_pHistory->CurvesEdited(name, std::move(before));
    };
    // The functions as they were: morphed again when Auto Morph is on.
    m_pHistory->CurvesRestored = [this] { InputsChanged(); };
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
    command(OpenSession1, &QAction::triggered, &TForm1::OpenSession1Click);
    command(SaveSession1, &QAction::triggered, &TForm1::SaveSession1Click);
    connect(RecentFiles1, &QMenu::aboutToShow, this, &TForm1::FillRecentFiles);
    connect(BearerBehind1, &QAction::toggled, this,
            [this](bool shown) { m_pMix->SetBackdropShown(shown); });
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
                EndProgress();
                m_pMix->MarkMorphed(mixVersion);
                m_ResultStamp = m_AutoStamp;
                // The page stays as it is: the user may be drawing on a curve.
                ShowResult(std::move(result), false, std::move(right));
            });
    connect(&m_Runs, &MorphRuns::AutoRefused, this, [this] {
        EndProgress();
        StatusBar1->SetPanelText(2, kModulationEmpty);
    });
    connect(&m_Runs, &MorphRuns::AutoFailed, this, [this](const QString& what) {
        EndProgress();
        StatusBar1->SetPanelText(2, "Auto morph failed: " + what);
    });
    connect(StereoResult1, &QAction::toggled, this, &TForm1::InputsChanged);
    connect(Size1ComboBox, &QComboBox::currentIndexChanged, this, &TForm1::InputsChanged);
    connect(Size2ComboBox, &QComboBox::currentIndexChanged, this, &TForm1::InputsChanged);

    m_Session.Changed = [this] { PlaybackChanged(); };
    m_Session.Started = [this](Sound sound) {
        m_pPages->FollowPlayback(sound, SoundOf(sound), m_Session.StartSeconds());
    };
    m_pPages->Cursor().Moved = [this](double seconds) { ShowPlayTime(seconds); };
    for (SignalImage* image : {Image1, Image2, Image3, Image4}) {
        connect(image, &SignalImage::Clicked, this, &TForm1::SetPlayPosition);
    }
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

std::optional<TForm1::ReadSound> TForm1::ReadSoundFile(const QString& fileName,
                                                       std::int32_t channel) {
    ::Result<InputSound> loaded =
        ReadInputSound(fileName, channel, StereoResult1->isChecked(), m_Dialogs);
    if (!loaded) {
        // Nothing to show for a channel list closed without a choice.
        ShowFileError(m_Dialogs, loaded.error());
        return std::nullopt;
    }
    InputSound& input = loaded.value();
    if (!input.notice.isEmpty()) {
        m_Dialogs.ShowMessage(input.notice);
    }
    // The channel read, so that a session reads the same one again.
    const SessionSound file{QFileInfo(fileName).absoluteFilePath(), input.channel};
    return ReadSound{std::move(input), file};
}

bool TForm1::LoadSound(Sound sound, std::optional<QString> fileName) {
    if (!fileName) {
        OpenDialog1.title = sound == Sound::Bearer ? kBearerTitle : kModulationTitle;
        fileName = m_Dialogs.OpenFile(OpenDialog1);
        if (!fileName) {
            return false;
        }
    }
    // The sound and picture there are stay until a new sound has been read:
    // a file that fails to load (or a cancelled question) loses nothing.
    std::optional<ReadSound> read = ReadSoundFile(*fileName, -1);
    if (!read) {
        if (!SoundOf(sound)) {
            m_pPages->ImageOf(sound)->ShowNoSignal();
        }
        return false;
    }
    InstallSound(sound, std::move(*read));
    return true;
}

void TForm1::InstallSound(Sound sound, ReadSound read) {
    const bool bearer = sound == Sound::Bearer;
    std::shared_ptr<const Block> block = read.sound.used;
    m_pPages->ImageOf(sound)->ShowBlock(block.get(), bearer ? "Bearer" : "Modulation",
                                        std::make_shared<const MinMaxPyramid>(*block));
    if (bearer) {
        m_pBearer = block;
        m_BearerChannels = std::move(read.sound);
        m_BearerFile = read.file;
        InputPageControl->setCurrentWidget(BearerTabSheet);
        // The time line is the bearer's; the curves draw against it.
        m_pNavigator->SetTimeline(m_pBearer->GetSize() * m_pBearer->Delta(), m_pBearer->GetSize());
        m_pMix->SetBackdrop(m_pBearer, Image1->ShownPyramidShared());
        if (!PlayBuffer()) {
            ShowPlayTime(m_dPlayFraction * m_pNavigator->Seconds());
        }
    } else {
        m_pModulation = block;
        m_ModulationChannels = std::move(read.sound);
        m_ModulationFile = read.file;
        const std::int32_t n2 = WindowPages::BlockSize(Size2ComboBox);
        m_dModulationLevel = AnalyzeModulation(*m_pModulation, n2);
        const InputSound& pair = m_ModulationChannels;
        m_dOtherModulationLevel =
            pair.Stereo() ? AnalyzeModulation(pair.used == pair.left ? *pair.right : *pair.left, n2)
                          : 0.0;
        InputPageControl->setCurrentWidget(TuneTabSheet);
    }
    ++m_iSoundsVersion;
    UserSettings::AddRecentFile({bearer ? "bearer" : "modulation", read.file.path});
    UpdateSoundCommands();
    InputsChanged();
}

void TForm1::LoadBearer(std::optional<QString> fileName) {
    LoadSound(Sound::Bearer, std::move(fileName));
    StatusBar1->SetPanelText(0, SoundStatus("Bearer", m_pBearer.get()));
}

void TForm1::LoadModulation(std::optional<QString> fileName) {
    LoadSound(Sound::Modulation, std::move(fileName));
    StatusBar1->SetPanelText(1, SoundStatus("Modulation", m_pModulation.get()));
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
    m_CommandStamp = CurrentStamp();
    m_Runs.StartCommand(CurrentInputs(settings));
    return true;
}

void TForm1::MorphEnded(MorphStatus status, std::shared_ptr<const Block> result,
                        const QString& failure, std::shared_ptr<const Block> right) {
    StatusBar1->SetPanelText(2, "");
    EndProgress();
    const bool completed = status == MorphStatus::Completed && result && failure.isEmpty();
    if (completed) {
        m_pMix->MarkMorphed(m_iCommandMix);
        m_ResultStamp = m_CommandStamp;
        ShowResult(std::move(result), true, std::move(right));
    } else {
        m_pPages->ShowResult(nullptr, nullptr, QString());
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
    m_pPages->ShowResult(m_pResult.get(), m_pResultRight.get(), ResultTitle());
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
    MorphProgressBar->setRange(0, std::max(frames, 1));
    MorphProgressBar->setValue(std::min(pass + 1, frames));
    MorphProgressBar->setVisible(true);
    emit MorphProgress(pass, frames);
}

TForm1::ResultStamp TForm1::CurrentStamp() const {
    return {m_iSoundsVersion, WindowPages::BlockSize(Size1ComboBox),
            WindowPages::BlockSize(Size2ComboBox), m_pMix->Version(), MorphsStereo()};
}

QString TForm1::ResultTitle() const {
    return ResultOutOfDate() ? "Result (out of date)" : "Result";
}

bool TForm1::ResultOutOfDate() const {
    return m_pResult && !(m_ResultStamp == CurrentStamp());
}

void TForm1::EndProgress() {
    MorphProgressBar->setVisible(false);
    MorphProgressBar->reset();
}

void TForm1::InputsChanged() {
    if (m_pResult) {
        m_pPages->SetResultTitle(ResultTitle());
    }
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
    m_AutoStamp = CurrentStamp();
    m_Runs.StartAuto(CurrentInputs(settings), m_pMix->Version());
}

void TForm1::StopAutoMorph() {
    m_Runs.StopAuto();
    StatusBar1->SetPanelText(2, "");
    if (!Morphing()) {
        EndProgress();
    }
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

std::vector<const Block*> TForm1::ResultChannels() const {
    std::vector<const Block*> channels;
    if (m_pResult) {
        channels.push_back(m_pResult.get());
        if (m_pResultRight) {
            channels.push_back(m_pResultRight.get());
        }
    }
    return channels;
}

std::optional<PlaybackSession::Samples> TForm1::ResultSamples() const {
    const std::vector<const Block*> channels = ResultChannels();
    const double peak = channels.empty() ? 0.0 : ResultPeak(channels);
    // Silent, or not finite everywhere: no samples.
    if (!(peak > 0.0)) {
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

void TForm1::SetPlayPosition(double fraction) {
    m_dPlayFraction = std::clamp(fraction, 0.0, 1.0);
    if (!PlayBuffer()) {
        ShowPlayTime(m_dPlayFraction * m_pNavigator->Seconds());
    }
}

std::pair<double, double> TForm1::PlayRange() const {
    double from = m_dPlayFraction;
    double to = 1.0;
    if (LoopCheckBox->isChecked()) {
        const TimeSpan& span = m_pNavigator->Span();
        to = span.last;
        if (m_bLoopRepeat || from < span.first || from >= span.last) {
            from = span.first;
        }
    }
    // A position at the very end plays from the start.
    if (to - from < 1e-9) {
        from = 0.0;
    }
    return {from, to};
}

void TForm1::ShowPlayTime(double seconds) {
    const double total = m_pNavigator->Seconds();
    PlayTimeLabel->setText(total > 0.0 || seconds > 0.0
                               ? QString::fromStdString(TimeText(seconds, 1, total >= 60.0))
                               : QString());
}

bool TForm1::event(QEvent* event) {
    if (event->type() == MM_WOM_DONE) {
        // Playing (not stopping) when the notice comes: the sound ended by
        // itself, and Loop plays its range again.
        const bool ended = m_Session.GetState() == PlaybackSession::State::Playing;
        const std::optional<Sound> sound = m_Session.BufferSound();
        ShowPlayFailure(m_Session.Done());
        if (ended && sound && LoopCheckBox->isChecked() &&
            m_Session.GetState() == PlaybackSession::State::Idle) {
            m_bLoopRepeat = true;
            StartSound(*sound);
            m_bLoopRepeat = false;
        }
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
    const std::vector<const Block*> channels = ResultChannels();
    if (channels.empty() || !(ResultPeak(channels) > 0.0)) {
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
    if (const std::optional<QString> fileName = m_Dialogs.OpenFile(MixOpenDialog)) {
        LoadMixFile(*fileName);
    }
}

void TForm1::LoadMixFile(const QString& fileName) {
    if (m_pMix->Load(fileName)) {
        UserSettings::AddRecentFile({"mix", QFileInfo(fileName).absoluteFilePath()});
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
    m_Dialogs.ShowHelp(page);
}

// Sessions and recent files.

Session TForm1::CurrentSession() const {
    Session session;
    session.bearer = m_pBearer ? m_BearerFile : std::nullopt;
    session.modulation = m_pModulation ? m_ModulationFile : std::nullopt;
    session.bearerBlockSize = WindowPages::BlockSize(Size1ComboBox);
    session.modulationBlockSize = WindowPages::BlockSize(Size2ComboBox);
    const MixFunctions::Values values = m_pMix->CurrentValues();
    session.balance = values.balance;
    session.compression = values.compression;
    const TimeSpan& span = m_pNavigator->Span();
    session.view = {span.first,
                    span.last,
                    Spectrogram1->isChecked(),
                    TimeAxis1->isChecked(),
                    BearerBehind1->isChecked(),
                    LogFrequency1->isChecked()};
    return session;
}

void TForm1::SaveSession1Click() {
    const std::optional<QString> fileName = m_Dialogs.SaveFile(SessionSaveDialog);
    if (!fileName) {
        return;
    }
    if (const ::Result<void> saved = SaveSessionFile(*fileName, CurrentSession()); !saved) {
        ShowFileError(m_Dialogs, saved.error());
        return;
    }
    UserSettings::AddRecentFile({"session", QFileInfo(*fileName).absoluteFilePath()});
}

void TForm1::OpenSession1Click() {
    if (const std::optional<QString> fileName = m_Dialogs.OpenFile(SessionOpenDialog)) {
        OpenSessionFile(*fileName);
    }
}

std::optional<TForm1::ReadSound> TForm1::FindSessionSound(const SessionSound& sound,
                                                          const QString& what) {
    QString path = sound.path;
    // A sound that moved is asked for; cancelling opens nothing.
    while (!QFileInfo(path).isFile()) {
        FileDialogSettings find = OpenDialog1;
        find.title = QString("Where is the %1 %2?").arg(what, QFileInfo(sound.path).fileName());
        const std::optional<QString> answer = m_Dialogs.OpenFile(find);
        if (!answer) {
            return std::nullopt;
        }
        path = *answer;
    }
    return ReadSoundFile(path, sound.channel);
}

bool TForm1::OpenSessionFile(const QString& fileName) {
    if (Morphing()) {
        return false;
    }
    ::Result<Session> loaded = LoadSessionFile(fileName, kMixSize);
    if (!loaded) {
        ShowFileError(m_Dialogs, loaded.error());
        return false;
    }
    const Session& session = loaded.value();
    // Everything is read first: a sound that cannot be found or read
    // leaves the window as it was.
    std::optional<ReadSound> bearer;
    std::optional<ReadSound> modulation;
    if (session.bearer && !(bearer = FindSessionSound(*session.bearer, "bearer"))) {
        return false;
    }
    if (session.modulation && !(modulation = FindSessionSound(*session.modulation, "modulation"))) {
        return false;
    }
    StopAutoMorph();
    Size1ComboBox->setCurrentText(QString::number(session.bearerBlockSize));
    Size2ComboBox->setCurrentText(QString::number(session.modulationBlockSize));
    if (bearer) {
        InstallSound(Sound::Bearer, std::move(*bearer));
        StatusBar1->SetPanelText(0, SoundStatus("Bearer", m_pBearer.get()));
    }
    if (modulation) {
        InstallSound(Sound::Modulation, std::move(*modulation));
        StatusBar1->SetPanelText(1, SoundStatus("Modulation", m_pModulation.get()));
    }
    m_pMix->SetValues({session.balance, session.compression});
    const SessionView& view = session.view;
    (view.spectrogram ? Spectrogram1 : Waveform1)->setChecked(true);
    TimeAxis1->setChecked(view.timeAxis);
    BearerBehind1->setChecked(view.bearerBehindCurves);
    LogFrequency1->setChecked(view.logarithmicFrequencies);
    m_pNavigator->SetSpan(TimeSpan{view.first, view.last});
    // A session is a new start: its steps are not the earlier work's.
    m_pHistory->Clear();
    UserSettings::AddRecentFile({"session", QFileInfo(fileName).absoluteFilePath()});
    InputsChanged();
    return true;
}

void TForm1::FillRecentFiles() {
    RecentFiles1->clear();
    const QList<RecentFile> files = UserSettings::RecentFiles();
    if (files.isEmpty()) {
        RecentFiles1->addAction("(none)")->setEnabled(false);
        return;
    }
    int number = 0;
    for (const RecentFile& file : files) {
        const QString kind = file.kind == "bearer"       ? "Bearer"
                             : file.kind == "modulation" ? "Modulation"
                             : file.kind == "mix"        ? "Mix"
                                                         : "Session";
        QAction* action = RecentFiles1->addAction(
            QString("&%1 %2: %3").arg(++number % 10).arg(kind, QFileInfo(file.path).fileName()));
        action->setToolTip(file.path);
        action->setStatusTip(file.path);
        connect(action, &QAction::triggered, this, [this, file] { OpenRecentFile(file); });
    }
}

void TForm1::OpenRecentFile(const RecentFile& file) {
    if (file.kind == "bearer") {
        LoadBearerFile(file.path);
    } else if (file.kind == "modulation") {
        LoadModulationFile(file.path);
    } else if (file.kind == "mix") {
        LoadMixFile(file.path);
    } else if (file.kind == "session") {
        OpenSessionFile(file.path);
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedSession(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (const std::optional<QString> session = DroppedSession(event->mimeData())) {
        event->acceptProposedAction();
        OpenSessionFile(*session);
    }
}

std::optional<QString> TForm1::DroppedSession(const QMimeData* data) {
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QString(".") + kSessionSuffix, Qt::CaseInsensitive)) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

void TForm1::FormCloseQuery(bool& canClose) {
    canClose = m_Dialogs.AskYesNo("Are you sure you want to close the program?", "Kelvane");
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    FormCloseQuery(canClose);
    if (canClose) {
        UserSettings::SetWindowGeometry(saveGeometry());
        StopAutoMorph();
        m_Session.End();
        event->accept();
    } else {
        event->ignore();
    }
}
