// The curve tools in the window: Shift+click lines, Ctrl snapping, and the
// context menu's reset, set value and smooth, each one step of Undo that
// gives the exact values back.
#include "block/Block.h"
#include "ui/MixFunctions.h"
#include "ui/TimeNavigator.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// Copies the curve, so the snapshot stays as it was while the window edits on. Comparing two such
// vectors is exact, element by element, without the tolerance QCOMPARE gives to single doubles.
std::vector<double> Values(const Block& b) {
    return std::vector<double>(b.Data(), b.Data() + b.GetSize());
}

// No clamping here, so x must lie within the box: 0 gives 0 and 408 gives 1019.
int Index(int x) {
    return 1024 * x / 410;
}

struct ToolFixture : WindowFixture {
    TForm1& w = *form;
    ToolFixture() { ShowWithPaintBox(409, 149); }
    void Click(int x, int y, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(w.MixPaintBox, Qt::LeftButton, modifiers, QPoint(x, y));
        QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, modifiers, QPoint(x, y));
    }
    // Finds an item by its full text, including the ampersand and the dots; null when the menu or
    // the item isn't there.
    QAction* MenuItem(const QString& text) {
        QMenu* menu = w.findChild<QMenu*>("CurveMenu");
        if (menu == nullptr) {
            return nullptr;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
};

} // namespace

class CurveToolsTest : public QObject {
    Q_OBJECT
private slots:
    void shiftClickDrawsALineFromTheLastPoint();
    void controlSnapsToATenth();
    void contextMenuToolsAreStepsOfUndo();
    void smoothInViewReachesAsFarAsSmoothOnAFineCurve();
};

void CurveToolsTest::shiftClickDrawsALineFromTheLastPoint() {
    ToolFixture f;
    TForm1& w = f.w;
    // Without a last point a Shift+click draws as a click does.
    f.Click(50, 30, Qt::ShiftModifier);
    const double v0 = w.Balance().At(Index(50));
    QVERIFY(v0 > 4.0);
    // The first point is already in this snapshot, so undoing the line must leave that point
    // standing: the two clicks are separate steps.
    const std::vector<double> before = Values(w.Balance());
    f.Click(300, 110, Qt::ShiftModifier);
    const double v1 = w.Balance().At(Index(300));
    QVERIFY(v1 < 2.0);
    const int k0 = Index(50), k1 = Index(300);
    for (int k = 0; k < 1024; ++k) {
        if (k < k0 || k > k1) {
            QCOMPARE(w.Balance().At(k), 3.0);
        } else {
            // The line runs from element 124 to element 749. Element 249, for example, lies 125 /
            // 625 = 0.2 of the way from v0 to v1.
            const double expected = v0 + (v1 - v0) * (k - k0) / (k1 - k0);
            QVERIFY2(std::fabs(w.Balance().At(k) - expected) < 1e-12,
                     qPrintable(QString::number(k)));
        }
    }
    QCOMPARE(w.Undo1->text(), QString("&Undo Balance Line"));
    w.Undo1->trigger();
    QCOMPARE(Values(w.Balance()), before);
}

void CurveToolsTest::controlSnapsToATenth() {
    ToolFixture f;
    TForm1& w = f.w;
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 33));
    for (int x = 10; x < 400; x += 13) {
        // QTest's moves carry no modifiers; Ctrl is held through the drag.
        const QPoint p(x, 33 + x / 5);
        // A move names no button of its own; the held left button goes in the next argument, which
        // is what marks it as a drag. sendEvent delivers at once, so the event may live on the
        // stack.
        QMouseEvent move(QEvent::MouseMove, p, w.MixPaintBox->mapToGlobal(p), Qt::NoButton,
                         Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(w.MixPaintBox, &move);
    }
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, Qt::ControlModifier, QPoint(399, 100));
    int changed = 0;
    for (int k = 0; k < 1024; ++k) {
        const double v = w.Balance().At(k);
        changed += v != 3.0 ? 1 : 0;
    }
    // The drag covers elements 24 to 966, which is 943. The limit is lower because stretches that
    // come out at exactly 3.0 are not counted as changed.
    QVERIFY(changed > 900);
    // The points are snapped; the joins between them run straight.
    for (int x = 10; x < 400; x += 13) {
        const double v = w.Balance().At(Index(x));
        // Ten times a snapped value must be a whole number; the tolerance allows for tenths having
        // no exact binary form.
        QVERIFY2(std::fabs(v * 10.0 - std::round(v * 10.0)) < 1e-9, qPrintable(QString::number(v)));
    }
}

void CurveToolsTest::contextMenuToolsAreStepsOfUndo() {
    ToolFixture f;
    TForm1& w = f.w;
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(0, 20));
    for (int x = 0; x < 409; x += 3) {
        // The row climbs by 21 per step and falls back at 110, for instance from 125 at x = 15 to
        // 36 at x = 18. This jagged curve gives Smooth something clear to flatten.
        QTest::mouseMove(w.MixPaintBox, QPoint(x, 20 + (x * 7) % 110));
    }
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(408, 50));
    const std::vector<double> drawn = Values(w.Balance());

    // The box's context menu, opened and closed again as a user would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 60),
                            w.MixPaintBox->mapToGlobal(QPoint(100, 60)));
    // Queued before the event is sent: if the menu runs its own event loop, sendEvent returns only
    // after the popup has closed, and this timer is what closes it.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    QApplication::sendEvent(w.MixPaintBox, &event);
    QStringList texts;
    for (QAction* action : w.findChild<QMenu*>("CurveMenu")->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    QCOMPARE(texts, (QStringList{"&Reset to 3", "Set &Value...", "Set Value in Vie&w...", "&Smooth",
                                 "Smooth &in View"}));

    f.MenuItem("&Reset to 3")->trigger();
    QCOMPARE(Values(w.Balance()), std::vector<double>(1024, 3.0));
    QCOMPARE(w.Undo1->text(), QString("&Undo Reset Balance"));
    w.Undo1->trigger();
    QCOMPARE(Values(w.Balance()), drawn);

    // Set Value in View: only the indices shown, 200 ... 300.
    w.Navigator().SetSpan(TimeSpan{200.0 / 1023.0, 300.0 / 1023.0});
    f.dialogs.numberAnswers.push_back(4.2);
    f.MenuItem("Set Value in Vie&w...")->trigger();
    for (int k = 0; k < 1024; ++k) {
        QCOMPARE(w.Balance().At(k),
                 k >= 200 && k <= 300 ? 4.2 : drawn[static_cast<std::size_t>(k)]);
    }
    QCOMPARE(w.Undo1->text(), QString("&Undo Set Balance Value"));
    w.Undo1->trigger();
    QCOMPARE(Values(w.Balance()), drawn);
    // A cancelled question changes nothing and is no step.
    f.dialogs.numberAnswers.push_back(std::nullopt);
    f.MenuItem("Set &Value...")->trigger();
    QCOMPARE(Values(w.Balance()), drawn);
    // The Set Value undone above is still offered for Redo, which shows that the cancelled
    // question recorded no step in its place.
    QCOMPARE(w.Redo1->text(), QString("&Redo Set Balance Value"));

    f.MenuItem("&Smooth")->trigger();
    const std::vector<double> smooth = Values(w.Balance());
    QVERIFY(smooth != drawn);
    // Roughness is the sum of the steps between neighbours: 3, 4, 3 gives 2, and a flat curve
    // gives 0. Smoothing must take away more than a fifth of it.
    double roughBefore = 0.0, roughAfter = 0.0;
    for (std::size_t k = 1; k < 1024; ++k) {
        roughBefore += std::fabs(drawn[k] - drawn[k - 1]);
        roughAfter += std::fabs(smooth[k] - smooth[k - 1]);
    }
    QVERIFY(roughAfter < roughBefore * 0.8);
    w.Undo1->trigger();
    QCOMPARE(Values(w.Balance()), drawn);
    // Redo has to bring back the very values the first smoothing gave, compared exactly.
    w.Redo1->trigger();
    QCOMPARE(Values(w.Balance()), smooth);
}

void CurveToolsTest::smoothInViewReachesAsFarAsSmoothOnAFineCurve() {
    ToolFixture f;
    TForm1& w = f.w;
    w.Size1ComboBox->setCurrentText("64");
    f.LoadBearer(f.Sine("long.wav", 200000));
    // The first stroke makes the curve as fine as the bearer's frames.
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(0, 20));
    for (int x = 0; x < 409; x += 2) {
        QTest::mouseMove(w.MixPaintBox, QPoint(x, 20 + (x * 7) % 110));
    }
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(408, 50));
    const std::size_t n = Values(w.Balance()).size();
    QVERIFY(n >= 4 * static_cast<std::size_t>(kMixSize));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 60),
                            w.MixPaintBox->mapToGlobal(QPoint(100, 60)));
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    QApplication::sendEvent(w.MixPaintBox, &event);

    f.MenuItem("&Smooth")->trigger();
    const std::vector<double> whole = Values(w.Balance());
    w.Undo1->trigger();
    w.Navigator().SetSpan(TimeSpan{0.25, 0.75});
    f.MenuItem("Smooth &in View")->trigger();
    const std::vector<double> part = Values(w.Balance());
    // Inside the part shown, away from its edges, both smooth over the same
    // stretch of the curve.
    for (std::size_t k = 3 * n / 8; k < 5 * n / 8; ++k) {
        QCOMPARE(part[k], whole[k]);
    }
}

KELVANE_UI_TEST_MAIN(CurveToolsTest)
#include "CurveToolsTest.moc"
