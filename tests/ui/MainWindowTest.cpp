// The main window: its start state, loading sounds, the morph command with
// its checks and Esc, saving the result, the mix-file commands, help,
// closing and drops.
#include "audio/WaveReader.h"
#include "block/Block.h"
#include "block/CurveTools.h"
#include "kelvane/Version.h"
#include "morph/MixFile.h"
#include "morph/Morph.h"
#include "ui/SoundLoading.h"
#include "ui/UnsavedWork.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <cstring>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <utility>

namespace {

// Drives a real TForm1 through its button handlers, keys, mouse and drop events, and reads back
// its blocks, pictures, status texts and enabled buttons. The fixture's dialogs object stands in
// for the user: answers are queued before a command, taken in order, and what was asked or
// reported is recorded for the checks. A test therefore queues first, acts, then compares, and
// calls ClearRecords where earlier records would get in the way. Each test has its own window and
// folder; the global ChannelToUse and the current directory are shared by the process.
bool HasDarkPixels(const QImage& image, const QRect& logical) {
    // The picture is stored in device pixels, while callers give the rectangle in the widget's
    // logical ones.
    const qreal r = image.devicePixelRatio();
    // QRect's bottom() is the last row inside, so one is added before scaling to get an exclusive
    // end. A height of 8 from row 0 at ratio 2 covers device rows 0 to 15, where scaling bottom()
    // alone would stop at 13.
    for (int y = int(logical.top() * r); y < int((logical.bottom() + 1) * r); ++y) {
        for (int x = int(logical.left() * r); x < int((logical.right() + 1) * r); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void menusAndShortcuts();
    void loadBearerShowsDurationPageAndTitle();
    void captionNamesTheSoundsAndTheirRates();
    void failedLoadKeepsTheSound_data();
    void failedLoadKeepsTheSound();
    void cancelKeepsTheLoadedSound();
    void modulationLoadMeasuresTheLevel();
    void stereoFileAsksForTheChannel();
    void morphAsksForMissingSounds();
    void morphRefusesAnEmptyModulation();
    void morphShowsProgressAndResult();
    void escAbortsTheMorph();
    void saveWritesTheResultAtTheBearersRate_data();
    void saveWritesTheResultAtTheBearersRate();
    void savesOfferTheLastFormatAndSayWhatTheyWrote();
    void mixFileRoundTrip();
    void fineCurvesAreSavedResampledToAMixFile();
    void badMixFileKeepsTheFunctions_data();
    void badMixFileKeepsTheFunctions();
    void helpOpensThePage();
    void closeAsksFirst();
    void closeQuestionSaysWhatIsUnsaved();
    void droppedWaveLoadsOnItsPage();
};

void MainWindowTest::startState() {
    WindowFixture f;
    TForm1& w = *f.form;
    QCOMPARE(w.windowTitle(), QString("Kelvane " KELVANE_VERSION));
    QCOMPARE(w.StatusText(0), QString("Bearer: not loaded"));
    QCOMPARE(w.StatusText(1), QString("Modulation: not loaded"));
    QCOMPARE(w.StatusText(2), QString());
    QVERIFY(!w.PlayButton->isEnabled());
    QVERIFY(!w.SaveButton->isEnabled());
    QCOMPARE(w.InputPageControl->currentWidget(), w.BearerTabSheet);
    QCOMPARE(w.MixPageControl->currentWidget(), w.MixTabSheet);
    QStringList tabs;
    // Both page controls go into one list, so the comparison fixes the order of the pages within
    // each and also which control comes first: two input pages, then three mix pages.
    for (QTabWidget* pages : {w.InputPageControl, w.MixPageControl}) {
        for (int i = 0; i < pages->count(); ++i) {
            tabs << pages->tabText(i);
        }
    }
    QCOMPARE(tabs, (QStringList{"Bearer", "Modulation", "Balance", "Compress", "Result"}));
    for (QComboBox* box : {w.Size1ComboBox, w.Size2ComboBox}) {
        QCOMPARE(box->currentText(), QString("512"));
        // Thirteen entries from 16 to 65536 fit the powers of two from 2^4 to 2^16.
        QCOMPARE(box->count(), 13);
        QCOMPARE(box->itemText(0), QString("16"));
        QCOMPARE(box->itemText(12), QString("65536"));
    }
    QCOMPARE(w.Balance().GetSize(), 1024);
    // With the extremes at 3.0, the start value of the curves, later tests can tell a drawn or
    // loaded curve from an untouched one.
    QCOMPARE(w.Balance().FindExtremes().dMin, 3.0);
    QCOMPARE(w.Compression().FindExtremes().dMax, 3.0);
    // Without a first morph the curves count as changed.
    QVERIFY(w.MixChanged());
    QCOMPARE(w.ModulationLevel(), 0.0);
}

void MainWindowTest::menusAndShortcuts() {
    WindowFixture f;
    TForm1& w = *f.form;
    QStringList menus;
    for (QAction* a : w.MainMenu1->actions()) {
        menus << a->text();
    }
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&Mix", "Mor&ph", "&View", "&Help"}));
    QCOMPARE(w.LoadBearer1->shortcut(), QKeySequence("Ctrl+B"));
    QCOMPARE(w.LoadModulation1->shortcut(), QKeySequence("Ctrl+M"));
    QCOMPARE(w.Morph2->shortcut(), QKeySequence("F5"));
    QVERIFY(w.Morph1->text().endsWith("\tF5"));
    QCOMPARE(w.Exit1->shortcut(), QKeySequence("Ctrl+X"));
    QCOMPARE(w.Quit1->shortcut(), QKeySequence("Ctrl+Q"));
    QCOMPARE(w.ExportResult1->shortcut(), QKeySequence("Ctrl+E"));
    QCOMPARE(w.Load1->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(w.Save1->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(w.Help2->shortcut(), QKeySequence("F1"));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const struct {
        QKeyCombination key;
        QString asked;
    } keys[] = {
        {Qt::CTRL | Qt::Key_B, "open: Choose bearer sound"},
        {Qt::CTRL | Qt::Key_M, "open: Choose modulation sound"},
        {QKeyCombination(Qt::Key_F5), "open: Choose bearer sound"},
        {Qt::CTRL | Qt::Key_O, "open: Load mix functions"},
        {Qt::CTRL | Qt::Key_S, "save: Save mix functions"},
    };
    for (const auto& k : keys) {
        f.dialogs.ClearRecords();
        QTest::keyClick(&w, k.key.key(), k.key.keyboardModifiers());
        QCOMPARE(f.dialogs.asked, QStringList{k.asked});
    }
    QCOMPARE(f.dialogs.lastFileDialog->filter, QString("Mix files (*.mix)"));
    QCOMPARE(f.dialogs.lastFileDialog->defaultSuffix, QString("mix"));
    QVERIFY(f.dialogs.lastFileDialog->overwritePrompt);

    // Export Result is the Result page's Save, enabled with it.
    QVERIFY(!w.ExportResult1->isEnabled());
    f.dialogs.ClearRecords();
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(f.dialogs.asked.isEmpty());
    f.LoadBearer(f.Sine("b.wav", 8000));
    f.LoadModulation(f.Sine("m.wav", 8000));
    QVERIFY(MorphNow(w));
    QVERIFY(w.SaveButton->isEnabled() && w.ExportResult1->isEnabled());
    f.dialogs.ClearRecords();
    f.dialogs.saveAnswers.push_back(std::nullopt);
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(f.dialogs.asked, QStringList{"save: Save the morphed sound"});
}

void MainWindowTest::loadBearerShowsDurationPageAndTitle() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.InputPageControl->setCurrentWidget(w.TuneTabSheet);
    f.LoadBearer(f.Sine("bearer.wav", 110250));
    QCOMPARE(f.dialogs.asked, QStringList{"open: Choose bearer sound"});
    // Every sound file, WAV files alone, all files.
    const QStringList filters = f.dialogs.lastFileDialog->filter.split(";;");
    QCOMPARE(filters.size(), 3);
    QVERIFY(filters[0].startsWith("Sound files (*.wav ") && filters[0].contains("*.flac") &&
            filters[0].contains("*.mp3") && filters[0].contains("*.aiff"));
    QCOMPARE(filters.mid(1), (QStringList{"Wave files (*.wav)", "All files (*)"}));
    QCOMPARE(f.dialogs.lastFileDialog->defaultSuffix, QString("wav"));
    QVERIFY(f.dialogs.lastFileDialog->fileMustExist);
    QVERIFY(f.dialogs.errors.isEmpty());

    QVERIFY(w.Bearer() != nullptr);
    QCOMPARE(w.Bearer()->GetSize(), 110250);
    QCOMPARE(w.Bearer()->Delta(), 1.0 / 44100);
    QCOMPARE(w.StatusText(0), QString("Bearer: 2.500 s"));
    QCOMPARE(w.InputPageControl->currentWidget(), w.BearerTabSheet);
    QCOMPARE(w.Image1->ShownBlock(), w.Bearer());
    // The title stands in the top-right corner of the picture.
    const QImage& picture = w.Image1->Picture();
    const int width = w.Image1->width();
    const int titleWidth = w.Image1->fontMetrics().horizontalAdvance("Bearer");
    QVERIFY(HasDarkPixels(picture, QRect(width - titleWidth - 2, 2, titleWidth, 10)));
    QVERIFY(!HasDarkPixels(picture, QRect(0, 0, width - titleWidth - 4, 8)));
}

void MainWindowTest::captionNamesTheSoundsAndTheirRates() {
    WindowFixture f;
    TForm1& w = *f.form;
    const QString program = "Kelvane " KELVANE_VERSION;
    f.LoadModulation(f.Sine("voice.wav", 8000, 22050));
    QCOMPARE(w.windowTitle(), "Modulation voice.wav \u2014 " + program);
    QVERIFY(!w.RateNote->isVisibleTo(&w));
    f.LoadBearer(f.Sine("drums.wav", 8000, 44100));
    QCOMPARE(w.windowTitle(), "Bearer drums.wav, Modulation voice.wav \u2014 " + program);
    QVERIFY(w.RateNote->isVisibleTo(&w));
    QCOMPARE(w.RateNote->text(), QString("Rates differ: bearer 44100 Hz, modulation 22050 Hz"));
    // A failed load keeps both; a modulation at the bearer's rate ends the note.
    f.LoadBearer(f.Path("missing.wav"));
    QCOMPARE(w.windowTitle(), "Bearer drums.wav, Modulation voice.wav \u2014 " + program);
    f.LoadModulation(f.Sine("other.wav", 8000, 44100));
    QCOMPARE(w.windowTitle(), "Bearer drums.wav, Modulation other.wav \u2014 " + program);
    QVERIFY(!w.RateNote->isVisibleTo(&w));
}

void MainWindowTest::failedLoadKeepsTheSound_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("message");
    QTest::newRow("missing file") << "missing.wav" << true;
    QTest::newRow("one sample") << "one.wav" << false;
    QTest::newRow("unknown format tag") << "wide.wav" << true;
}

void MainWindowTest::failedLoadKeepsTheSound() {
    QFETCH(QString, file);
    QFETCH(bool, message);
    WindowFixture f;
    TForm1& w = *f.form;
    f.Sine("one.wav", 1);
    {
        // A valid RIFF header of a format tag that neither reader knows.
        std::ofstream wide(QFile::encodeName(f.Path("wide.wav")).toStdString(), std::ios::binary);
        const unsigned char header[] = {
            'R', 'I', 'F', 'F',  42,   0,   0, 0,    'W',  'A', 'V', 'E', 'f', 'm', 't', ' ', 16,
            0,   0,   0,   0x34, 0x12, 1,   0, 0x44, 0xAC, 0,   0,   0,   0,   0,   0,   3,   0,
            24,  0,   'd', 'a',  't',  'a', 6, 0,    0,    0,   1,   2,   3,   4,   5,   6};
        wide.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // Nothing loaded yet: the no-signal picture and "not loaded".
    f.LoadBearer(f.Path(file));
    QCOMPARE(w.Bearer(), nullptr);
    QVERIFY(w.Image1->ShowsNoSignal());
    QCOMPARE(w.StatusText(0), QString("Bearer: not loaded"));
    QCOMPARE(f.dialogs.errors.size(), message ? 1 : 0);
    if (file == "missing.wav") {
        QCOMPARE(f.dialogs.errors.value(0), "Error: Can not load " + f.Path(file));
    }
    f.LoadModulation(f.Path(file));
    QCOMPARE(w.Modulation(), nullptr);
    QVERIFY(w.Image2->ShowsNoSignal());
    QCOMPARE(w.StatusText(1), QString("Modulation: not loaded"));

    // A good sound loaded first stays, with its picture, its duration and
    // the modulation's level: a failed load runs no analysis.
    f.LoadModulation(f.Sine("mod.wav", 44100));
    const Block* modulation = w.Modulation();
    const double level = w.ModulationLevel();
    f.LoadBearer(f.Sine("bearer-ok.wav", 4410));
    const Block* bearer = w.Bearer();
    const QImage picture = w.Image1->Picture();
    f.dialogs.ClearRecords();

    f.LoadBearer(f.Path(file));
    QCOMPARE(w.Bearer(), bearer);
    QCOMPARE(w.Image1->ShownBlock(), bearer);
    QCOMPARE(w.Image1->Picture(), picture);
    QCOMPARE(w.StatusText(0), QString("Bearer: 0.100 s"));
    QCOMPARE(f.dialogs.errors.size(), message ? 1 : 0);

    f.LoadModulation(f.Path(file));
    QCOMPARE(w.Modulation(), modulation);
    QCOMPARE(w.Image2->ShownBlock(), modulation);
    QCOMPARE(w.StatusText(1), QString("Modulation: 1.000 s"));
    QCOMPARE(w.ModulationLevel(), level);
}

void MainWindowTest::cancelKeepsTheLoadedSound() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("b.wav", 22050));
    const Block* bearer = w.Bearer();
    // An empty answer stands for a file dialog that the user cancels.
    f.dialogs.openAnswers.push_back(std::nullopt);
    w.LoadOneButtonClick();
    QCOMPARE(w.Bearer(), bearer);
    QCOMPARE(w.Image1->ShownBlock(), bearer);
    QCOMPARE(w.StatusText(0), QString("Bearer: 0.500 s"));
}

void MainWindowTest::modulationLoadMeasuresTheLevel() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadModulation(f.Sine("m.wav", 44100));
    QCOMPARE(w.StatusText(1), QString("Modulation: 1.000 s"));
    // The modulation's page is TuneTabSheet, although its tab reads "Modulation".
    QCOMPARE(w.InputPageControl->currentWidget(), w.TuneTabSheet);
    QCOMPARE(w.Image2->ShownBlock(), w.Modulation());
    QVERIFY(w.ModulationLevel() > 0.0);

    // 1000 samples at block size 1024 have no whole block.
    w.Size2ComboBox->setCurrentText("1024");
    // The size has to be chosen before this load, because the level is measured while loading with
    // the size then set.
    f.LoadModulation(f.Sine("short.wav", 1000));
    QCOMPARE(w.ModulationLevel(), 0.0);
    // Choosing another size afterwards measures nothing.
    w.Size2ComboBox->setCurrentText("512");
    // A block of 512 does fit into 1000 samples, so a level above zero here would mean that the
    // size change had started a measurement.
    QCOMPARE(w.ModulationLevel(), 0.0);
}

void MainWindowTest::stereoFileAsksForTheChannel() {
    WindowFixture f;
    TForm1& w = *f.form;
    const QString stereo = f.Path("stereo.wav");
    QVERIFY(WriteStereoWave(stereo, 8000, 8000));
    // The choice is global and outlives a window, so it is set to a known value before the first
    // question.
    ChannelToUse = 0;

    f.dialogs.channelAnswers.push_back(1);
    f.LoadBearer(stereo);
    QCOMPARE(f.dialogs.asked, (QStringList{"open: Choose bearer sound", "channel: " + stereo}));
    // channelOnEntry holds the channel preselected when the question came up: 0 here, and 1 at the
    // next question, because the first answer is remembered.
    QCOMPARE(*f.dialogs.channelOnEntry, 0);
    // The right channel holds the sine; the left one is silent.
    QVERIFY(w.Bearer() != nullptr);
    QVERIFY(w.Bearer()->FindExtremes().dMax > 9000);

    f.dialogs.channelAnswers.push_back(0);
    f.LoadModulation(stereo);
    QCOMPARE(*f.dialogs.channelOnEntry, 1);
    // The silent left channel was chosen this time, so a level of zero proves that the answer
    // decides which samples are loaded.
    QCOMPARE(w.ModulationLevel(), 0.0);
}

void MainWindowTest::morphAsksForMissingSounds() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.InputPageControl->setCurrentWidget(w.TuneTabSheet);
    f.dialogs.openAnswers.push_back(std::nullopt);
    // MorphNow also returns true when the morph stops for want of a sound, so each case has to
    // look at Result() as well.
    QVERIFY(MorphNow(w));
    QCOMPARE(f.dialogs.asked, QStringList{"open: Choose bearer sound"});
    // The page changes even though the dialog was cancelled, which shows the user where the sound
    // is missing.
    QCOMPARE(w.InputPageControl->currentWidget(), w.BearerTabSheet);
    QCOMPARE(w.Result(), nullptr);

    // With the bearer in place, only the modulation may be asked for. The records are cleared
    // because this load has asked a question of its own.
    f.LoadBearer(f.Sine("b.wav", 8000));
    f.dialogs.ClearRecords();
    f.dialogs.openAnswers.push_back(std::nullopt);
    QVERIFY(MorphNow(w));
    QCOMPARE(f.dialogs.asked, QStringList{"open: Choose modulation sound"});
    QCOMPARE(w.InputPageControl->currentWidget(), w.TuneTabSheet);
    QCOMPARE(w.Result(), nullptr);
    QVERIFY(!w.PlayButton->isEnabled());

    // Both asked in turn, then the morph runs.
    WindowFixture g;
    // Answers are taken in the order in which the morph asks, bearer first. A new window is used
    // because f already holds a bearer.
    g.dialogs.openAnswers = {g.Sine("b.wav", 8000), g.Sine("m.wav", 8000)};
    QVERIFY(MorphNow(*g.form));
    QCOMPARE(g.dialogs.asked,
             (QStringList{"open: Choose bearer sound", "open: Choose modulation sound"}));
    QVERIFY(g.form->Result() != nullptr);
}

void MainWindowTest::morphRefusesAnEmptyModulation() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("b.wav", 8000));
    const QString silent = f.Path("silent.wav");
    // 4000 samples hold whole blocks at the default size of 512, so the level is zero because of
    // the silence and not because the sound is too short.
    std::vector<std::int16_t> zeros(4000, 0);
    WriteWave(QFile::encodeName(silent).toStdString(), zeros.data(), 4000, 1, 8000);
    f.LoadModulation(silent);
    QCOMPARE(w.ModulationLevel(), 0.0);
    QVERIFY(MorphNow(w));
    QCOMPARE(f.dialogs.messages, QStringList{"Modulation signal seems empty?"});
    QCOMPARE(w.Result(), nullptr);
    // A refused morph leaves the curves marked as changed; only the end of a morph that ran takes
    // the mark away.
    QVERIFY(w.MixChanged());

    // A block size raised after the load beyond the modulation's length.
    f.LoadModulation(f.Sine("m.wav", 3000));
    // Measured with blocks of 512, of which 3000 samples hold several.
    QVERIFY(w.ModulationLevel() > 0.0);
    // The level from the load stays above zero, yet no block of 4096 fits into 3000 samples. The
    // morph must therefore test the length too, not just the stored level.
    w.Size2ComboBox->setCurrentText("4096");
    f.dialogs.ClearRecords();
    QVERIFY(MorphNow(w));
    QCOMPARE(f.dialogs.messages, QStringList{"Modulation signal seems empty?"});
    QCOMPARE(w.Result(), nullptr);
}

void MainWindowTest::morphShowsProgressAndResult() {
    WindowFixture f;
    TForm1& w = *f.form;
    // The two sounds differ in length, so the result's 4000 samples below can only come from the
    // bearer.
    f.LoadBearer(f.Sine("b.wav", 4000));
    f.LoadModulation(f.Sine("m.wav", 6000));
    w.Size1ComboBox->setCurrentText("64");
    QStringList progress;
    // Reads the status text while the signal is handled, so the text has to be set before the
    // signal goes out.
    connect(&w, &TForm1::MorphProgress, this, [&] { progress << w.StatusText(2); });

    f.dialogs.ClearRecords();
    QVERIFY(MorphNow(w));
    QVERIFY(f.dialogs.asked.isEmpty());
    QVERIFY(!progress.isEmpty());
    for (const QString& text : progress) {
        // The total of 124 fits blocks of 64 samples that advance by half a block: (4000 - 64) /
        // 32 + 1 = 124.
        QVERIFY2(QRegularExpression("^[0-9]+ of 124$").match(text).hasMatch(), qPrintable(text));
    }
    // The counter is cleared at the end of the run, not left at its last value.
    QCOMPARE(w.StatusText(2), QString());
    QVERIFY(w.Result() != nullptr);
    QCOMPARE(w.Result()->GetSize(), 4000);
    QCOMPARE(w.Result()->Delta(), w.Bearer()->Delta());
    QCOMPARE(w.Image3->ShownBlock(), w.Result());
    QCOMPARE(w.MixPageControl->currentWidget(), w.ResultTabSheet);
    QVERIFY(w.PlayButton->isEnabled());
    QVERIFY(w.SaveButton->isEnabled());
    QVERIFY(!w.MixChanged());
    QVERIFY(!w.Morphing());
}

void MainWindowTest::escAbortsTheMorph() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.LoadBearer(f.Sine("b.wav", 8000));
    f.LoadModulation(f.Sine("m.wav", 8000));
    QVERIFY(MorphNow(w));
    QVERIFY(w.Result() != nullptr);
    QVERIFY(!w.MixChanged());

    // A long bearer at the smallest block size: some 330000 passes. The keys
    // come as soon as the morph's loop runs, long before its end.
    f.LoadBearer(f.Sine("long.wav", 44100 * 60));
    w.Size1ComboBox->setCurrentText("16");
    w.Size2ComboBox->setCurrentText("16");
    f.dialogs.ClearRecords();
    bool pressed = false;
    bool morphingThen = false;
    int progressAfterEsc = 0;
    connect(&w, &TForm1::MorphProgress, this, [&] { progressAfterEsc += pressed ? 1 : 0; });
    QTimer::singleShot(0, this, [&] {
        morphingThen = w.Morphing();
        // Other commands are not taken while the morph runs.
        QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
        QTest::mouseClick(w.LoadOneButton, Qt::LeftButton);
        QTest::keyClick(w.MixPaintBox, Qt::Key_Escape);
        pressed = true;
    });
    QVERIFY(MorphNow(w));
    QVERIFY(pressed && morphingThen);
    QVERIFY(f.dialogs.asked.isEmpty());
    QCOMPARE(w.Result(), nullptr);
    QVERIFY(w.Image3->ShowsNoSignal());
    QVERIFY(!w.PlayButton->isEnabled());
    QVERIFY(!w.SaveButton->isEnabled());
    QCOMPARE(w.StatusText(2), QString("Morph stopped"));
    QVERIFY(!w.MixChanged());
    QVERIFY(!w.Morphing());
    QVERIFY(progressAfterEsc <= 1);

    // The window takes commands again.
    f.dialogs.openAnswers.push_back(std::nullopt);
    QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(f.dialogs.asked, QStringList{"open: Choose bearer sound"});
}

void MainWindowTest::saveWritesTheResultAtTheBearersRate_data() {
    QTest::addColumn<int>("rate");
    // Two rates, so that a rate fixed in the code would fail one of the rows.
    QTest::newRow("44100") << 44100;
    QTest::newRow("22050") << 22050;
}

void MainWindowTest::saveWritesTheResultAtTheBearersRate() {
    QFETCH(int, rate);
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("b.wav", 11025, rate));
    f.LoadModulation(f.Sine("m.wav", 8000, rate));
    QVERIFY(MorphNow(w));
    QVERIFY(w.Result() != nullptr);

    f.dialogs.saveAnswers.push_back(std::nullopt);
    w.SaveButtonClick();
    QCOMPARE(f.dialogs.lastFileDialog->title, QString("Save the morphed sound"));
    QCOMPARE(f.dialogs.lastFileDialog->initialName, QString("morphed"));
    QVERIFY(f.dialogs.lastFileDialog->filter.startsWith("WAV 16-bit (*.wav);;WAV 24-bit"));
    QCOMPARE(f.dialogs.lastFileDialog->defaultSuffix, QString("wav"));
    QVERIFY(f.dialogs.lastFileDialog->overwritePrompt);
    QVERIFY(QDir(f.folder.path()).entryList({"*.wav"}).size() == 2);

    const QString out = f.Path("morphed.wav");
    f.dialogs.saveAnswers.push_back(out);
    w.SaveButtonClick();
    std::int32_t count = 0, fileRate = 0, channel = 0;
    const auto samples = ReadWave(QFile::encodeName(out).toStdString(), count, fileRate, channel);
    QVERIFY(samples.has_value());
    QCOMPARE(count, 11025);
    QCOMPARE(fileRate, rate);
    QCOMPARE(*samples, *BlockToSamples(*w.Result()));
    QVERIFY(f.dialogs.errors.isEmpty());

    // A file that cannot be created: the writer's message, nothing written.
    f.dialogs.saveAnswers.push_back(f.Path("missing/morphed.wav"));
    w.SaveButtonClick();
    QCOMPARE(f.dialogs.errors,
             QStringList{"Error: Can not create " + f.Path("missing/morphed.wav")});
    QVERIFY(!QFile::exists(f.Path("missing")));

    // A silent result (bearer shorter than one block) cannot be saved.
    f.LoadBearer(f.Sine("tiny.wav", 100, rate));
    w.Size1ComboBox->setCurrentText("4096");
    QVERIFY(MorphNow(w));
    QVERIFY(w.Result() != nullptr);
    f.dialogs.ClearRecords();
    w.SaveButtonClick();
    QCOMPARE(f.dialogs.asked,
             QStringList{"message: Internal error. Repeat Morphing. Report to the author."});
}

void MainWindowTest::savesOfferTheLastFormatAndSayWhatTheyWrote() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("b.wav", 11025));
    f.LoadModulation(f.Sine("m.wav", 8000));
    QVERIFY(MorphNow(w));

    // The first Save offers WAV 16-bit, the first of the filters.
    f.dialogs.saveAnswers.push_back(f.Path("out"));
    f.dialogs.saveFilterAnswers.push_back("FLAC 24-bit (*.flac)");
    w.SaveButtonClick();
    QCOMPARE(f.dialogs.lastFileDialog->selectedFilter, QString());
    QVERIFY(QFile::exists(f.Path("out.flac")));
    QCOMPARE(w.StatusText(2), QString("Saved out.flac (FLAC 24-bit)"));
    // The next one the format chosen then.
    f.dialogs.saveAnswers.push_back(f.Path("float.wav"));
    f.dialogs.saveFilterAnswers.push_back("WAV 32-bit float (*.wav)");
    w.SaveButtonClick();
    QCOMPARE(f.dialogs.lastFileDialog->selectedFilter, QString("FLAC 24-bit (*.flac)"));
    QCOMPARE(w.StatusText(2), QString("Saved float.wav (WAV 32-bit float)"));
    f.dialogs.saveAnswers.push_back(std::nullopt);
    w.SaveButtonClick();
    QCOMPARE(f.dialogs.lastFileDialog->selectedFilter, QString("WAV 32-bit float (*.wav)"));

    f.dialogs.saveAnswers.push_back(f.Path("c.mix"));
    w.SaveMixButtonClick();
    QCOMPARE(w.StatusText(2), QString("Saved c.mix (mix file)"));
    f.dialogs.saveAnswers.push_back(f.Path("s.kelvane"));
    w.SaveSession1Click();
    QCOMPARE(w.StatusText(2), QString("Saved s.kelvane (session)"));
    // A failed save says so in its box and leaves the line as it was.
    f.dialogs.saveAnswers.push_back(f.Path("missing/t.kelvane"));
    w.SaveSession1Click();
    QCOMPARE(f.dialogs.errors.size(), 1);
    QCOMPARE(w.StatusText(2), QString("Saved s.kelvane (session)"));
}

void MainWindowTest::mixFileRoundTrip() {
    WindowFixture f;
    TForm1& w = *f.form;
    // The mouse positions below count on this paint box size.
    f.ShowWithPaintBox(409, 149);
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(10, 30));
    QTest::mouseMove(w.MixPaintBox, QPoint(300, 120));
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(300, 120));
    // The second curve is drawn on its own page, which has to be in front first.
    w.MixPageControl->setCurrentWidget(w.CompressTabSheet);
    QTest::mousePress(w.CompressPaintBox, Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseRelease(w.CompressPaintBox, Qt::LeftButton, {}, QPoint(200, 10));
    // Separate Block objects, taken before the form's curves are drawn on and loaded again, to
    // compare with afterwards.
    const Block balance(w.Balance());
    const Block compression(w.Compression());
    // Both curves must have risen above the start value of 3.0; otherwise a load that did nothing
    // could pass unnoticed.
    QVERIFY(balance.FindExtremes().dMax > 3.0 && compression.FindExtremes().dMax > 3.0);

    const QString file = f.Path("curves.mix");
    f.dialogs.saveAnswers.push_back(file);
    w.SaveMixButtonClick();
    QVERIFY(QFile::exists(file));

    // Draw over both, then load the file back.
    QTest::mousePress(w.CompressPaintBox, Qt::LeftButton, {}, QPoint(0, 100));
    // The drag ends to the right of the 409 columns asked for above, so a position outside the box
    // has to be handled as well.
    QTest::mouseMove(w.CompressPaintBox, QPoint(500, 100));
    QTest::mouseRelease(w.CompressPaintBox, Qt::LeftButton, {}, QPoint(500, 100));
    f.dialogs.openAnswers.push_back(file);
    w.LoadMixButtonClick();
    QVERIFY(f.dialogs.errors.isEmpty());
    for (std::int32_t i = 0; i < 1024; ++i) {
        QCOMPARE(w.Balance().At(i), balance.At(i));
        QCOMPARE(w.Compression().At(i), compression.At(i));
    }
    // The compress page was in front, so this shows that loading brings the balance page forward.
    QCOMPARE(w.MixPageControl->currentWidget(), w.MixTabSheet);
    QVERIFY(w.MixChanged());

    // A failed write is reported.
    f.dialogs.saveAnswers.push_back(f.Path("no-such-folder/x.mix"));
    w.SaveMixButtonClick();
    // The list was empty after the load, so it holds the message of this save alone.
    QCOMPARE(f.dialogs.errors,
             QStringList{"Error: Can not create " + f.Path("no-such-folder/x.mix")});
}

void MainWindowTest::fineCurvesAreSavedResampledToAMixFile() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.ShowWithPaintBox(409, 149);
    // Two seconds at block size 64: 2755 frames, a point each after a stroke.
    f.LoadBearer(f.Sine("bearer.wav", 88200));
    w.Size1ComboBox->setCurrentText("64");
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(10, 30));
    QTest::mouseMove(w.MixPaintBox, QPoint(300, 120));
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(300, 120));
    QCOMPARE(w.Balance().GetSize(), 2755);
    QCOMPARE(w.Compression().GetSize(), kMixSize);
    const Block fine(w.Balance());

    const QString file = f.Path("fine.mix");
    f.dialogs.saveAnswers.push_back(file);
    w.SaveMixButtonClick();
    QCOMPARE(w.StatusText(2),
             QString("Saved fine.mix (mix file, the Balance curve resampled to 1024 points)"));
    Block stored, unused;
    QCOMPARE(LoadMixFile(QFile::encodeName(file).toStdString(), stored, unused).status,
             MixLoadStatus::Loaded);
    const Block resampled = ResampleCurve(fine, kMixSize);
    QCOMPARE(std::memcmp(stored.Data(), resampled.Data(), sizeof(double) * kMixSize), 0);

    // Loaded back: the 1024 points the file holds.
    f.dialogs.openAnswers.push_back(file);
    w.LoadMixButtonClick();
    QCOMPARE(w.Balance().GetSize(), kMixSize);
    QCOMPARE(std::memcmp(w.Balance().Data(), resampled.Data(), sizeof(double) * kMixSize), 0);
}

void MainWindowTest::badMixFileKeepsTheFunctions_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing.mix"
                             << "Can not load %1";
    QTest::newRow("short") << "short.mix"
                           << "Can not load %1: it holds 100 values, a mix file holds 2048.";
    QTest::newRow("not a number") << "nan.mix"
                                  << "Can not load %1: it holds a value that is not a number.";
    // So large that the morph would overflow on it.
    QTest::newRow("outside the range")
        << "huge.mix"
        << "Can not load %1: it holds a Balance value outside 1 to 5 (1e+300 at point 1 of "
           "1024).";
    QTest::newRow("FIFO") << "pipe.mix"
                          << "Can not load %1";
}

void MainWindowTest::badMixFileKeepsTheFunctions() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    WindowFixture f;
    TForm1& w = *f.form;
    Block shortBlock(100);
    shortBlock.Save(QFile::encodeName(f.Path("short.mix")).toStdString());
    Block nan(2048);
    nan.Fill(2.0);
    nan.At(2000) = std::nan("");
    nan.Save(QFile::encodeName(f.Path("nan.mix")).toStdString());
    Block huge(2048);
    huge.Fill(1e300);
    huge.Save(QFile::encodeName(f.Path("huge.mix")).toStdString());
    QCOMPARE(::mkfifo(QFile::encodeName(f.Path("pipe.mix")).constData(), 0600), 0);

    w.MixPageControl->setCurrentWidget(w.ResultTabSheet);
    f.dialogs.openAnswers.push_back(f.Path(file));
    w.LoadMixButtonClick();
    QCOMPARE(f.dialogs.errors, QStringList{"Error: " + message.arg(f.Path(file))});
    QCOMPARE(w.Balance().FindExtremes().dMin, 3.0);
    QCOMPARE(w.Compression().FindExtremes().dMax, 3.0);
    QCOMPARE(w.Compression().FindExtremes().dMin, 3.0);
    QCOMPARE(w.MixPageControl->currentWidget(), w.ResultTabSheet);
}

void MainWindowTest::helpOpensThePage() {
    WindowFixture f;
    const QString previous = QDir::currentPath();
    // The search for the page ends in the current folder, so moving into the empty temporary
    // folder first gives the failure and then, once the page is written, the success.
    QVERIFY(QDir::setCurrent(f.folder.path()));
    f.form->Help2Click();
    QCOMPARE(f.dialogs.errors, QStringList{"Error: Can not find help.html"});
    QVERIFY(f.dialogs.openedUrls.isEmpty());

    QFile page(f.Path("help.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    // An empty file will do, because only its place is looked up and the opening is merely
    // recorded.
    page.close();
    f.form->Help2Click();
    QCOMPARE(f.dialogs.openedUrls, QList<QUrl>{QUrl::fromLocalFile(f.Path("help.html"))});
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow, and before the temporary folder goes.
    QDir::setCurrent(previous);

    f.form->About1Click();
    QCOMPARE(f.dialogs.asked.last(), QString("about"));
}

void MainWindowTest::closeAsksFirst() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.dialogs.yesNoAnswers = {false, false, false, true};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QTest::keyClick(&w, Qt::Key_X, Qt::ControlModifier);
    QVERIFY(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(w.isVisible());
    w.Exit1Click();
    QVERIFY(!w.isVisible());
    const QString question = "ask: Kelvane: Are you sure you want to close the program?";
    QCOMPARE(f.dialogs.asked, (QStringList{question, question, question, question}));
}

// Three states: nothing unsaved (the question above), unsaved curves or an
// unsaved result (said, with Save Session..., Discard, Cancel), and saved
// again (a session, a .mix file, an export, an undo back to saved values).
void MainWindowTest::closeQuestionSaysWhatIsUnsaved() {
    using Answer = Dialogs::UnsavedAnswer;
    WindowFixture f;
    TForm1& w = *f.form;
    f.ShowWithPaintBox(409, 149);
    const QString parts = "ask: Kelvane: Are you sure you want to close the program?";
    const auto closeAnswering = [&](std::optional<Answer> unsaved) {
        f.dialogs.ClearRecords();
        if (unsaved) {
            f.dialogs.unsavedAnswers.push_back(*unsaved);
        } else {
            f.dialogs.yesNoAnswers.push_back(false);
        }
        const bool closed = w.close();
        return std::pair(closed, f.dialogs.asked.value(0));
    };
    const QString balance = "the Balance curve, changed since it was last loaded or saved";
    const QString result = "the morphed result, not saved since it was made";

    // Sounds loaded and sizes chosen are not asked about.
    f.LoadBearer(f.Sine("b.wav", 8000));
    f.LoadModulation(f.Sine("m.wav", 8000));
    QCOMPARE(closeAnswering(std::nullopt).second, parts);

    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(100, 30));
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(100, 30));
    auto [closed, asked] = closeAnswering(Answer::Cancel);
    QVERIFY(!closed && w.isVisible());
    QCOMPARE(asked, "unsaved: Kelvane: " + UnsavedQuestion({balance}));
    QVERIFY(asked.contains("Balance curve") && !asked.contains("Compression"));
    // Undone back to the flat curve: nothing is unsaved.
    w.Undo1->trigger();
    QCOMPARE(closeAnswering(std::nullopt).second, parts);
    w.Redo1->trigger();

    // Save Session... from the question: a cancelled save keeps the window.
    f.dialogs.saveAnswers.push_back(std::nullopt);
    std::tie(closed, asked) = closeAnswering(Answer::SaveSession);
    QVERIFY(!closed);
    QCOMPARE(f.dialogs.asked.value(1), QString("save: Save session"));

    QVERIFY(MorphNow(w));
    std::tie(closed, asked) = closeAnswering(Answer::Cancel);
    QCOMPARE(asked, "unsaved: Kelvane: " + UnsavedQuestion({balance, result}));
    // A .mix file saves the curves, an export the result.
    f.dialogs.saveAnswers.push_back(f.Path("c.mix"));
    w.SaveMixButtonClick();
    std::tie(closed, asked) = closeAnswering(Answer::Cancel);
    QCOMPARE(asked, "unsaved: Kelvane: " + UnsavedQuestion({result}));
    f.dialogs.saveAnswers.push_back(f.Path("r.wav"));
    w.SaveButtonClick();
    QCOMPARE(closeAnswering(std::nullopt).second, parts);

    // A session saved while the result is the curves' keeps both.
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(200, 80));
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(200, 80));
    QVERIFY(MorphNow(w));
    f.dialogs.saveAnswers.push_back(f.Path("s.kelvane"));
    w.SaveSession1Click();
    QCOMPARE(closeAnswering(std::nullopt).second, parts);

    // Discard closes; so does Save Session... once the session is saved.
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(300, 80));
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(300, 80));
    f.dialogs.saveAnswers.push_back(f.Path("t.kelvane"));
    std::tie(closed, asked) = closeAnswering(Answer::SaveSession);
    QVERIFY(closed && !w.isVisible());
    QVERIFY(QFile::exists(f.Path("t.kelvane")));
    w.show();
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(350, 80));
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(350, 80));
    std::tie(closed, asked) = closeAnswering(Answer::Discard);
    QVERIFY(closed && !w.isVisible());
}

void MainWindowTest::droppedWaveLoadsOnItsPage() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The upper-case suffix shows that the test for wave files ignores case.
    const QString wave = f.Sine("Dropped.WAV", 22050);

    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(f.Path("notes.txt"))});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    // Events are sent straight to the page, because the page under the drop decides which sound is
    // loaded: TuneTabSheet means the modulation.
    QCoreApplication::sendEvent(w.TuneTabSheet, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData data;
    // One wave file among the dropped files is enough to accept them; the text file ahead of it is
    // passed over.
    data.setUrls({QUrl::fromLocalFile(f.Path("notes.txt")), QUrl::fromLocalFile(wave)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.TuneTabSheet, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.TuneTabSheet, &drop);
    // Waits with a running event loop, so the load may take place after the drop event has
    // returned.
    QTRY_VERIFY(w.Modulation() != nullptr);
    QVERIFY(f.dialogs.asked.isEmpty());
    QCOMPARE(w.StatusText(1), QString("Modulation: 0.500 s"));
    QVERIFY(w.ModulationLevel() > 0.0);
    // The other sound stays unloaded, although the bearer's page is the one in front at the start.
    QCOMPARE(w.Bearer(), nullptr);
}

KELVANE_UI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
