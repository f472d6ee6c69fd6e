#include "ui/MainWindow.h"

#include "audio/SoundBlock.h"
#include "audio/SoundSamples.h"
#include "player/WavePlayer.h"
#include "audio/WaveUser.h"
#include "audio/WaveWriter.h"
#include "morph/MixFile.h"
#include "ui/HelpFile.h"
#include "ui/InputBlocker.h"
#include "ui/NumberFormat.h"
#include "ui/PaintBox.h"
#include "ui/SignalImage.h"
#include "ui/SignalPictures.h"
#include "ui/StatusPanels.h"
#include "ui/TabSheet.h"
#include "kelvane/Version.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#ifndef KELVANE_DATADIR
#define KELVANE_DATADIR ""
#endif

namespace {

constexpr char kWaveFilter[] = "Wave files (*.wav)";
constexpr char kMixFilter[] = "Mix files (*.mix)";
constexpr char kBearerTitle[] = "Choose bearer sound";
constexpr char kModulationTitle[] = "Choose modulation sound";
constexpr char kModulationEmpty[] = "Modulation signal seems empty?";

std::string LocalName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

// The column at the right of a page: its controls on top, room below.
QVBoxLayout* ControlColumn(QHBoxLayout* page) {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    page->addLayout(column);
    return column;
}

QHBoxLayout* PageLayout(QWidget* page) {
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);
    return layout;
}

QComboBox* BlockSizeBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (int size = 16; size <= 65536; size *= 2) {
        box->addItem(QString::number(size));
    }
    box->setCurrentIndex(5);
    return box;
}

} // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_Dialogs(dialogs), m_WaveUser(dialogs), m_BalanceEditor(&m_Balance),
      m_CompressionEditor(&m_Compression) {
    setObjectName("Form1");
    setWindowTitle("Kelvane " KELVANE_VERSION);
    m_pPreviousWaveUser = SetWaveUser(&m_WaveUser);

    CreateDialogs();
    CreatePages();
    CreateMenus();
    CreateViewMenu();
    CreateStatusBar();
    CreatePlayKeys();

    m_Balance.SetSize(m_iMixSize);
    m_Balance.Fill(3.0);
    m_Compression.SetSize(m_iMixSize);
    m_Compression.Fill(3.0);
    m_bMixChanged = true;

    connect(&m_MorphTask, &MorphTask::Progress, this, &TForm1::MorphProgressChanged);
    connect(&m_AutoMorph, &AutoMorph::Progress, this, &TForm1::MorphProgressChanged);
    connect(&m_AutoMorph, &AutoMorph::Completed, this, &TForm1::AutoMorphCompleted);
    connect(&m_AutoMorph, &AutoMorph::Refused, this,
            [this] { StatusBar1->SetPanelText(2, kModulationEmpty); });
    connect(&m_AutoMorph, &AutoMorph::Failed, this, [this](const QString& what) {
        StatusBar1->SetPanelText(2, "Auto morph failed: " + what);
    });
    connect(Size1ComboBox, &QComboBox::currentIndexChanged, this, &TForm1::InputsChanged);
    connect(Size2ComboBox, &QComboBox::currentIndexChanged, this, &TForm1::InputsChanged);
    // Room for pictures of a useful width; the layout scales from there.
    resize(QSize(760, 560).expandedTo(sizeHint()));
    FormCreate();
}

TForm1::~TForm1() {
    // The player may still be reading the buffer, which goes with the window.
    EndPlayback();
    SetWaveUser(m_pPreviousWaveUser);
}

void TForm1::CreateDialogs() {
    OpenDialog1 = {"", kWaveFilter, "wav", "", false, true};
    SaveDialog1 = {"Save the morphed sound", kWaveFilter, "wav", "morphed", true, false};
    MixOpenDialog = {"Load mix functions", kMixFilter, "mix", "", false, true};
    MixSaveDialog = {"Save mix functions", kMixFilter, "mix", "", true, false};
}

void TForm1::CreatePages() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);
    setCentralWidget(central);

    InputPageControl = new QTabWidget(central);
    InputPageControl->setObjectName("InputPageControl");
    InputPageControl->setDocumentMode(false);

    const auto soundPage = [&](const char* pageName, const char* caption, SignalImage*& image,
                               const char* imageName, QPushButton*& loadButton,
                               const char* buttonName, QLabel*& label, const char* labelName,
                               QComboBox*& sizeBox, const char* sizeName) {
        auto* page = new TabSheet(InputPageControl);
        page->setObjectName(pageName);
        auto* row = PageLayout(page);
        image = new SignalImage(page);
        image->setObjectName(imageName);
        image->setMinimumSize(160, 90);
        row->addWidget(image, 1);
        QVBoxLayout* column = ControlColumn(row);
        loadButton = new QPushButton("L&oad", page);
        loadButton->setObjectName(buttonName);
        label = new QLabel("Block Si&ze", page);
        label->setObjectName(labelName);
        sizeBox = BlockSizeBox(page, sizeName);
        label->setBuddy(sizeBox);
        column->addWidget(loadButton);
        column->addSpacing(4);
        column->addWidget(label);
        column->addWidget(sizeBox);
        column->addStretch();
        setTabOrder(loadButton, sizeBox);
        InputPageControl->addTab(page, caption);
        return page;
    };
    BearerTabSheet = soundPage("BearerTabSheet", "Bearer", Image1, "Image1", LoadOneButton,
                               "LoadOneButton", Label2, "Label2", Size1ComboBox, "Size1ComboBox");
    TuneTabSheet = soundPage("TuneTabSheet", "Modulation", Image2, "Image2", LoadTwoButton,
                             "LoadTwoButton", Label1, "Label1", Size2ComboBox, "Size2ComboBox");
    BearerTabSheet->OnWaveDropped = [this](const QString& name) { LoadBearerFile(name); };
    TuneTabSheet->OnWaveDropped = [this](const QString& name) { LoadModulationFile(name); };
    InputPageControl->setCurrentWidget(BearerTabSheet);
    connect(LoadOneButton, &QPushButton::clicked, this, &TForm1::LoadOneButtonClick);
    connect(LoadTwoButton, &QPushButton::clicked, this, &TForm1::LoadTwoButtonClick);

    MixPageControl = new QTabWidget(central);
    MixPageControl->setObjectName("MixPageControl");

    MixTabSheet = new TabSheet(MixPageControl);
    MixTabSheet->setObjectName("MixTabSheet");
    {
        auto* row = PageLayout(MixTabSheet);
        MixPaintBox = new PaintBox(MixTabSheet);
        MixPaintBox->setObjectName("MixPaintBox");
        row->addWidget(MixPaintBox, 1);
        QVBoxLayout* column = ControlColumn(row);
        LoadMixButton = new QPushButton("Loa&d", MixTabSheet);
        LoadMixButton->setObjectName("LoadMixButton");
        SaveMixButton = new QPushButton("&Save", MixTabSheet);
        SaveMixButton->setObjectName("SaveMixButton");
        column->addWidget(LoadMixButton);
        column->addWidget(SaveMixButton);
        column->addStretch();
    }
    CompressTabSheet = new TabSheet(MixPageControl);
    CompressTabSheet->setObjectName("CompressTabSheet");
    QVBoxLayout* compressColumn = nullptr;
    {
        auto* row = PageLayout(CompressTabSheet);
        CompressPaintBox = new PaintBox(CompressTabSheet);
        CompressPaintBox->setObjectName("CompressPaintBox");
        row->addWidget(CompressPaintBox, 1);
        compressColumn = ControlColumn(row);
    }
    ResultTabSheet = new TabSheet(MixPageControl);
    ResultTabSheet->setObjectName("ResultTabSheet");
    {
        auto* row = PageLayout(ResultTabSheet);
        Image3 = new SignalImage(ResultTabSheet);
        Image3->setObjectName("Image3");
        Image3->setMinimumSize(160, 90);
        row->addWidget(Image3, 1);
        QVBoxLayout* column = ControlColumn(row);
        PlayButton = new QPushButton("&Play", ResultTabSheet);
        PlayButton->setObjectName("PlayButton");
        PlayButton->setEnabled(false);
        SaveButton = new QPushButton("&Save", ResultTabSheet);
        SaveButton->setObjectName("SaveButton");
        SaveButton->setEnabled(false);
        column->addWidget(PlayButton);
        column->addWidget(SaveButton);
        column->addStretch();
        setTabOrder(PlayButton, SaveButton);
    }
    MixPageControl->addTab(MixTabSheet, "Balance");
    MixPageControl->addTab(CompressTabSheet, "Compress");
    MixPageControl->addTab(ResultTabSheet, "Result");
    MixPageControl->setCurrentWidget(MixTabSheet);
    connect(LoadMixButton, &QPushButton::clicked, this, &TForm1::LoadMixButtonClick);
    connect(SaveMixButton, &QPushButton::clicked, this, &TForm1::SaveMixButtonClick);
    connect(PlayButton, &QPushButton::clicked, this, &TForm1::PlayButtonClick);
    connect(SaveButton, &QPushButton::clicked, this, &TForm1::SaveButtonClick);

    // The paint boxes need room for the two label strips and a plot between.
    const int strips = 2 * (fontMetrics().height() + 4);
    MixPaintBox->setMinimumSize(160, strips + 40);
    CompressPaintBox->setMinimumSize(160, strips + 40);

    // Every page's control column is as wide as the widest, so that the
    // pictures and paint boxes line up.
    int columnWidth = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{LoadOneButton, Size1ComboBox, LoadTwoButton, Size2ComboBox,
                                         LoadMixButton, SaveMixButton, PlayButton, SaveButton}) {
        columnWidth = std::max(columnWidth, w->sizeHint().width());
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             LoadOneButton, Size1ComboBox, Label2, LoadTwoButton, Size2ComboBox, Label1,
             LoadMixButton, SaveMixButton, PlayButton, SaveButton}) {
        w->setFixedWidth(columnWidth);
    }
    // The Compress page has no controls; an empty column keeps its paint box
    // as wide as the Balance page's.
    auto* placeholder = new QWidget(CompressTabSheet);
    placeholder->setFixedWidth(columnWidth);
    compressColumn->addWidget(placeholder);

    layout->addWidget(InputPageControl, 1);
    layout->addWidget(MixPageControl, 1);
}

void TForm1::CreateMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");

    File1 = MainMenu1->addMenu("&File");
    File1->setObjectName("File1");
    LoadBearer1 = File1->addAction("Load &Bearer", this, &TForm1::LoadOneButtonClick);
    LoadBearer1->setObjectName("LoadBearer1");
    LoadBearer1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    LoadModulation1 = File1->addAction("Load &Modulation", this, &TForm1::LoadTwoButtonClick);
    LoadModulation1->setObjectName("LoadModulation1");
    LoadModulation1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    PlayBearer1 = File1->addAction("Play &Bearer", this, &TForm1::PlayBearer1Click);
    PlayBearer1->setObjectName("PlayBearer1");
    PlayModulation1 = File1->addAction("Play &Modulation", this, &TForm1::PlayModulation1Click);
    PlayModulation1->setObjectName("PlayModulation1");
    // F5 belongs to the Morph menu's item, which is never disabled; this
    // item shows the key and shares the command.
    Morph1 = File1->addAction("M&orph\tF5", this, &TForm1::MorphButtonClick);
    Morph1->setObjectName("Morph1");
    File1->addSeparator();
    Exit1 = File1->addAction("E&xit", this, &TForm1::Exit1Click);
    Exit1->setObjectName("Exit1");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    Exit1->setMenuRole(QAction::QuitRole);

    Mix1 = MainMenu1->addMenu("&Mix");
    Mix1->setObjectName("Mix1");
    Load1 = Mix1->addAction("L&oad", this, &TForm1::LoadMixButtonClick);
    Load1->setObjectName("Load1");
    Load1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Save1 = Mix1->addAction("S&ave", this, &TForm1::SaveMixButtonClick);
    Save1->setObjectName("Save1");
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    MorphMenu1 = MainMenu1->addMenu("Mor&ph");
    MorphMenu1->setObjectName("MorphMenu1");
    Morph2 = MorphMenu1->addAction("&Morph Now", this, &TForm1::MorphButtonClick);
    Morph2->setObjectName("Morph2");
    Morph2->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(Morph2);
    AutoMorph1 = MorphMenu1->addAction("&Auto Morph");
    AutoMorph1->setObjectName("AutoMorph1");
    AutoMorph1->setCheckable(true);
    AutoMorph1->setChecked(false);
    connect(AutoMorph1, &QAction::toggled, this, &TForm1::AutoMorph1Click);

    Help1 = MainMenu1->addMenu("&Help");
    Help1->setObjectName("Help1");
    Help2 = Help1->addAction("&Help", this, &TForm1::Help2Click);
    Help2->setObjectName("Help2");
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    About1 = Help1->addAction("&About", this, &TForm1::About1Click);
    About1->setObjectName("About1");
    About1->setMenuRole(QAction::AboutRole);

    for (QAction* action : {LoadBearer1, LoadModulation1, Exit1, Load1, Save1, Help2}) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

void TForm1::CreateViewMenu() {
    View1 = new QMenu("&View", MainMenu1);
    View1->setObjectName("View1");
    MainMenu1->insertMenu(Help1->menuAction(), View1);
    auto* views = new QActionGroup(View1);
    views->setExclusive(true);
    Waveform1 = View1->addAction("&Waveform");
    Waveform1->setObjectName("Waveform1");
    Spectrogram1 = View1->addAction("&Spectrogram");
    Spectrogram1->setObjectName("Spectrogram1");
    for (QAction* action : {Waveform1, Spectrogram1}) {
        action->setCheckable(true);
        views->addAction(action);
    }
    Waveform1->setChecked(true);
    connect(Spectrogram1, &QAction::toggled, this, &TForm1::ViewChanged);

    // The result was morphed at the bearer's block size; its picture follows it.
    const auto bearerSize = [this] {
        Image1->SetBlockSize(BlockSize(Size1ComboBox));
        Image3->SetBlockSize(BlockSize(Size1ComboBox));
    };
    const auto modulationSize = [this] { Image2->SetBlockSize(BlockSize(Size2ComboBox)); };
    bearerSize();
    modulationSize();
    connect(Size1ComboBox, &QComboBox::currentIndexChanged, this, bearerSize);
    connect(Size2ComboBox, &QComboBox::currentIndexChanged, this, modulationSize);
}

void TForm1::ViewChanged() {
    const SignalView view =
        Spectrogram1->isChecked() ? SignalView::Spectrogram : SignalView::Waveform;
    for (SignalImage* image : {Image1, Image2, Image3}) {
        image->SetView(view);
    }
}

void TForm1::CreateStatusBar() {
    StatusBar1 = new StatusPanels({120, 150, 100}, this);
    StatusBar1->setObjectName("StatusBar1");
    setStatusBar(StatusBar1);
    StatusBar1->SetPanelText(0, "Bearer: not loaded");
    StatusBar1->SetPanelText(1, "Modulation: not loaded");
    StatusBar1->SetPanelText(2, "");
}

void TForm1::CreatePlayKeys() {
    // Space plays or stops the sound of the page that holds the focus; a
    // click on a picture puts it there.
    const auto spaceOn = [this](QWidget* page, SignalImage* image, Sound sound) {
        image->setFocusPolicy(Qt::ClickFocus);
        return new QShortcut(
            QKeySequence(Qt::Key_Space), page, [this, sound] { ToggleSound(sound); },
            Qt::WidgetWithChildrenShortcut);
    };
    m_pBearerKey = spaceOn(BearerTabSheet, Image1, Sound::Bearer);
    m_pModulationKey = spaceOn(TuneTabSheet, Image2, Sound::Modulation);
    m_pResultKey = spaceOn(ResultTabSheet, Image3, Sound::Result);
    UpdateSoundCommands();
}

void TForm1::FormCreate() {
    m_BalanceEditor.SetPaintBox(MixPaintBox);
    m_CompressionEditor.SetPaintBox(CompressPaintBox);
    m_BalanceEditor.SetRange(1.0, 5.0);
    m_CompressionEditor.SetRange(1.0, 5.0);

    MixPaintBox->OnPaint = [this](Canvas& canvas) { MixPaintBoxPaint(canvas); };
    MixPaintBox->OnMouseDown = [this](Qt::MouseButton button, int x, int y) {
        if (button == Qt::LeftButton && m_BalanceEditor.HandleMouse(x, y, true)) {
            StrokeWrote();
        }
    };
    MixPaintBox->OnMouseMove = [this](int x, int y) {
        if (m_BalanceEditor.HandleMouse(x, y, false)) {
            StrokeWrote();
        }
    };
    MixPaintBox->OnMouseUp = [this](Qt::MouseButton button, int, int) {
        if (button == Qt::LeftButton) {
            m_BalanceEditor.HandleMouse(-1, -1, false);
            StrokeFinished();
        }
    };
    CompressPaintBox->OnPaint = [this](Canvas& canvas) { CompressPaintBoxPaint(canvas); };
    CompressPaintBox->OnMouseDown = [this](Qt::MouseButton button, int x, int y) {
        if (button == Qt::LeftButton && m_CompressionEditor.HandleMouse(x, y, true)) {
            StrokeWrote();
        }
    };
    CompressPaintBox->OnMouseMove = [this](int x, int y) {
        if (m_CompressionEditor.HandleMouse(x, y, false)) {
            StrokeWrote();
        }
    };
    CompressPaintBox->OnMouseUp = [this](Qt::MouseButton button, int, int) {
        if (button == Qt::LeftButton) {
            m_CompressionEditor.HandleMouse(-1, -1, false);
            StrokeFinished();
        }
    };
}

QString TForm1::StatusText(int panel) const {
    return StatusBar1->PanelText(panel);
}

std::int32_t TForm1::BlockSize(const QComboBox* comboBox) {
    return comboBox->currentText().toInt();
}

MorphSettings TForm1::CurrentSettings() const {
    MorphSettings settings;
    settings.bearerBlock = BlockSize(Size1ComboBox);
    settings.modulationBlock = BlockSize(Size2ComboBox);
    return settings;
}

bool TForm1::ModulationRefused(const MorphSettings& settings) const {
    // A block size raised since the load can exceed the modulation; the
    // engine must not read past it, and the level no longer tells.
    return m_dModulationLevel == 0.0 || m_pModulation->GetSize() < settings.modulationBlock;
}

QString TForm1::SoundStatus(const QString& kind, const Block* sound) const {
    if (sound == nullptr) {
        return kind + ": not loaded";
    }
    const double seconds = sound->Delta() * sound->GetSize();
    return kind + ": " + FloatToStrF(seconds, 6, 3, QLocale::system()) + " s";
}

bool TForm1::LoadSound(const QString& title, std::shared_ptr<const Block>& slot, SignalImage* image,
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
    std::unique_ptr<Block> sound;
    if (loaded) {
        sound = std::move(loaded.value().block);
    } else {
        ShowFileError(m_Dialogs, loaded.error());
    }
    if (sound) {
        image->ShowBlock(sound.get(), pictureTitle);
    } else {
        image->ShowNoSignal();
    }
    slot = std::move(sound);
    return slot != nullptr;
}

void TForm1::LoadBearer(std::optional<QString> fileName) {
    const std::shared_ptr<const Block> before = m_pBearer;
    const bool ok = LoadSound(kBearerTitle, m_pBearer, Image1, "Bearer", std::move(fileName));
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
    const bool ok =
        LoadSound(kModulationTitle, m_pModulation, Image2, "Modulation", std::move(fileName));
    StatusBar1->SetPanelText(1, SoundStatus("Modulation", m_pModulation.get()));
    if (ok) {
        m_dModulationLevel = AnalyzeModulation(*m_pModulation, BlockSize(Size2ComboBox));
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

void TForm1::MorphButtonClick() {
    if (m_bMorphing) {
        return;
    }
    if (!m_pBearer) {
        InputPageControl->setCurrentWidget(BearerTabSheet);
        LoadOneButtonClick();
        if (!m_pBearer) {
            return;
        }
    }
    if (!m_pModulation) {
        InputPageControl->setCurrentWidget(TuneTabSheet);
        LoadTwoButtonClick();
        if (!m_pModulation) {
            return;
        }
    }
    const MorphSettings settings = CurrentSettings();
    if (ModulationRefused(settings)) {
        m_Dialogs.ShowMessage(kModulationEmpty);
        return;
    }
    // This morph takes the place of an auto morph under way.
    StopAutoMorph();

    // A stroke under way ends here; the engine reads the functions as they are.
    m_BalanceEditor.HandleMouse(-1, -1, false);
    m_CompressionEditor.HandleMouse(-1, -1, false);
    const Block balance(m_Balance);
    const Block compression(m_Compression);
    const std::shared_ptr<const Block> bearer = m_pBearer;
    const std::shared_ptr<const Block> modulation = m_pModulation;

    // The old result goes now; its picture stays until the new one is drawn.
    const std::shared_ptr<const Block> previous = std::move(m_pResult);
    MorphOutcome outcome;
    m_bMorphing = true;
    try {
        const InputBlocker blocker([this] { m_MorphTask.Stop(); });
        outcome = m_MorphTask.Run(*bearer, *modulation, balance, compression, settings);
    } catch (...) {
        m_bMorphing = false;
        StatusBar1->SetPanelText(2, "");
        Image3->ShowNoSignal();
        UpdatePlayButton();
        SaveButton->setEnabled(false);
        UpdateSoundCommands();
        throw;
    }
    m_bMorphing = false;
    StatusBar1->SetPanelText(2, "");

    const bool completed = outcome.status == MorphStatus::Completed && outcome.result;
    if (completed) {
        m_pResult = std::move(outcome.result);
        Image3->ShowBlock(m_pResult.get(), "Result");
        MixPageControl->setCurrentWidget(ResultTabSheet);
        m_bMixChanged = false;
    } else {
        Image3->ShowNoSignal();
    }
    UpdatePlayButton();
    SaveButton->setEnabled(completed);
    UpdateSoundCommands();
    if (completed) {
        emit ResultChanged();
    }
    if (outcome.status == MorphStatus::ModulationEmpty) {
        m_Dialogs.ShowMessage(kModulationEmpty);
    }
}

void TForm1::MorphProgressChanged(int pass, int frames) {
    // The last pass only adds in the second half of the last frame.
    StatusBar1->SetPanelText(2, QString("%1 of %2").arg(std::min(pass + 1, frames)).arg(frames));
    emit MorphProgress(pass, frames);
}

void TForm1::MixWasChanged() {
    m_bMixChanged = true;
    ++m_iMixVersion;
}

void TForm1::StrokeWrote() {
    MixWasChanged();
    m_bStrokeChanged = true;
}

void TForm1::StrokeFinished() {
    if (std::exchange(m_bStrokeChanged, false)) {
        InputsChanged();
    }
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
    if (m_bMorphing) {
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
    m_iAutoMorphMix = m_iMixVersion;
    m_AutoMorph.Start({m_pBearer, m_pModulation, std::make_shared<const Block>(m_Balance),
                       std::make_shared<const Block>(m_Compression), settings});
}

void TForm1::StopAutoMorph() {
    m_AutoMorph.Cancel();
    StatusBar1->SetPanelText(2, "");
}

void TForm1::AutoMorphCompleted(std::shared_ptr<const Block> result) {
    StatusBar1->SetPanelText(2, "");
    // The old result stays alive until its picture has been replaced.
    const std::shared_ptr<const Block> previous = std::exchange(m_pResult, std::move(result));
    // The page stays as it is: the user may be drawing on a curve.
    Image3->ShowBlock(m_pResult.get(), "Result");
    if (m_iAutoMorphMix == m_iMixVersion) {
        m_bMixChanged = false;
    }
    UpdatePlayButton();
    SaveButton->setEnabled(true);
    UpdateSoundCommands();
    emit ResultChanged();
}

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

SignalImage* TForm1::ImageOf(Sound sound) const {
    switch (sound) {
    case Sound::Bearer:
        return Image1;
    case Sound::Modulation:
        return Image2;
    case Sound::Result:
        return Image3;
    }
    return nullptr;
}

std::optional<TForm1::Sound> TForm1::PlayingSound() const {
    if (m_eNextSound) {
        return m_eNextSound;
    }
    if (m_pPlayBuffer && WaveIsPlaying()) {
        return m_ePlaying;
    }
    return std::nullopt;
}

void TForm1::UpdateSoundCommands() {
    PlayBearer1->setEnabled(m_pBearer != nullptr);
    PlayModulation1->setEnabled(m_pModulation != nullptr);
    // A key without a sound leaves Space to the page's buttons.
    m_pBearerKey->setEnabled(m_pBearer != nullptr);
    m_pModulationKey->setEnabled(m_pModulation != nullptr);
    m_pResultKey->setEnabled(m_pResult != nullptr);
}

void TForm1::UpdatePlayButton() {
    // "Sto&p" stops any sound that plays, also while there is no result.
    PlayButton->setEnabled(m_pResult != nullptr || m_pPlayBuffer.has_value());
}

void TForm1::StartSound(Sound sound) {
    if (m_pPlayBuffer) {
        // The player still reads the buffer of the sound that plays: that
        // one stops, and this one starts when MMWomDone has released it.
        m_eNextSound = sound;
        StopPlayback();
        return;
    }
    const std::shared_ptr<const Block> block = SoundOf(sound);
    if (!block) {
        return;
    }
    // The result is scaled to full range; an input plays at its own level.
    m_pPlayBuffer =
        sound == Sound::Result ? BlockToSamples(*block) : std::optional(SoundSamples(*block));
    if (!m_pPlayBuffer) {
        return;
    }
    // A refusal is said in the status bar; the window stays as it was.
    const ::Result<void> started =
        StartWave(this, m_pPlayBuffer->data(), block->GetSize(), 1, SoundRate(*block));
    if (started) {
        PlayButton->setText("Sto&p");
        Morph1->setEnabled(false);
        UpdatePlayButton();
        m_ePlaying = sound;
        m_Cursor.Follow(ImageOf(sound), block);
    } else {
        m_pPlayBuffer.reset();
        WritePlayFailure(started.error());
        StatusBar1->SetPanelText(
            2, QString("Can not play: %1").arg(QString::fromStdString(started.error().detail)));
    }
}

void TForm1::StopPlayback() {
    Morph1->setEnabled(true);
    StopWave();
    m_Cursor.Stop();
}

void TForm1::ToggleSound(Sound sound) {
    if (PlayingSound() == sound) {
        PlayButtonClick();
        return;
    }
    if (sound == Sound::Result) {
        if (!m_pPlayBuffer) {
            PlayButtonClick();
            return;
        }
        // As Play does, but the sound that plays goes on during the morph.
        if (m_bMixChanged) {
            MorphButtonClick();
        }
    }
    StartSound(sound);
}

void TForm1::PlayButtonClick() {
    if (m_pPlayBuffer) {
        // Playing or stopping: the buffer goes and the caption comes back
        // when the player's MM_WOM_DONE arrives; nothing starts after it.
        m_eNextSound.reset();
        StopPlayback();
        return;
    }
    if (m_bMixChanged) {
        MorphButtonClick();
    }
    StartSound(Sound::Result);
}

void TForm1::PlayBearer1Click() {
    StartSound(Sound::Bearer);
}

void TForm1::PlayModulation1Click() {
    StartSound(Sound::Modulation);
}

void TForm1::MMWomDone() {
    if (!m_pPlayBuffer) {
        return;
    }
    const std::optional<Sound> next = std::exchange(m_eNextSound, std::nullopt);
    // After a natural end this closes the device; after Stop it does nothing.
    PlayButtonClick();
    m_pPlayBuffer.reset();
    m_ePlaying.reset();
    Morph1->setEnabled(true);
    PlayButton->setText("&Play");
    UpdatePlayButton();
    if (next) {
        StartSound(*next);
    }
}

void TForm1::EndPlayback() {
    m_eNextSound.reset();
    if (!m_pPlayBuffer) {
        return;
    }
    StopWave();
    m_Cursor.Stop();
    // The notification of this playback must not end a later one.
    QCoreApplication::removePostedEvents(this, MM_WOM_DONE);
    m_pPlayBuffer.reset();
    m_ePlaying.reset();
    Morph1->setEnabled(true);
    PlayButton->setText("&Play");
    UpdatePlayButton();
}

bool TForm1::event(QEvent* event) {
    if (event->type() == MM_WOM_DONE) {
        MMWomDone();
        return true;
    }
    return QMainWindow::event(event);
}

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

void TForm1::MixPaintBoxPaint(Canvas& canvas) {
    PaintMix(canvas, m_Balance, m_BalanceEditor, MixPaintBox, "Balance");
}

void TForm1::CompressPaintBoxPaint(Canvas& canvas) {
    PaintMix(canvas, m_Compression, m_CompressionEditor, CompressPaintBox, "Compression");
}

void TForm1::PaintMix(Canvas& canvas, const Block& function, const CurveEditor& editor,
                      const PaintBox* box, const char* title) {
    double dMin = 0.0;
    double dMax = 0.0;
    editor.GetRange(dMin, dMax);
    function.DrawBlock(canvas, CanvasRect{0, 0, box->width(), box->height() - 1}, 0, m_iMixSize - 1,
                       dMin, dMax, 0, 0, false);
    DrawTitle(canvas, box->width(), title);
}

void TForm1::SaveMixButtonClick() {
    const std::optional<QString> fileName = m_Dialogs.SaveFile(MixSaveDialog);
    if (!fileName) {
        return;
    }
    if (const ::Result<void> saved = SaveMix(LocalName(*fileName), m_Balance, m_Compression);
        !saved) {
        m_Dialogs.ShowFailure("Can not create " + *fileName, "Error",
                              QString::fromStdString(saved.error().detail));
    }
}

void TForm1::LoadMixButtonClick() {
    const std::optional<QString> fileName = m_Dialogs.OpenFile(MixOpenDialog);
    if (!fileName) {
        return;
    }
    const MixLoadResult loaded = LoadMixFile(LocalName(*fileName), m_Balance, m_Compression);
    switch (loaded.status) {
    case MixLoadStatus::Loaded:
        break;
    case MixLoadStatus::Unreadable:
        m_Dialogs.ShowFailure("Can not load " + *fileName, "Error",
                              QString::fromStdString(loaded.error.detail));
        return;
    case MixLoadStatus::TooShort:
        m_Dialogs.ShowError(QString("Can not load %1: it holds %2 values, a mix file holds %3.")
                                .arg(*fileName)
                                .arg(loaded.count)
                                .arg(2 * m_iMixSize),
                            "Error");
        return;
    case MixLoadStatus::NotFinite:
        m_Dialogs.ShowError(
            "Can not load " + *fileName + ": it holds a value that is not a number.", "Error");
        return;
    }
    MixPaintBox->repaint();
    CompressPaintBox->update();
    MixPageControl->setCurrentWidget(MixTabSheet);
    MixWasChanged();
    InputsChanged();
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
        EndPlayback();
        event->accept();
    } else {
        event->ignore();
    }
}
