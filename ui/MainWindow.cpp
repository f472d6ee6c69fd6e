#include "ui/MainWindow.h"

#include "kelvane/Version.h"
#include "morph/Morph.h"
#include "ui/EditHistory.h"
#include "ui/HelpFile.h"
#include "ui/InputSounds.h"
#include "ui/MixFunctions.h"
#include "ui/MorphCommands.h"
#include "ui/PlaybackControls.h"
#include "ui/PointerReadout.h"
#include "ui/ResultSaving.h"
#include "ui/SessionCommands.h"
#include "ui/StatusPanels.h"
#include "ui/TabSheet.h"
#include "ui/TimeNavigator.h"
#include "ui/UnsavedWork.h"
#include "ui/UserSettings.h"
#include "ui/WindowPages.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QTabWidget>

#include <utility>

TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), m_Dialogs(dialogs) {
    setObjectName("Form1");
    setWindowTitle("Kelvane " KELVANE_VERSION);
    m_pPages = new WindowPages(*this, *this);
    m_pMix = std::make_unique<MixFunctions>(dialogs, MixPaintBox, CompressPaintBox);
    m_pHistory = new EditHistory(*m_pMix, this);
    m_pNavigator = new TimeNavigator(*this, *m_pMix, this);
    m_pReadout = new PointerReadout(*this, *m_pMix, *m_pNavigator, this);
    m_pHistory->BuildEditMenu(*this);
    m_pInputs = std::make_unique<InputSounds>(*this, dialogs, *m_pPages, *m_pNavigator, *m_pMix);
    m_pMorph = std::make_unique<MorphCommands>(*this, dialogs, *m_pPages, *m_pInputs, *m_pMix);
    m_pPlay = std::make_unique<PlaybackControls>(*this, *this, *m_pPages, *m_pNavigator);
    m_pSessions = std::make_unique<SessionCommands>(*this, dialogs, *m_pInputs, *m_pMix,
                                                    *m_pNavigator, *m_pHistory);
    m_pUnsaved = std::make_unique<UnsavedWork>(m_pMix->CurrentValues());
    ConnectRooms();
    ConnectCommands();
    m_pPlay->UpdateCommands();
    PlaceFirstWindow(*this);
    setAcceptDrops(true);
}

TForm1::~TForm1() {
    // The player may still be reading the buffer, which goes with the window.
    m_pPlay->End();
}

void TForm1::ConnectRooms() {
    // Whatever changes what the morph reads may start an auto morph.
    m_pHistory->CurvesRestored = [this] { m_pMorph->InputsChanged(); };
    m_pMix->StrokeFinished = [this] { m_pMorph->InputsChanged(); };
    m_pInputs->Installed = [this](Sound sound) {
        if (sound == Sound::Bearer) {
            m_pPlay->ShowPosition();
            UpdateCurveResolution();
        }
        setWindowTitle(m_pInputs->Caption());
        m_pPlay->UpdateCommands();
        m_pMorph->InputsChanged();
    };
    connect(m_pMorph.get(), &MorphCommands::Progress, this, &TForm1::MorphProgress);
    m_pMorph->ResultShown = [this](bool newResult) {
        m_pPlay->UpdateCommands();
        if (newResult) {
            emit ResultChanged();
        }
    };
    m_pMorph->PlayResult = [this] { m_pPlay->Play(Sound::Result); };
    m_pPlay->SoundOf = [this](Sound sound) { return SoundBlock(sound); };
    m_pPlay->ResultChannels = [this] { return m_pMorph->ResultChannels(); };
    m_pPlay->ResultPeak = [this] { return m_pMorph->ResultPeak(); };
    m_pPlay->PlayResult = [this] {
        // Changed curves are morphed first; the result plays when it is there.
        if (!m_pMix->Changed() || !m_pMorph->StartCommand(true)) {
            m_pPlay->Play(Sound::Result);
        }
    };
    m_pSessions->Busy = [this] { return Morphing(); };
    m_pSessions->Replacing = [this] { m_pMorph->StopAuto(); };
    m_pSessions->Opened = [this](const Session& session) {
        m_pUnsaved->CurvesSaved(m_pMix->CurrentValues());
        // The sizes and sounds were installed while the earlier Auto Morph
        // setting held: what they started is not the session's.
        m_pMorph->StopAuto();
        m_pMorph->InputsChanged();
        if (session.result) {
            m_pMorph->RestoreResult();
        }
    };
    m_pSessions->Saved = [this] {
        m_pUnsaved->CurvesSaved(m_pMix->CurrentValues());
        // The session makes this result again only when it is the curves'.
        if (!m_pMorph->ResultOutOfDate()) {
            m_pUnsaved->ResultSaved(m_pMorph->ResultVersion());
        }
    };
    m_pSessions->HasResult = [this] { return m_pMorph->Result() != nullptr; };
    m_pMorph->ResultRestored = [this] { m_pUnsaved->ResultSaved(m_pMorph->ResultVersion()); };
    m_pSessions->OpenRecentFile = [this](const RecentFile& file) { LoadRecentFile(file); };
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
    command(ExportResult1, &QAction::triggered, &TForm1::SaveButtonClick);
    command(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    command(Quit1, &QAction::triggered, &TForm1::Exit1Click);
    command(Load1, &QAction::triggered, &TForm1::LoadMixButtonClick);
    command(Save1, &QAction::triggered, &TForm1::SaveMixButtonClick);
    command(Help2, &QAction::triggered, &TForm1::Help2Click);
    command(OpenSession1, &QAction::triggered, &TForm1::OpenSession1Click);
    command(SaveSession1, &QAction::triggered, &TForm1::SaveSession1Click);
    command(About1, &QAction::triggered, &TForm1::About1Click);
    connect(BearerBehind1, &QAction::toggled, this,
            [this](bool shown) { m_pMix->SetBackdropShown(shown); });
    connect(Size1ComboBox, &QComboBox::currentIndexChanged, this,
            [this] { UpdateCurveResolution(); });
}

void TForm1::UpdateCurveResolution() {
    if (const Block* bearer = Bearer()) {
        m_pMix->SetResolution(
            CurvePointsFor(bearer->GetSize(), WindowPages::BlockSize(Size1ComboBox)));
    }
}

// State.

const Block* TForm1::Bearer() const {
    return m_pInputs->Bearer().get();
}
const Block* TForm1::Modulation() const {
    return m_pInputs->Modulation().get();
}
const Block* TForm1::Result() const {
    return m_pMorph->Result().get();
}
const Block* TForm1::ResultRight() const {
    return m_pMorph->ResultRight().get();
}
const Block& TForm1::Balance() const {
    return m_pMix->Balance();
}
const Block& TForm1::Compression() const {
    return m_pMix->Compression();
}
double TForm1::PlayPosition() const {
    return m_pPlay->Position();
}
bool TForm1::ResultOutOfDate() const {
    return m_pMorph->ResultOutOfDate();
}
double TForm1::ModulationLevel() const {
    return m_pInputs->ModulationLevel();
}
bool TForm1::MixChanged() const {
    return m_pMix->Changed();
}
bool TForm1::Morphing() const {
    return m_pMorph->CommandRunning();
}
bool TForm1::AutoMorphing() const {
    return m_pMorph->AutoRunning();
}
const MorphJob& TForm1::AutoMorphTask() const {
    return m_pMorph->Job();
}
std::optional<TForm1::Sound> TForm1::PlayingSound() const {
    return m_pPlay->PlayingSound();
}
const std::vector<std::int16_t>* TForm1::PlayBuffer() const {
    return m_pPlay->Buffer();
}
QString TForm1::StatusText(int panel) const {
    return StatusBar1->PanelText(panel);
}

std::shared_ptr<const Block> TForm1::SoundBlock(Sound sound) const {
    switch (sound) {
    case Sound::Bearer:
        return m_pInputs->Bearer();
    case Sound::Modulation:
        return m_pInputs->Modulation();
    case Sound::Result:
        return m_pMorph->Result();
    }
    return nullptr;
}

// Loading the sounds.

void TForm1::LoadOneButtonClick() {
    m_pInputs->Load(Sound::Bearer, std::nullopt);
}
void TForm1::LoadTwoButtonClick() {
    m_pInputs->Load(Sound::Modulation, std::nullopt);
}
void TForm1::LoadBearerFile(const QString& fileName) {
    m_pInputs->Load(Sound::Bearer, fileName);
}
void TForm1::LoadModulationFile(const QString& fileName) {
    m_pInputs->Load(Sound::Modulation, fileName);
}

// Morphing and playing.

void TForm1::MorphButtonClick() {
    m_pMorph->StartCommand();
}

void TForm1::PlayButtonClick() {
    m_pPlay->PlayOrStop();
}
void TForm1::PlayBearer1Click() {
    m_pPlay->Play(Sound::Bearer);
}
void TForm1::PlayModulation1Click() {
    m_pPlay->Play(Sound::Modulation);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == MM_WOM_DONE) {
        m_pPlay->Done();
        return true;
    }
    return QMainWindow::event(event);
}

// Files, help and closing.

void TForm1::SaveButtonClick() {
    if (const std::optional<SavedResult> saved = RunSaveCommand(
            m_Dialogs, SaveDialog1, m_pMorph->ResultChannels(), m_pMorph->ResultPeak())) {
        StatusBar1->ShowSaved(saved->fileName, saved->format);
        m_pUnsaved->ResultSaved(m_pMorph->ResultVersion());
    }
}

void TForm1::SaveMixButtonClick() {
    if (const std::optional<QString> fileName = m_Dialogs.SaveFile(MixSaveDialog)) {
        if (std::optional<MixFunctions::Saved> saved = m_pMix->Save(*fileName)) {
            StatusBar1->ShowSaved(*fileName, saved->What());
            // What the file holds: finer curves stay unsaved.
            m_pUnsaved->CurvesSaved(std::move(saved->values));
        }
    }
}

void TForm1::LoadMixButtonClick() {
    if (const std::optional<QString> fileName = m_Dialogs.OpenFile(MixOpenDialog)) {
        LoadMixFile(*fileName);
    }
}

void TForm1::LoadMixFile(const QString& fileName) {
    if (m_pMix->Load(fileName)) {
        m_pUnsaved->CurvesSaved(m_pMix->CurrentValues());
        UserSettings::AddRecentFile({"mix", AbsoluteFilePath(fileName)});
        MixPageControl->setCurrentWidget(MixTabSheet);
        m_pMorph->InputsChanged();
    }
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::About1Click() {
    m_Dialogs.ShowAbout();
}

void TForm1::Help2Click() {
    ShowHelpPage(m_Dialogs);
}

// Sessions and recent files.

void TForm1::SaveSession1Click() {
    m_pSessions->Save();
}
void TForm1::OpenSession1Click() {
    m_pSessions->AskAndOpen();
}
bool TForm1::OpenSessionFile(const QString& fileName) {
    return m_pSessions->Open(fileName);
}

void TForm1::LoadRecentFile(const RecentFile& file) {
    if (file.kind == "bearer") {
        LoadBearerFile(file.path);
    } else if (file.kind == "modulation") {
        LoadModulationFile(file.path);
    } else if (file.kind == "mix") {
        LoadMixFile(file.path);
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (SessionCommands::Dropped(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (const std::optional<QString> session = SessionCommands::Dropped(event->mimeData())) {
        event->acceptProposedAction();
        OpenSessionFile(*session);
    }
}

void TForm1::FormCloseQuery(bool& canClose) {
    canClose = m_pUnsaved->MayClose(m_Dialogs, m_pMix->CurrentValues(),
                                    m_pMorph->Result() ? m_pMorph->ResultVersion() : 0,
                                    [this] { return m_pSessions->Save(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    FormCloseQuery(canClose);
    if (canClose) {
        RememberWindowPlace(*this);
        m_pMorph->StopAuto();
        m_pPlay->End();
        event->accept();
    } else {
        event->ignore();
    }
}
