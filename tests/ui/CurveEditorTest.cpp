// Drawing the mix functions with the mouse on the window's 409 x 149
// Balance box: the index and value mapping, joined drags, positions outside
// the box, the buttons, and the columns repainted; and on a box wider than
// the function has points, that a stroke changes only what it covers.
#include "block/Block.h"
#include "ui/QtCanvas.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QPaintEvent>
#include <QTabWidget>
#include <QtTest>

namespace {

// The box size given to ShowWithPaintBox in init(). The expected indices, values and repaint
// rectangles below are worked out from it, so a change here also changes numbers written out in
// the tests, such as 124, 374 and 1019.
constexpr int kWidth = 409;
constexpr int kHeight = 149;

// Records the rectangles of the paint events a widget receives.
class PaintSpy : public QObject {
public:
    // Qt drops the filter when the spy is destroyed, so a spy on the stack may go before the
    // widget does.
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Regions are added up over all paint events until a test clears them, since one
            // change may be painted in several events.
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        // False lets the event go on to the widget, which still paints itself.
        return false;
    }
};

} // namespace

class CurveEditorTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<WindowFixture> f;
    // Height of the strip kept free above and below the curve; set in init(), as it depends on the
    // box's font.
    int S = 0;

    PaintBox* Box() const { return f->form->MixPaintBox; }
    const Block& Balance() const { return f->form->Balance(); }
    // Row S stands for 5.0 and row kHeight - S for 1.0, with a straight scale between. Rows in the
    // strips or outside the box are clamped first, so y = -40 gives 5.0.
    double ValueAt(int y) const {
        y = std::clamp(y, S, kHeight - S);
        return 5.0 - 4.0 / (kHeight - 2 * S) * (y - S);
    }
    // Integer division maps a column to an element: x = 50 gives 51200 / 410 = 124. The last
    // column, 408, gives only 1019, so 1020 to 1023 need a position right of the box; the clamp
    // holds such positions at 1023 and negative ones at 0.
    static int Index(int x) { return std::clamp(1024 * x / (kWidth + 1), 0, 1023); }
    // The exact comparison is enough: 3.0 lies at y = 74.5, between two rows, so a press on a
    // whole row can't write 3.0 and go uncounted.
    int CountNot3() const {
        int n = 0;
        for (std::int32_t i = 0; i < 1024; ++i) {
            n += Balance().At(i) != 3.0 ? 1 : 0;
        }
        return n;
    }
    void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(Box(), b, {}, QPoint(x, y));
    }
    void Move(int x, int y) { QTest::mouseMove(Box(), QPoint(x, y)); }
    void Release(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(Box(), b, {}, QPoint(x, y));
    }

private slots:
    void init();
    void cleanup();
    void pressWritesOneElementAndMarksTheMixChanged_data();
    void pressWritesOneElementAndMarksTheMixChanged();
    void valueFollowsTheRowAndIsHeldOutsideTheBox();
    void fastDragIsJoinedByAStraightLine();
    void pastTheRightEdgeReachesTheLastIndex();
    void leavingToTheLeftStartsAfresh();
    void bothCoordinatesNegativeEndTheStroke();
    void onlyTheLeftButtonDraws();
    void dragRepaintsOnlyTheColumnsTouched();
    void compressionPageHasItsOwnCurve();
    void wideBoxChangesOnlyWhatAStrokeCovers_data();
    void wideBoxChangesOnlyWhatAStrokeCovers();
    void wideBoxRepaintsTheLinesToTheNeighbours();
};

void CurveEditorTest::init() {
    f = std::make_unique<WindowFixture>();
    f->ShowWithPaintBox(kWidth, kHeight);
    // The font belongs to the box, so the window must exist before the strip can be measured.
    S = CanvasTextHeight(Box()->font()) + 4;
}

void CurveEditorTest::cleanup() {
    f.reset();
}

void CurveEditorTest::pressWritesOneElementAndMarksTheMixChanged_data() {
    QTest::addColumn<int>("x");
    for (const int x : {0, 1, 50, 204, 408}) {
        QTest::addRow("x=%d", x) << x;
    }
}

void CurveEditorTest::pressWritesOneElementAndMarksTheMixChanged() {
    QFETCH(int, x);
    // A completed morph clears the flag first.
    f->LoadBearer(f->Sine("b.wav", 4000));
    f->LoadModulation(f->Sine("m.wav", 4000));
    QVERIFY(MorphNow(*f->form));
    QVERIFY(!f->form->MixChanged());
    // The Balance page is brought to the front again after the morph, so that the press lands on
    // the box shown.
    f->form->MixPageControl->setCurrentWidget(f->form->MixTabSheet);

    Press(x, 60);
    Release(x, 60);
    // A column spans about 2.5 elements, yet a press without a move writes just one of them: x = 1
    // writes element 2 and leaves 1 and 3 alone.
    QCOMPARE(CountNot3(), 1);
    QCOMPARE(Balance().At(1024 * x / 410), ValueAt(60));
    QVERIFY(f->form->MixChanged());
}

void CurveEditorTest::valueFollowsTheRowAndIsHeldOutsideTheBox() {
    const struct {
        int x, y;
        double value;
    } cases[] = {
        {10, S, 5.0}, {20, kHeight - S, 1.0}, {30, -40, 5.0}, {40, kHeight + 30, 1.0},
        {60, 0, 5.0}, {70, 80, ValueAt(80)},
    };
    for (const auto& c : cases) {
        Press(c.x, c.y);
        Release(c.x, c.y);
        QCOMPARE(Balance().At(Index(c.x)), c.value);
    }
    // Rows far outside the box were pressed too, so the extremes show that nothing went beyond 1.0
    // to 5.0.
    QCOMPARE(Balance().FindExtremes().dMax, 5.0);
    QCOMPARE(Balance().FindExtremes().dMin, 1.0);
}

void CurveEditorTest::fastDragIsJoinedByAStraightLine() {
    Press(50, 40);
    Move(150, 100);
    Release(150, 100);
    const double v0 = ValueAt(40);
    const double v1 = ValueAt(100);
    QCOMPARE(Index(50), 124);
    QCOMPARE(Index(150), 374);
    // The neighbours of both end points stay untouched: the line includes its ends and goes no
    // further.
    QCOMPARE(Balance().At(123), 3.0);
    QCOMPARE(Balance().At(375), 3.0);
    for (int i = 124; i <= 374; ++i) {
        const double expected = v0 + (v1 - v0) * (i - 124) / 250.0;
        QVERIFY2(std::fabs(Balance().At(i) - expected) < 1e-9, qPrintable(QString::number(i)));
    }
    // 374 - 124 + 1 elements, both ends counted.
    QCOMPARE(CountNot3(), 251);
}

void CurveEditorTest::pastTheRightEdgeReachesTheLastIndex() {
    Press(400, 50);
    QCOMPARE(Index(408), 1019);
    Move(408, 50);
    // Column 408 is the last in the box and reaches 1019, so 1020 still has its starting value
    // until the mouse goes further right.
    QCOMPARE(Balance().At(1020), 3.0);
    Move(700, 50);
    Release(700, 50);
    for (int i = 999; i <= 1023; ++i) {
        QCOMPARE(Balance().At(i), ValueAt(50));
    }
}

void CurveEditorTest::leavingToTheLeftStartsAfresh() {
    Press(30, 40);
    Move(-10, 100);
    // Joined down to index 0 ...
    QCOMPARE(Balance().At(0), ValueAt(100));
    QCOMPARE(Balance().At(Index(30)), ValueAt(40));
    // Element 20 lies between 0 and 49, the index of x = 20. A line from the position left of the
    // box would pass through it, so its value is kept to show that none is drawn.
    const double at20 = Balance().At(20);
    // ... but the next position is not joined to the one left of the box.
    Move(20, 60);
    Release(20, 60);
    QCOMPARE(Balance().At(Index(20)), ValueAt(60));
    QCOMPARE(Balance().At(20), at20);
    QCOMPARE(Balance().At(0), ValueAt(100));
}

void CurveEditorTest::bothCoordinatesNegativeEndTheStroke() {
    Press(100, 50);
    Move(-5, -5);
    // Taken after the move to (-5, -5), so the loop below tests only the later moves; the count at
    // the end shows that the negative move wrote nothing either.
    const Block before(Balance());
    Move(200, 70);
    Move(250, 90);
    for (std::int32_t i = 0; i < 1024; ++i) {
        QCOMPARE(Balance().At(i), before.At(i));
    }
    QCOMPARE(CountNot3(), 1);
}

void CurveEditorTest::onlyTheLeftButtonDraws() {
    Press(100, 50, Qt::RightButton);
    Move(150, 60);
    Release(150, 60, Qt::RightButton);
    Press(200, 50, Qt::MiddleButton);
    Release(200, 50, Qt::MiddleButton);
    QCOMPARE(CountNot3(), 0);

    // The right button's release does not end a stroke of the left.
    Press(100, 50);
    QTest::mousePress(Box(), Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
    QTest::mouseRelease(Box(), Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
    Move(120, 50);
    QCOMPARE(Balance().At(Index(120)), ValueAt(50));
    Release(120, 50);
    // With the left button up, a move no longer draws.
    Move(300, 50);
    QCOMPARE(Balance().At(Index(300)), 3.0);
}

void CurveEditorTest::dragRepaintsOnlyTheColumnsTouched() {
    PaintSpy spy(Box());
    Press(50, 40);
    QTRY_VERIFY(!spy.painted.isEmpty());
    QCOMPARE(spy.painted.boundingRect(), QRect(50, S, 1, kHeight - 2 * S));
    spy.painted = QRegion();
    Move(150, 100);
    QTRY_VERIFY(!spy.painted.isEmpty());
    // Columns 49 to 150: the joined columns 50 to 150 and one more on the left. The strips above
    // and below the curve are not repainted.
    QCOMPARE(spy.painted.boundingRect(), QRect(49, S, 102, kHeight - 2 * S));
    Release(150, 100);
}

void CurveEditorTest::compressionPageHasItsOwnCurve() {
    TForm1& w = *f->form;
    w.MixPageControl->setCurrentWidget(w.CompressTabSheet);
    QCOMPARE(w.MixPageControl->tabText(w.MixPageControl->currentIndex()), QString("Compress"));
    QCOMPARE(w.CompressPaintBox->size(), QSize(kWidth, kHeight));
    QTest::mousePress(w.CompressPaintBox, Qt::LeftButton, {}, QPoint(100, -20));
    QTest::mouseRelease(w.CompressPaintBox, Qt::LeftButton, {}, QPoint(100, -20));
    QCOMPARE(w.Compression().At(Index(100)), 5.0);
    QCOMPARE(CountNot3(), 0);

    // The box shows its title at the top right and the range labels at the left.
    const QImage shot = w.CompressPaintBox->grab().toImage();
    const int title = w.CompressPaintBox->fontMetrics().horizontalAdvance("Compression");
    bool titleInk = false, topLabel = false, bottomLabel = false;
    const qreal r = shot.devicePixelRatio();
    // Dark pixels are looked for only in the strips, where the curve isn't drawn. Positions are
    // multiplied by the device pixel ratio because the grabbed image has more pixels than the
    // widget on a scaled screen.
    for (int y = 2; y < S - 2; ++y) {
        for (int x = kWidth - title - 2; x < kWidth - 2; ++x) {
            titleInk |= qGray(shot.pixel(int(x * r), int(y * r))) < 100;
        }
        for (int x = 5; x < 15; ++x) {
            topLabel |= qGray(shot.pixel(int(x * r), int(y * r))) < 100;
            bottomLabel |= qGray(shot.pixel(int(x * r), int((kHeight - 1 - S + y) * r))) < 100;
        }
    }
    QVERIFY(titleInk && topLabel && bottomLabel);
}

namespace {

// A step of a stroke on the wide box, and the indices it may change:
// first ... last, or none (first -1). Steps write other rows than the one
// before them, so that every index written changes.
struct Step {
    enum Kind { Press, Move, Release } kind;
    int x;
    int y;
    int first;
    int last;
};

constexpr int kWide = 1600;

int WideIndex(int x) {
    return std::clamp(1024 * x / (kWide + 1), 0, 1023);
}

const std::vector<std::vector<Step>>& WideStrokes() {
    static const std::vector<std::vector<Step>> strokes = {
        // A click: one point.
        {{Step::Press, 900, 60, WideIndex(900), WideIndex(900)}, {Step::Release, 900, 60, -1, -1}},
        // A short stroke: the points between its positions.
        {{Step::Press, 900, 40, WideIndex(900), WideIndex(900)},
         {Step::Move, 905, 70, WideIndex(900), WideIndex(905)},
         {Step::Move, 912, 100, WideIndex(905), WideIndex(912)},
         {Step::Release, 912, 100, -1, -1}},
        // Leaving the box to the left joins down to index 0; back inside,
        // the stroke starts afresh.
        {{Step::Press, 40, 40, WideIndex(40), WideIndex(40)},
         {Step::Move, -1, 100, 0, WideIndex(40)},
         {Step::Move, 20, 70, WideIndex(20), WideIndex(20)},
         {Step::Release, 20, 70, -1, -1}},
        // Leaving it to the right holds the last index.
        {{Step::Press, 1500, 40, WideIndex(1500), WideIndex(1500)},
         {Step::Move, 1700, 100, WideIndex(1500), 1023},
         {Step::Release, 1700, 100, -1, -1}},
    };
    return strokes;
}

} // namespace

void CurveEditorTest::wideBoxChangesOnlyWhatAStrokeCovers_data() {
    QTest::addColumn<int>("stroke");
    const char* names[] = {"click", "short stroke", "leaving to the left", "leaving to the right"};
    for (int i = 0; i < static_cast<int>(WideStrokes().size()); ++i) {
        QTest::newRow(names[i]) << i;
    }
}

void CurveEditorTest::wideBoxChangesOnlyWhatAStrokeCovers() {
    QFETCH(int, stroke);
    f.reset();
    f = std::make_unique<WindowFixture>();
    f->ShowWithPaintBox(kWide, kHeight);
    for (const Step& step : WideStrokes()[static_cast<std::size_t>(stroke)]) {
        const Block before(Balance());
        switch (step.kind) {
        case Step::Press:
            Press(step.x, step.y);
            break;
        case Step::Move:
            Move(step.x, step.y);
            break;
        case Step::Release:
            Release(step.x, step.y);
            break;
        }
        // Every index changed lies in the step's range, and the one under
        // the pointer is among them.
        int first = -1;
        int last = -1;
        for (std::int32_t i = 0; i < 1024; ++i) {
            if (Balance().At(i) != before.At(i)) {
                last = i;
                first = first < 0 ? i : first;
            }
        }
        const QString where = QString("x %1: changed %2 ... %3").arg(step.x).arg(first).arg(last);
        if (step.first < 0) {
            QVERIFY2(first < 0, qPrintable(where));
        } else {
            QVERIFY2(first >= step.first && last <= step.last, qPrintable(where));
            QVERIFY2(Balance().At(WideIndex(step.x)) != before.At(WideIndex(step.x)),
                     qPrintable(where));
        }
    }
}

// A point's lines to its neighbours lie in the columns beside it, which a
// box wider than the function has points must repaint too.
void CurveEditorTest::wideBoxRepaintsTheLinesToTheNeighbours() {
    f.reset();
    f = std::make_unique<WindowFixture>();
    f->ShowWithPaintBox(kWide, kHeight);
    PaintSpy spy(Box());
    Press(900, 40);
    QTRY_VERIFY(!spy.painted.isEmpty());
    // The neighbours of the point written lie 1600 / 1023 columns away.
    const QRect painted = spy.painted.boundingRect();
    QVERIFY2(painted.left() <= 898 && painted.right() >= 902,
             qPrintable(QString("%1 ... %2").arg(painted.left()).arg(painted.right())));
    QVERIFY(painted.width() < 12);
    Release(900, 40);
}

KELVANE_UI_TEST_MAIN(CurveEditorTest)
#include "CurveEditorTest.moc"
