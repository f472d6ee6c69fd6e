// Edit > Undo and Redo: strokes, a loaded .mix file and the block sizes
// come back exactly, by the menu and by the keys, for hundreds of steps;
// after an undo Auto Morph morphs the curves as they are again.
#include "block/Block.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QUndoStack>
#include <QtTest>

#include <vector>

namespace {

// Copies the samples out, so a snapshot stays as it was while later strokes, undos and loads
// change the block. Snapshots are compared with ==, double by double and without tolerance.
std::vector<double> Values(const Block& b) {
    return std::vector<double>(b.Data(), b.Data() + b.GetSize());
}

// The base class is built first, so form already exists when w is bound to it. The window is
// activated because Qt delivers window shortcuts, which Key relies on, only in the active window.
struct UndoFixture : WindowFixture {
    TForm1& w = *form;

    UndoFixture() {
        ShowWithPaintBox(409, 149);
        w.activateWindow();
    }
    // One press, move and release, in the box's own pixels; the tests count on it being exactly
    // one undo step.
    void Stroke(PaintBox* box, QPoint from, QPoint to) {
        QTest::mousePress(box, Qt::LeftButton, {}, from);
        QTest::mouseMove(box, to);
        QTest::mouseRelease(box, Qt::LeftButton, {}, to);
    }
    // Sent to the window and not to a paint box, so the keys work only through the window's
    // shortcuts.
    void Key(int key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(&w, key, modifiers); }
};

} // namespace

class UndoTest : public QObject {
    Q_OBJECT
private slots:
    void strokesComeBackExactlyByMenuAndKeys();
    void loadedMixFileAndBlockSizesAreSteps();
    void hundredsOfStepsBack();
    void undoAfterAutoMorphMorphsAgain();
};

void UndoTest::strokesComeBackExactlyByMenuAndKeys() {
    UndoFixture f;
    TForm1& w = f.w;
    QVERIFY(!w.Undo1->isEnabled());
    const std::vector<double> flat = Values(w.Balance());
    f.Stroke(w.MixPaintBox, {40, 30}, {300, 110});
    const std::vector<double> drawn = Values(w.Balance());
    QVERIFY(drawn != flat);
    QCOMPARE(w.Undo1->text(), QString("&Undo Balance Stroke"));

    w.Undo1->trigger();
    QCOMPARE(Values(w.Balance()), flat);
    QCOMPARE(w.Redo1->text(), QString("&Redo Balance Stroke"));
    w.Redo1->trigger();
    QCOMPARE(Values(w.Balance()), drawn);

    // Ctrl+Z, then both redo keys.
    w.MixPageControl->setCurrentWidget(w.CompressTabSheet);
    f.Stroke(w.CompressPaintBox, {10, 100}, {200, 20});
    const std::vector<double> compression = Values(w.Compression());
    QCOMPARE(w.Undo1->text(), QString("&Undo Compression Stroke"));
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    // flat was taken from the balance, so this also relies on both curves starting out equal.
    QCOMPARE(Values(w.Compression()), flat);
    f.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Values(w.Compression()), compression);
    // Both curves share one history: the first Ctrl+Z takes back the compression stroke, the
    // second the older balance stroke, although the Compress tab is showing. The two Ctrl+Y then
    // replay them in the opposite order.
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Values(w.Balance()), flat);
    f.Key(Qt::Key_Y, Qt::ControlModifier);
    f.Key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Values(w.Balance()), drawn);
    QCOMPARE(Values(w.Compression()), compression);
    // An undo is a change the result does not have yet.
    QVERIFY(w.MixChanged());
}

void UndoTest::loadedMixFileAndBlockSizesAreSteps() {
    UndoFixture f;
    TForm1& w = f.w;
    f.Stroke(w.MixPaintBox, {20, 40}, {380, 120});
    const std::vector<double> saved = Values(w.Balance());
    // The answer has to be queued before the click, which asks for the file name.
    f.dialogs.saveAnswers.push_back(f.Path("curves.mix"));
    w.SaveMixButtonClick();
    // Moves the curve away from the saved file, so that loading has something to change and undo
    // must return to this state, not to the saved one.
    f.Stroke(w.MixPaintBox, {100, 130}, {200, 20});
    const std::vector<double> before = Values(w.Balance());

    f.dialogs.openAnswers.push_back(f.Path("curves.mix"));
    w.LoadMixButtonClick();
    QCOMPARE(Values(w.Balance()), saved);
    QCOMPARE(w.Undo1->text(), QString("&Undo Load Mix Functions"));
    w.Undo1->trigger();
    QCOMPARE(Values(w.Balance()), before);
    w.Redo1->trigger();
    QCOMPARE(Values(w.Balance()), saved);

    // A file that does not load is no step.
    f.dialogs.openAnswers.push_back(f.Path("missing.mix"));
    w.LoadMixButtonClick();
    QCOMPARE(w.Undo1->text(), QString("&Undo Load Mix Functions"));

    // Two steps, each from 512. Undo takes the newer modulation size back first, and the menu text
    // then names the bearer size.
    w.Size1ComboBox->setCurrentText("2048");
    w.Size2ComboBox->setCurrentText("64");
    QCOMPARE(w.Undo1->text(), QString("&Undo Modulation Block Size"));
    w.Undo1->trigger();
    QCOMPARE(w.Size2ComboBox->currentText(), QString("512"));
    QCOMPARE(w.Undo1->text(), QString("&Undo Bearer Block Size"));
    w.Undo1->trigger();
    QCOMPARE(w.Size1ComboBox->currentText(), QString("512"));
    w.Redo1->trigger();
    QCOMPARE(w.Size1ComboBox->currentText(), QString("2048"));
    // Undoing a size is no new step: the redo stays.
    QCOMPARE(w.Redo1->text(), QString("&Redo Modulation Block Size"));
}

void UndoTest::hundredsOfStepsBack() {
    UndoFixture f;
    TForm1& w = f.w;
    const std::vector<double> flat = Values(w.Balance());
    std::vector<std::vector<double>> steps;
    for (int i = 0; i < 250; ++i) {
        // Keeps each stroke inside the 409 by 149 box: x is at most 399, so the end is at most
        // 404, and y stays between 20 and 120. For i = 11, 407 % 400 gives x = 7.
        const int x = (i * 37) % 400;
        f.Stroke(w.MixPaintBox, {x, 20 + i % 100}, {x + 5, 120 - i % 90});
        steps.push_back(Values(w.Balance()));
    }
    // steps[i] is the curve after stroke i, so it is compared before the undo that removes that
    // stroke. After 250 undos the curve must be flat and the history empty, which also shows that
    // no stroke left an extra step.
    for (int i = 249; i >= 0; --i) {
        QCOMPARE(Values(w.Balance()), steps[static_cast<std::size_t>(i)]);
        w.Undo1->trigger();
    }
    QCOMPARE(Values(w.Balance()), flat);
    QVERIFY(!w.Undo1->isEnabled());
}

void UndoTest::undoAfterAutoMorphMorphsAgain() {
    UndoFixture f;
    TForm1& w = f.w;
    f.LoadBearer(f.Sine("bearer.wav", 22050));
    f.LoadModulation(f.Sine("modulation.wav", 44100, 44100));
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    QVERIFY(MorphNow(w));
    // A deep copy of the result's bytes, needed because later morphs deliver new results; the size
    // is given in bytes, not samples.
    const QByteArray flat(reinterpret_cast<const char*>(w.Result()->Data()),
                          w.Result()->GetSize() * static_cast<int>(sizeof(double)));
    // Created after the first morph, so the count starts at zero: 1 comes from switching Auto
    // Morph on, 2 from the stroke and 3 from the undo.
    QSignalSpy results(&w, &TForm1::ResultChanged);
    w.AutoMorph1->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 60000);
    f.Stroke(w.MixPaintBox, {0, 20}, {408, 20});
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 60000);
    // The second result may arrive before Auto Morph has come to rest; waiting here keeps the undo
    // below from overlapping that run.
    QTRY_VERIFY_WITH_TIMEOUT(!w.AutoMorphing(), 60000);
    QVERIFY(!w.MixChanged());

    w.Undo1->trigger();
    // Checked right after the undo, when the new morph may be either still pending or already
    // running, so both states are accepted.
    QVERIFY(w.MixChanged() || w.AutoMorphing());
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 3, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.MixChanged(), 60000);
    // The flat curves again: the result of the first morph.
    const QByteArray again(reinterpret_cast<const char*>(w.Result()->Data()),
                           w.Result()->GetSize() * static_cast<int>(sizeof(double)));
    QCOMPARE(again, flat);
}

KELVANE_UI_TEST_MAIN(UndoTest)
#include "UndoTest.moc"
