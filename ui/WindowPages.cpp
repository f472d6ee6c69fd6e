#include "ui/WindowPages.h"

#include "plot/PlotBox.h"
#include "ui/PaintBox.h"
#include "ui/ResultSaving.h"
#include "ui/SignalImage.h"
#include "ui/SoundLoading.h"
#include "ui/StatusPanels.h"
#include "ui/TabSheet.h"
#include "ui/TimeRuler.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Qt filter syntax: the text before the parentheses is the label and the patterns inside select
// the files. The open and the save dialog share each filter, so both list the same files.
constexpr char kMixFilter[] = "Mix files (*.mix)";
constexpr char kSessionFilter[] = "Kelvane sessions (*.kelvane)";

// The column at the right of a page: its controls on top, room below.
QVBoxLayout* ControlColumn(QHBoxLayout* page) {
    // Made without a parent; addLayout hands it to the page's layout, which then owns it. It lands
    // at the right only because callers add the picture or paint box to the row first.
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    page->addLayout(column);
    return column;
}

QHBoxLayout* PageLayout(QWidget* page) {
    // Passing the page to the constructor installs the layout on it, so a page may go through here
    // only once.
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);
    return layout;
}

// Offers the powers of two from 16 to 65536, 13 entries in rising order. The entry text is the
// value itself, and BlockSize() reads it back from there, so the items must stay plain digits.
QComboBox* BlockSizeBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (int size = 16; size <= 65536; size *= 2) {
        box->addItem(QString::number(size));
    }
    // Index 5 is 16 doubled five times: 32, 64, 128, 256, 512. A change to the loop's first size
    // would move this default as well.
    box->setCurrentIndex(5);
    return box;
}

} // namespace

// The window is the QObject parent and so deletes this object. The widgets struct is held by
// reference and must outlive it. The order matters: BuildViewMenu needs the pictures, ruler and
// size boxes from BuildPages and the menu bar and Help menu from BuildMenus, BuildPlayKeys needs
// the tab sheets, and SetToolTips comes last because it touches widgets from both the pages and
// the status bar.
WindowPages::WindowPages(QMainWindow& window, Form1Widgets& widgets)
    : QObject(&window), w(widgets) {
    BuildDialogs();
    BuildPages(window);
    BuildMenus(window);
    BuildViewMenu();
    BuildStatusBar(window);
    BuildPlayKeys();
    SetToolTips();
}

void WindowPages::SetToolTips() {
    const std::initializer_list<std::pair<QWidget*, const char*>> tips = {
        {w.Image1, "The bearer: click to set where Play starts; Ctrl+wheel zooms, the wheel "
                   "scrolls a zoomed view"},
        {w.Image2, "The modulation, spread over the bearer's length as the morph reads it"},
        {w.Image3, "The morphed result (a stereo one's left channel): click to set where Play "
                   "starts"},
        {w.Image4, "A stereo result's right channel"},
        {w.LoadOneButton, "Load the bearer, the sound that is shaped (Ctrl+B)"},
        {w.LoadTwoButton, "Load the modulation, the sound whose spectrum is imposed (Ctrl+M)"},
        {w.Size1ComboBox, "Block size of the bearer's frames: larger is finer in pitch, "
                          "coarser in time"},
        {w.Size2ComboBox, "Block size of the modulation's frames"},
        {w.MixPaintBox, "Balance over time: drag to draw, Shift+click for a line, Ctrl snaps "
                        "to 0.1, right-click for tools"},
        {w.CompressPaintBox, "Compression over time: drag to draw, Shift+click for a line, "
                             "Ctrl snaps to 0.1, right-click for tools"},
        {w.LoadMixButton, "Load both curves from a .mix file (Ctrl+O)"},
        {w.SaveMixButton, "Save both curves to a .mix file (Ctrl+S)"},
        {w.PlayButton, "Play the result from the position set by a click (morphs first when "
                       "the curves changed); Stop"},
        {w.PlayTimeLabel, "Where Play starts or the sound now is"},
        {w.SaveButton, "Save the result: 16-bit WAV, or the format chosen in the dialog"},
        {w.LoopCheckBox, "Play the part shown over and over"},
        {w.TimeRuler1, "Time along the bearer"},
        {w.TimeScrollBar, "Move the part shown"},
        {w.MorphProgressBar, "Progress of the morph; Esc stops the Morph command"},
        {w.ReadoutPanel, "Time and value under the pointer"},
        {w.RateNote, "The morph lays the modulation's spectrum onto the bearer's bin by bin: "
                     "at another rate its frequencies move"},
    };
    for (const auto& [widget, tip] : tips) {
        widget->setToolTip(tip);
    }
    const char* inputTips[] = {"The bearer sound and its block size",
                               "The modulation sound and its block size"};
    const char* mixTips[] = {"The Balance curve: the level of each frame, from the bearer's (1) "
                             "to the modulation's (5)",
                             "The Compression curve: whose spectral shape is heard, from the "
                             "bearer's (1) through the modulation's (3) to an exaggerated one (5)",
                             "The morphed result: play it, save it"};
    for (int i = 0; i < w.InputPageControl->count(); ++i) {
        w.InputPageControl->setTabToolTip(i, inputTips[i]);
    }
    for (int i = 0; i < w.MixPageControl->count(); ++i) {
        w.MixPageControl->setTabToolTip(i, mixTips[i]);
    }
}

void WindowPages::BuildDialogs() {
    w.OpenDialog1 = {"", SoundOpenFilter(), "wav", "", false, true, "sound", ""};
    w.SaveDialog1 = {
        "Save the morphed sound", ResultSaveFilter(), "wav", "morphed", true, false, "result", ""};
    w.MixOpenDialog = {"Load mix functions", kMixFilter, "mix", "", false, true, "mix", ""};
    w.MixSaveDialog = {"Save mix functions", kMixFilter, "mix", "", true, false, "mix", ""};
    w.SessionOpenDialog = {"Open session", kSessionFilter, "kelvane", "",
                           false,          true,           "session", ""};
    w.SessionSaveDialog = {"Save session", kSessionFilter, "kelvane", "session",
                           true,           false,          "session", ""};
}

void WindowPages::BuildPages(QMainWindow& window) {
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);
    window.setCentralWidget(central);

    w.InputPageControl = new QTabWidget(central);
    w.InputPageControl->setObjectName("InputPageControl");
    w.InputPageControl->setDocumentMode(false);

    const auto soundPage = [&](const char* pageName, const char* caption, SignalImage*& image,
                               const char* imageName, QPushButton*& loadButton,
                               const char* buttonName, QLabel*& label, const char* labelName,
                               QComboBox*& sizeBox, const char* sizeName) {
        auto* page = new TabSheet(w.InputPageControl);
        page->setObjectName(pageName);
        auto* row = PageLayout(page);
        image = new SignalImage(page);
        image->setObjectName(imageName);
        image->setMinimumSize(120, 40);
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
        QWidget::setTabOrder(loadButton, sizeBox);
        w.InputPageControl->addTab(page, caption);
        return page;
    };
    w.BearerTabSheet =
        soundPage("BearerTabSheet", "Bearer", w.Image1, "Image1", w.LoadOneButton, "LoadOneButton",
                  w.Label2, "Label2", w.Size1ComboBox, "Size1ComboBox");
    w.TuneTabSheet =
        soundPage("TuneTabSheet", "Modulation", w.Image2, "Image2", w.LoadTwoButton,
                  "LoadTwoButton", w.Label1, "Label1", w.Size2ComboBox, "Size2ComboBox");
    w.InputPageControl->setCurrentWidget(w.BearerTabSheet);

    w.MixPageControl = new QTabWidget(central);
    w.MixPageControl->setObjectName("MixPageControl");

    w.MixTabSheet = new TabSheet(w.MixPageControl);
    w.MixTabSheet->setObjectName("MixTabSheet");
    {
        auto* row = PageLayout(w.MixTabSheet);
        w.MixPaintBox = new PaintBox(w.MixTabSheet);
        w.MixPaintBox->setObjectName("MixPaintBox");
        row->addWidget(w.MixPaintBox, 1);
        QVBoxLayout* column = ControlColumn(row);
        w.LoadMixButton = new QPushButton("Loa&d", w.MixTabSheet);
        w.LoadMixButton->setObjectName("LoadMixButton");
        w.SaveMixButton = new QPushButton("&Save", w.MixTabSheet);
        w.SaveMixButton->setObjectName("SaveMixButton");
        column->addWidget(w.LoadMixButton);
        column->addWidget(w.SaveMixButton);
        column->addStretch();
    }
    w.CompressTabSheet = new TabSheet(w.MixPageControl);
    w.CompressTabSheet->setObjectName("CompressTabSheet");
    QVBoxLayout* compressColumn = nullptr;
    {
        auto* row = PageLayout(w.CompressTabSheet);
        w.CompressPaintBox = new PaintBox(w.CompressTabSheet);
        w.CompressPaintBox->setObjectName("CompressPaintBox");
        row->addWidget(w.CompressPaintBox, 1);
        compressColumn = ControlColumn(row);
    }
    w.ResultTabSheet = new TabSheet(w.MixPageControl);
    w.ResultTabSheet->setObjectName("ResultTabSheet");
    {
        auto* row = PageLayout(w.ResultTabSheet);
        auto* pictures = new QVBoxLayout;
        pictures->setSpacing(4);
        w.Image3 = new SignalImage(w.ResultTabSheet);
        w.Image3->setObjectName("Image3");
        w.Image3->setMinimumSize(120, 40);
        w.Image4 = new SignalImage(w.ResultTabSheet);
        w.Image4->setObjectName("Image4");
        w.Image4->setMinimumSize(120, 20);
        w.Image4->hide();
        pictures->addWidget(w.Image3, 1);
        pictures->addWidget(w.Image4, 1);
        row->addLayout(pictures, 1);
        QVBoxLayout* column = ControlColumn(row);
        w.PlayButton = new QPushButton("&Play", w.ResultTabSheet);
        w.PlayButton->setObjectName("PlayButton");
        w.PlayButton->setEnabled(false);
        w.SaveButton = new QPushButton("&Save", w.ResultTabSheet);
        w.SaveButton->setObjectName("SaveButton");
        w.SaveButton->setEnabled(false);
        w.PlayTimeLabel = new QLabel(w.ResultTabSheet);
        w.PlayTimeLabel->setObjectName("PlayTimeLabel");
        w.PlayTimeLabel->setAlignment(Qt::AlignCenter);
        w.LoopCheckBox = new QCheckBox("&Loop", w.ResultTabSheet);
        w.LoopCheckBox->setObjectName("LoopCheckBox");
        column->addWidget(w.PlayButton);
        column->addWidget(w.PlayTimeLabel);
        column->addWidget(w.SaveButton);
        column->addWidget(w.LoopCheckBox);
        column->addStretch();
        QWidget::setTabOrder(w.PlayButton, w.SaveButton);
    }
    w.MixPageControl->addTab(w.MixTabSheet, "Balance");
    w.MixPageControl->addTab(w.CompressTabSheet, "Compress");
    w.MixPageControl->addTab(w.ResultTabSheet, "Result");
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);

    // The paint boxes need room for the two label strips and a plot between.
    const int strips = 2 * PlotBox::Strip(window.fontMetrics().height());
    w.MixPaintBox->setMinimumSize(120, strips + 16);
    w.CompressPaintBox->setMinimumSize(120, strips + 16);

    // Every page's control column is as wide as the widest, so that the
    // pictures and paint boxes line up.
    int columnWidth = 0;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             w.LoadOneButton, w.Size1ComboBox, w.LoadTwoButton, w.Size2ComboBox, w.LoadMixButton,
             w.SaveMixButton, w.PlayButton, w.SaveButton}) {
        columnWidth = std::max(columnWidth, widget->sizeHint().width());
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{
             w.LoadOneButton, w.Size1ComboBox, w.Label2, w.LoadTwoButton, w.Size2ComboBox, w.Label1,
             w.LoadMixButton, w.SaveMixButton, w.PlayButton, w.SaveButton, w.PlayTimeLabel,
             w.LoopCheckBox}) {
        widget->setFixedWidth(columnWidth);
    }
    // The Compress page has no controls; an empty column keeps its paint box
    // as wide as the Balance page's.
    auto* placeholder = new QWidget(w.CompressTabSheet);
    placeholder->setFixedWidth(columnWidth);
    compressColumn->addWidget(placeholder);

    layout->addWidget(w.InputPageControl, 1);
    layout->addWidget(w.MixPageControl, 1);

    w.TimeRuler1 = new TimeRuler(central);
    w.TimeRuler1->setObjectName("TimeRuler1");
    w.TimeScrollBar = new QScrollBar(Qt::Horizontal, central);
    w.TimeScrollBar->setObjectName("TimeScrollBar");
    w.TimeScrollBar->setVisible(false);
    layout->addWidget(w.TimeRuler1);
    layout->addWidget(w.TimeScrollBar);
}

void WindowPages::BuildMenus(QMainWindow& window) {
    w.MainMenu1 = window.menuBar();
    w.MainMenu1->setObjectName("MainMenu1");
    const auto menu = [this](const char* text, const char* name) {
        QMenu* m = w.MainMenu1->addMenu(text);
        m->setObjectName(name);
        return m;
    };
    const auto item = [](QMenu* m, const char* text, const char* name, QKeySequence key = {}) {
        QAction* action = m->addAction(text);
        action->setObjectName(name);
        action->setShortcut(key);
        return action;
    };

    w.File1 = menu("&File", "File1");
    w.LoadBearer1 = item(w.File1, "Load &Bearer", "LoadBearer1", Qt::CTRL | Qt::Key_B);
    w.LoadModulation1 = item(w.File1, "Load &Modulation", "LoadModulation1", Qt::CTRL | Qt::Key_M);
    w.PlayBearer1 = item(w.File1, "Play &Bearer", "PlayBearer1");
    w.PlayModulation1 = item(w.File1, "Play &Modulation", "PlayModulation1");
    // F5 belongs to the Morph menu's item, which is never disabled; this
    // item shows the key and shares the command.
    w.Morph1 = item(w.File1, "M&orph\tF5", "Morph1");
    w.ExportResult1 = item(w.File1, "Expor&t Result...", "ExportResult1", Qt::CTRL | Qt::Key_E);
    w.ExportResult1->setEnabled(false);
    w.File1->addSeparator();
    w.OpenSession1 =
        item(w.File1, "Op&en Session...", "OpenSession1", Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    w.SaveSession1 =
        item(w.File1, "Sa&ve Session...", "SaveSession1", Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    w.RecentFiles1 = w.File1->addMenu("Recent &Files");
    w.RecentFiles1->setObjectName("RecentFiles1");
    w.File1->addSeparator();
    w.Exit1 = item(w.File1, "E&xit", "Exit1", Qt::CTRL | Qt::Key_X);
    w.Exit1->setMenuRole(QAction::QuitRole);
    // Ctrl+Q is how programs here are left; Exit keeps its own key.
    w.Quit1 = item(w.File1, "&Quit", "Quit1", Qt::CTRL | Qt::Key_Q);
    w.Quit1->setMenuRole(QAction::NoRole);

    // Undo and Redo come from the window's edit history.
    w.Edit1 = menu("&Edit", "Edit1");

    w.Mix1 = menu("&Mix", "Mix1");
    w.Load1 = item(w.Mix1, "L&oad", "Load1", Qt::CTRL | Qt::Key_O);
    w.Save1 = item(w.Mix1, "S&ave", "Save1", Qt::CTRL | Qt::Key_S);

    w.MorphMenu1 = menu("Mor&ph", "MorphMenu1");
    w.Morph2 = item(w.MorphMenu1, "&Morph Now", "Morph2", Qt::Key_F5);
    window.addAction(w.Morph2);
    w.AutoMorph1 = item(w.MorphMenu1, "&Auto Morph", "AutoMorph1");
    w.AutoMorph1->setCheckable(true);
    w.AutoMorph1->setChecked(false);
    w.StereoResult1 = item(w.MorphMenu1, "&Stereo Result", "StereoResult1");
    w.StereoResult1->setCheckable(true);
    w.StereoResult1->setChecked(false);
    w.FrequencyTrue1 = item(w.MorphMenu1, "&Frequency-True Placement", "FrequencyTrue1");
    w.FrequencyTrue1->setCheckable(true);
    w.FrequencyTrue1->setChecked(false);

    w.Help1 = menu("&Help", "Help1");
    w.Help2 = item(w.Help1, "&Help", "Help2", Qt::Key_F1);
    w.About1 = item(w.Help1, "&About", "About1");
    w.About1->setMenuRole(QAction::AboutRole);

    for (QAction* action : {w.LoadBearer1, w.LoadModulation1, w.ExportResult1, w.Exit1, w.Quit1,
                            w.Load1, w.Save1, w.Help2}) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

void WindowPages::BuildViewMenu() {
    // insertMenu does not take ownership of the menu, so the menu bar is given as its parent here.
    // Help1 must already exist, because its action marks the place to insert at.
    w.View1 = new QMenu("&View", w.MainMenu1);
    w.View1->setObjectName("View1");
    w.MainMenu1->insertMenu(w.Help1->menuAction(), w.View1);
    auto* views = new QActionGroup(w.View1);
    // Exclusive means that checking one view unchecks the other, so exactly one stays checked once
    // Waveform1 is set below.
    views->setExclusive(true);
    w.Waveform1 = w.View1->addAction("&Waveform");
    w.Waveform1->setObjectName("Waveform1");
    w.Spectrogram1 = w.View1->addAction("&Spectrogram");
    w.Spectrogram1->setObjectName("Spectrogram1");
    for (QAction* action : {w.Waveform1, w.Spectrogram1}) {
        action->setCheckable(true);
        views->addAction(action);
    }
    w.Waveform1->setChecked(true);
    // One connection is enough: in an exclusive pair Spectrogram1 toggles on every change, on when
    // it is chosen and off when Waveform1 is. Connecting both would run ViewChanged twice for each
    // switch.
    connect(w.Spectrogram1, &QAction::toggled, this, &WindowPages::ViewChanged);

    // The state is set before any connection is made, so the starting value reaches no slot. A
    // default changed here must be matched in the widget it controls: TimeAxis1 starts checked,
    // and the ruler was left unhidden by BuildPages.
    const auto check = [this](const char* text, const char* name, bool on) {
        QAction* action = w.View1->addAction(text);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(on);
        return action;
    };
    w.View1->addSeparator();
    w.TimeAxis1 = check("&Time Axis", "TimeAxis1", true);
    w.BearerBehind1 = check("&Bearer Behind Curves", "BearerBehind1", true);
    w.LogFrequency1 = check("&Logarithmic Frequencies", "LogFrequency1", false);
    connect(w.TimeAxis1, &QAction::toggled, w.TimeRuler1, &QWidget::setVisible);
    connect(w.LogFrequency1, &QAction::toggled, this, [this](bool on) {
        // Image4 is included even while it is hidden, so that a later stereo result has the same
        // frequency scale in both pictures.
        for (SignalImage* image : {w.Image1, w.Image2, w.Image3, w.Image4}) {
            image->SetLogFrequency(on);
        }
    });
    w.View1->addSeparator();
    const auto zoom = [this](const char* text, const char* name, QList<QKeySequence> keys) {
        QAction* action = w.View1->addAction(text);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    // On many keyboards plus is the shifted equals key, so Ctrl with the equals key is accepted
    // too and zooming in needs no Shift.
    w.ZoomIn1 =
        zoom("Zoom &In", "ZoomIn1",
             {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    w.ZoomOut1 = zoom("Zoom &Out", "ZoomOut1", {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    w.ZoomFit1 = zoom("Zoom to &Fit", "ZoomFit1", {QKeySequence(Qt::CTRL | Qt::Key_0)});

    // The result was morphed at the bearer's block size; its picture follows it.
    const auto bearerSize = [this] {
        w.Image1->SetBlockSize(BlockSize(w.Size1ComboBox));
        w.Image3->SetBlockSize(BlockSize(w.Size1ComboBox));
        w.Image4->SetBlockSize(BlockSize(w.Size1ComboBox));
    };
    const auto modulationSize = [this] { w.Image2->SetBlockSize(BlockSize(w.Size2ComboBox)); };
    // The size boxes got their index before these connections existed and will not signal it
    // again. Calling both once gives the pictures the starting size, 512, instead of waiting for
    // the first change.
    bearerSize();
    modulationSize();
    connect(w.Size1ComboBox, &QComboBox::currentIndexChanged, this, bearerSize);
    connect(w.Size2ComboBox, &QComboBox::currentIndexChanged, this, modulationSize);
}

// Reads the checked action instead of taking an argument, so it can run at any time after the menu
// is built. The view goes to all four pictures, the hidden one included, to keep them alike.
void WindowPages::ViewChanged() {
    const SignalView view =
        w.Spectrogram1->isChecked() ? SignalView::Spectrogram : SignalView::Waveform;
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3, w.Image4}) {
        image->SetView(view);
    }
}

void WindowPages::BuildStatusBar(QMainWindow& window) {
    w.StatusBar1 = new StatusPanels({120, 150, 100}, &window);
    w.StatusBar1->setObjectName("StatusBar1");
    window.setStatusBar(w.StatusBar1);
    w.StatusBar1->SetPanelText(0, "Bearer: not loaded");
    w.StatusBar1->SetPanelText(1, "Modulation: not loaded");
    w.StatusBar1->SetPanelText(2, "");
    // Beside the morph's "k of F", and the pointer's time and value at the right.
    w.MorphProgressBar = new QProgressBar(w.StatusBar1);
    w.MorphProgressBar->setObjectName("MorphProgressBar");
    w.MorphProgressBar->setMaximumWidth(120);
    w.MorphProgressBar->setTextVisible(false);
    w.MorphProgressBar->setVisible(false);
    w.StatusBar1->addWidget(w.MorphProgressBar);
    w.RateNote = new QLabel(w.StatusBar1);
    w.RateNote->setObjectName("RateNote");
    w.RateNote->setVisible(false);
    w.StatusBar1->addPermanentWidget(w.RateNote);
    w.ReadoutPanel = new QLabel(w.StatusBar1);
    w.ReadoutPanel->setObjectName("ReadoutPanel");
    w.StatusBar1->addPermanentWidget(w.ReadoutPanel);
}

void WindowPages::BuildPlayKeys() {
    // Space plays or stops the sound of the page that holds the focus; a
    // click on a picture puts it there.
    const auto spaceOn = [](QWidget* page, SignalImage* image) {
        image->setFocusPolicy(Qt::ClickFocus);
        auto* key = new QShortcut(QKeySequence(Qt::Key_Space), page);
        // Active only while the focus is on the page or one of its children. This is what lets
        // three shortcuts share Space: the focus is on one page at a time, so they never compete.
        // With a window-wide context they would be ambiguous.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        return key;
    };
    w.BearerKey = spaceOn(w.BearerTabSheet, w.Image1);
    w.ModulationKey = spaceOn(w.TuneTabSheet, w.Image2);
    w.ResultKey = spaceOn(w.ResultTabSheet, w.Image3);
}

// A stereo result also maps to Image3 alone, so its cursor runs over the left channel's picture.
// The switch has no default, which lets a compiler warn about an unhandled new sound; a value
// outside the enum gives null.
SignalImage* WindowPages::ImageOf(Sound sound) const {
    switch (sound) {
    case Sound::Bearer:
        return w.Image1;
    case Sound::Modulation:
        return w.Image2;
    case Sound::Result:
        return w.Image3;
    }
    return nullptr;
}

void WindowPages::ShowResult(const Block* left, const Block* right, const QString& title,
                             std::shared_ptr<const MinMaxPyramid> leftPyramid,
                             std::shared_ptr<const MinMaxPyramid> rightPyramid) {
    if (left == nullptr) {
        w.Image3->ShowNoSignal();
    } else {
        w.Image3->ShowBlock(left, right != nullptr ? title + ": left" : title,
                            std::move(leftPyramid));
    }
    if (right != nullptr) {
        w.Image4->ShowBlock(right, title + ": right", std::move(rightPyramid));
        w.Image4->show();
    } else {
        w.Image4->hide();
        w.Image4->Clear();
    }
}

void WindowPages::ResultSamplesChanged(const QString& title,
                                       const std::vector<SampleRange>& changed) {
    w.Image3->SamplesChanged(changed);
    if (!w.Image4->isHidden()) {
        w.Image4->SamplesChanged(changed);
    }
    SetResultTitle(title);
}

void WindowPages::SetResultTitle(const QString& title, bool faded) {
    if (w.Image4->isHidden()) {
        w.Image3->SetTitle(title);
    } else {
        w.Image3->SetTitle(title + ": left");
        w.Image4->SetTitle(title + ": right");
    }
    w.Image3->SetFaded(faded);
    w.Image4->SetFaded(faded);
}

std::int32_t WindowPages::BlockSize(const QComboBox* comboBox) {
    // Parses the digits written by BlockSizeBox. toInt() gives 0 for text that is not a number,
    // such as that of a box with nothing selected.
    return comboBox->currentText().toInt();
}

void WindowPages::FollowPlayback(Sound sound, std::shared_ptr<const Block> block,
                                 double startSeconds) {
    // The block is taken by value and moved on, so the shared ownership passes to the cursor's
    // call without a second reference count change.
    m_Cursor.Follow(ImageOf(sound), std::move(block), startSeconds);
}
