// Morph > Auto Morph: each kind of change morphs again in the background and
// gives the Morph command's result; a change of the curves alone updates
// the result in place (strokes, tools, undo, a .mix file), bit for bit a
// whole morph, its picture as if drawn afresh; a newer change stops the
// running morph and only the newest result appears; a stopped auto morph
// changes nothing; with the item off nothing starts; refusals ask nothing.
#include "morph/MixFile.h"
#include "ui/MorphJob.h"
#include "ui/PaintBox.h"
#include "ui/SignalImage.h"
#include "ui/TimeNavigator.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// The result's values, spacing and length, bit for bit.
QByteArray ResultBytes(const TForm1& w) {
    const Block* result = w.Result();
    if (result == nullptr) {
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char*>(result->Data()),
                     static_cast<qsizetype>(result->GetSize() * sizeof(double)));
    const double delta = result->Delta();
    bytes.append(reinterpret_cast<const char*>(&delta), sizeof delta);
    return bytes;
}

void Stroke(PaintBox* box, QPoint from, QPoint to) {
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    QTest::mouseMove(box, to);
    QTest::mouseRelease(box, Qt::LeftButton, {}, to);
}

// A window with both sounds loaded, shown on the Balance page.
struct AutoFixture : WindowFixture {
    TForm1& w = *form;
    QSignalSpy results{form.get(), &TForm1::ResultChanged};
    QSignalSpy progress{form.get(), &TForm1::MorphProgress};
    QSignalSpy dropped{&form->AutoMorphTask(), &MorphJob::Dropped};

    // stereo: a two-channel bearer, morphed to a stereo result.
    void Load(double bearerSeconds, double modulationSeconds, bool stereo = false) {
        const auto frames = static_cast<std::int32_t>(bearerSeconds * 44100);
        if (stereo) {
            w.StereoResult1->setChecked(true);
            WriteStereoWave(Path("stereo.wav"), frames, 44100);
            LoadBearer(Path("stereo.wav"));
        } else {
            LoadBearer(Sine("bearer.wav", frames));
        }
        const QString modulation = Path("modulation.wav");
        WriteSineWave(modulation, static_cast<std::int32_t>(modulationSeconds * 44100), 44100, 73.0,
                      9000.0);
        LoadModulation(modulation);
        w.MixPageControl->setCurrentWidget(w.MixTabSheet);
        dialogs.ClearRecords();
    }
    void Show() {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // Some 11000 frames, each reading 65536 new modulation samples: long
    // enough to be changed or stopped while it runs, on any machine.
    void LoadLong() {
        Load(2.0, 3.0);
        w.Size1ComboBox->setCurrentText("16");
        w.Size2ComboBox->setCurrentText("65536");
    }
    // The Morph command's result at the window's settings, leaving Auto
    // Morph as it was.
    QByteArray MorphCommandResult() {
        const bool wasOn = w.AutoMorph1->isChecked();
        w.AutoMorph1->setChecked(false);
        MorphNow(w);
        const QByteArray bytes = ResultBytes(w);
        w.AutoMorph1->setChecked(wasOn);
        return bytes;
    }
};

} // namespace

class AutoMorphTest : public QObject {
    Q_OBJECT
private slots:
    void itemIsOffAtStart();
    void eachChangeGivesTheMorphCommandsResult_data();
    void eachChangeGivesTheMorphCommandsResult();
    void curveChangesUpdateTheResultInPlace_data();
    void curveChangesUpdateTheResultInPlace();
    void newerChangeStopsTheRunningMorph();
    void strokeDuringAutoMorphKeepsTheMixChanged();
    void stoppedAutoMorphChangesNothing_data();
    void stoppedAutoMorphChangesNothing();
    void offStartsNothing();
    void refusalsAskNothing();
};

void AutoMorphTest::itemIsOffAtStart() {
    WindowFixture f;
    TForm1& w = *f.form;
    QCOMPARE(w.Morph2->text(), QString("&Morph Now"));
    QCOMPARE(w.AutoMorph1->text(), QString("&Auto Morph"));
    QCOMPARE(w.FrequencyTrue1->text(), QString("&Frequency-True Placement"));
    QCOMPARE(w.MorphMenu1->actions(),
             (QList<QAction*>{w.Morph2, w.AutoMorph1, w.StereoResult1, w.FrequencyTrue1}));
    for (QAction* option : {w.AutoMorph1, w.FrequencyTrue1}) {
        QVERIFY(option->isCheckable());
        QVERIFY(!option->isChecked());
    }
}

void AutoMorphTest::eachChangeGivesTheMorphCommandsResult_data() {
    QTest::addColumn<QString>("change");
    for (const char* change :
         {"balance stroke", "compression stroke", "mix file", "new bearer", "new modulation",
          "bearer block size", "modulation block size", "frequency-true placement"}) {
        QTest::newRow(change) << QString(change);
    }
}

void AutoMorphTest::eachChangeGivesTheMorphCommandsResult() {
    QFETCH(QString, change);
    AutoFixture f;
    TForm1& w = f.w;
    f.Load(1.0, 1.0);
    if (change == "frequency-true placement") {
        // A modulation at half the bearer's rate, at equal block sizes: only
        // its own rate tells the placements apart.
        f.LoadModulation(f.Sine("slow.wav", 20000, 22050));
    }
    f.Show();

    // Checking the item morphs what is there.
    w.AutoMorph1->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 1, 10000);
    QVERIFY(w.Result() != nullptr);
    const QByteArray first = ResultBytes(w);

    QWidget* page = w.MixTabSheet;
    if (change == "balance stroke") {
        Stroke(w.MixPaintBox, QPoint(40, 20), QPoint(200, 60));
    } else if (change == "compression stroke") {
        page = w.CompressTabSheet;
        w.MixPageControl->setCurrentWidget(page);
        Stroke(w.CompressPaintBox, QPoint(40, 20), QPoint(200, 60));
    } else if (change == "mix file") {
        Block balance(kMixSize), compression(kMixSize);
        balance.Fill(1.5);
        compression.Fill(4.0);
        QVERIFY(SaveMixFile(f.Path("curves.mix").toStdString(), balance, compression));
        f.dialogs.openAnswers.push_back(f.Path("curves.mix"));
        w.LoadMixButtonClick();
    } else if (change == "new bearer") {
        f.LoadBearer(f.Sine("other.wav", 30000, 44100));
    } else if (change == "new modulation") {
        f.LoadModulation(f.Sine("other.wav", 20000, 44100));
    } else if (change == "bearer block size") {
        w.Size1ComboBox->setCurrentText("1024");
    } else if (change == "modulation block size") {
        w.Size2ComboBox->setCurrentText("256");
    } else if (change == "frequency-true placement") {
        w.FrequencyTrue1->setChecked(true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 2, 10000);

    // Shown as the Morph command shows it, without taking the page away.
    QCOMPARE(w.MixPageControl->currentWidget(), page);
    QCOMPARE(w.Image3->ShownBlock(), w.Result());
    QVERIFY(w.PlayButton->isEnabled());
    QVERIFY(w.SaveButton->isEnabled());
    QVERIFY(!w.MixChanged());
    QVERIFY(!w.AutoMorphing());
    QCOMPARE(w.StatusText(2), QString());
    QVERIFY(!w.Morphing());
    const QByteArray automatic = ResultBytes(w);
    QVERIFY(automatic != first);
    QCOMPARE(f.MorphCommandResult(), automatic);
    QCOMPARE(f.dialogs.messages, QStringList());
    QCOMPARE(f.dialogs.unanswered, QStringList());
}

void AutoMorphTest::curveChangesUpdateTheResultInPlace_data() {
    QTest::addColumn<bool>("spectrogram");
    QTest::addColumn<bool>("stereo");
    QTest::newRow("waveform") << false << false;
    QTest::newRow("spectrogram") << true << false;
    // Both channels' pictures follow (MorphJobTest checks the channels'
    // patches).
    QTest::newRow("stereo, spectrogram") << true << true;
}

void AutoMorphTest::curveChangesUpdateTheResultInPlace() {
    QFETCH(bool, spectrogram);
    QFETCH(bool, stereo);
    AutoFixture f;
    TForm1& w = f.w;
    // 2755 frames at block size 64: the curves get a point per frame.
    f.Load(2.0, 1.5, stereo);
    w.Size1ComboBox->setCurrentText("64");
    if (spectrogram) {
        w.Spectrogram1->trigger();
    }
    f.ShowWithPaintBox(409, 149);
    w.AutoMorph1->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 1, 10000);
    const Block* result = w.Result();
    QCOMPARE(w.ResultRight() != nullptr, stereo);
    MorphSettings settings;
    settings.bearerBlock = 64;
    // The picture as a picture of its channel drawn afresh.
    const auto drawnAfresh = [](SignalImage& image, const Block* channel) {
        const auto settled = [](const SignalImage& i) {
            return QTest::qWaitFor([&] { return !i.SpectrogramPending(); }, 10000);
        };
        SignalImage fresh;
        fresh.resize(image.size());
        fresh.SetBlockSize(image.BlockSize());
        fresh.SetView(image.View());
        fresh.SetTimeView(image.ViewFirst(), image.ViewLast());
        fresh.ShowBlock(channel, image.Title());
        return settled(image) && settled(fresh) && fresh.Picture() == image.Picture();
    };
    const auto check = [&](const char* what) {
        QTRY_VERIFY2_WITH_TIMEOUT(!w.AutoMorphing() && !w.MixChanged(), what, 10000);
        QVERIFY2(w.Result() == result, what);
        if (!stereo) {
            const MorphOutcome whole =
                Morph(*w.Bearer(), *w.Modulation(), w.Balance(), w.Compression(), settings);
            QVERIFY2(std::memcmp(whole.result->Data(), result->Data(),
                                 sizeof(double) * result->GetSize()) == 0,
                     what);
        }
        QVERIFY2(drawnAfresh(*w.Image3, result), what);
        if (stereo) {
            QVERIFY2(drawnAfresh(*w.Image4, w.ResultRight()), what);
        }
    };
    const auto zoomed = [&](double first, double last, int yFrom, int yTo) {
        w.Navigator().SetSpan(TimeSpan{first, last});
        PaintBox* box = w.MixPaintBox;
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(0, yFrom));
        for (int x = 0; x < box->width(); x += 20) {
            QTest::mouseMove(box, QPoint(x, yFrom + (yTo - yFrom) * x / box->width()));
        }
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() - 1, yTo));
    };
    zoomed(0.3, 0.32, 20, 120);
    QCOMPARE(w.Balance().GetSize(), 2755);
    check("a zoomed stroke");
    zoomed(0.0, 0.01, 120, 20);
    check("a stroke at the start");
    zoomed(0.99, 1.0, 30, 30);
    check("a stroke at the end");
    w.Undo1->trigger();
    check("undo");
    w.Redo1->trigger();
    check("redo");
    // The tools on the part shown.
    w.Navigator().SetSpan(TimeSpan{0.5, 0.6});
    w.MixPageControl->setCurrentWidget(w.CompressTabSheet);
    f.dialogs.numberAnswers.push_back(1.5);
    // The box's menu, opened and closed again as a user would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 60),
                            w.CompressPaintBox->mapToGlobal(QPoint(100, 60)));
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    QApplication::sendEvent(w.CompressPaintBox, &event);
    for (QAction* action : w.CompressPaintBox->findChild<QMenu*>("CurveMenu")->actions()) {
        if (action->text() == "Set Value in Vie&w..." || action->text() == "Smooth &in View") {
            action->trigger();
            check(qPrintable(action->text()));
        }
    }
    // Every curve step undone, back to the curves of 1024 points; the block
    // size chosen before them stays.
    while (w.Undo1->text() != "&Undo Bearer Block Size") {
        w.Undo1->trigger();
    }
    QCOMPARE(w.Balance().GetSize(), kMixSize);
    check("all undone");
}

// The morph that runs when the change comes stops at once; the window takes
// the stroke meanwhile (no input is held back), and only the result of the
// newest settings appears.
void AutoMorphTest::newerChangeStopsTheRunningMorph() {
    AutoFixture f;
    TForm1& w = f.w;
    f.LoadLong();
    f.Show();

    w.AutoMorph1->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!f.progress.isEmpty(), 10000);
    QVERIFY(w.AutoMorphing());
    QVERIFY(!w.Morphing());
    QVERIFY2(QRegularExpression("^\\d+ of \\d+$").match(w.StatusText(2)).hasMatch(),
             qPrintable(w.StatusText(2)));

    Stroke(w.MixPaintBox, QPoint(40, 20), QPoint(300, 70));
    QVERIFY(w.MixChanged());
    w.Size2ComboBox->setCurrentText("512");
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 1, 30000);
    QTRY_VERIFY(!w.AutoMorphing());
    QTRY_VERIFY(!f.dropped.isEmpty());
    QTest::qWait(100);
    QCOMPARE(f.results.count(), 1);
    // The first morph ran when it was dropped, and stopped before its end.
    QCOMPARE(f.dropped.first().first().toBool(), true);
    QCOMPARE(w.StatusText(2), QString());
    QCOMPARE(w.MixPageControl->currentWidget(), w.MixTabSheet);
    QCOMPARE(w.Result()->GetSize(), 88200);
    QCOMPARE(f.MorphCommandResult(), ResultBytes(w));
}

// A result that arrives during a stroke is that of the curve before the
// stroke: the mix functions still count as changed, so Play morphs again.
void AutoMorphTest::strokeDuringAutoMorphKeepsTheMixChanged() {
    AutoFixture f;
    TForm1& w = f.w;
    f.Load(1.0, 1.0);
    f.Show();
    w.AutoMorph1->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 1, 10000);

    // No event is handled between the two: the result comes during the stroke.
    Stroke(w.MixPaintBox, QPoint(40, 20), QPoint(200, 60));
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(250, 90));
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 2, 10000);
    QVERIFY(w.MixChanged());

    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(250, 90));
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 3, 10000);
    QVERIFY(!w.MixChanged());
}

void AutoMorphTest::stoppedAutoMorphChangesNothing_data() {
    QTest::addColumn<QString>("stop");
    QTest::newRow("item unchecked") << "item unchecked";
    QTest::newRow("Morph command") << "Morph command";
}

void AutoMorphTest::stoppedAutoMorphChangesNothing() {
    QFETCH(QString, stop);
    AutoFixture f;
    TForm1& w = f.w;
    f.Load(0.5, 1.0);
    f.Show();
    QVERIFY(MorphNow(w));
    QCOMPARE(f.results.count(), 1);
    const Block* before = w.Result();
    const QByteArray beforeBytes = ResultBytes(w);
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    f.LoadLong();
    f.progress.clear();

    w.AutoMorph1->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!f.progress.isEmpty(), 10000);
    if (stop == "item unchecked") {
        w.AutoMorph1->setChecked(false);
    } else {
        QVERIFY(MorphNow(w));
    }
    QVERIFY(!w.AutoMorphing());
    QTRY_COMPARE_WITH_TIMEOUT(f.dropped.count(), 1, 10000);
    QCOMPARE(f.dropped.first().first().toBool(), true);
    QTest::qWait(100);

    QVERIFY(w.PlayButton->isEnabled());
    QVERIFY(w.SaveButton->isEnabled());
    QCOMPARE(w.StatusText(2), QString());
    if (stop == "Morph command") {
        // Only the command's own result appears.
        QCOMPARE(f.results.count(), 2);
        QCOMPARE(w.Result()->GetSize(), 88200);
        QCOMPARE(w.Image3->ShownBlock(), w.Result());
        return;
    }
    QCOMPARE(f.results.count(), 1);
    QCOMPARE(w.Result(), before);
    QCOMPARE(ResultBytes(w), beforeBytes);
    QCOMPARE(w.Image3->ShownBlock(), before);
    QVERIFY(!w.MixChanged());
}

void AutoMorphTest::offStartsNothing() {
    AutoFixture f;
    TForm1& w = f.w;
    f.Load(1.0, 1.0);
    f.Show();
    Stroke(w.MixPaintBox, QPoint(40, 20), QPoint(200, 60));
    w.Size1ComboBox->setCurrentText("1024");
    w.Size2ComboBox->setCurrentText("256");
    f.LoadBearer(f.Sine("other.wav", 30000, 44100));
    QTest::qWait(200);
    QVERIFY(!w.AutoMorphing());
    QCOMPARE(f.progress.count(), 0);
    QCOMPARE(f.results.count(), 0);
    QCOMPARE(w.Result(), nullptr);
    QVERIFY(w.MixChanged());
    QCOMPARE(w.StatusText(2), QString());
}

// Without both sounds an auto morph waits; an empty modulation is told in
// the status bar, not in a box on every change.
void AutoMorphTest::refusalsAskNothing() {
    AutoFixture f;
    TForm1& w = f.w;
    f.Show();
    w.AutoMorph1->setChecked(true);
    Stroke(w.MixPaintBox, QPoint(40, 20), QPoint(200, 60));
    f.LoadBearer(f.Sine("bearer.wav", 44100));
    QVERIFY(!w.AutoMorphing());
    QCOMPARE(f.dialogs.asked, QStringList{"open: Choose bearer sound"});

    // Shorter than one block of 512: the level is 0.
    f.LoadModulation(f.Sine("short.wav", 300));
    QVERIFY(w.ModulationLevel() == 0.0);
    QVERIFY(!w.AutoMorphing());
    QCOMPARE(w.StatusText(2), QString("Modulation signal seems empty?"));
    Stroke(w.MixPaintBox, QPoint(60, 30), QPoint(220, 50));
    QCOMPARE(w.StatusText(2), QString("Modulation signal seems empty?"));
    QCOMPARE(f.dialogs.messages, QStringList());

    f.LoadModulation(f.Sine("modulation.wav", 44100));
    QCOMPARE(w.StatusText(2), QString());
    QTRY_COMPARE_WITH_TIMEOUT(f.results.count(), 1, 10000);
    QCOMPARE(f.dialogs.messages, QStringList());
    QCOMPARE(f.dialogs.unanswered, QStringList());
}

KELVANE_UI_TEST_MAIN(AutoMorphTest)
#include "AutoMorphTest.moc"
