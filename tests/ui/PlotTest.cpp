// The block plot, the no-signal picture and the title, checked on the
// pixels that QtCanvas paints rather than on the drawing calls.
#include "block/Block.h"
#include "plot/MinMaxPyramid.h"
#include "plot/SignalPlot.h"
#include "ui/QtCanvas.h"
#include "ui/SignalImage.h"
#include "ui/SignalPictures.h"

#include "UiTestMain.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kGray = 0xFF808080;
constexpr QRgb kBlack = 0xFF000000;

QImage Render(int width, int height, const std::function<void(Canvas&)>& draw, qreal ratio = 1) {
    QImage image(QSize(width, height) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::red);
    QPainter painter(&image);
    QtCanvas canvas(painter, QRect(0, 0, width, height));
    draw(canvas);
    return image;
}

QImage Plot(const Block& block, int width, int height, double yMin = 0, double yMax = 0) {
    return Render(width, height, [&](Canvas& canvas) {
        block.DrawBlock(canvas, CanvasRect{0, 0, width, height}, 0, -1, yMin, yMax, 0, 0, false);
    });
}

int StripHeight() {
    return QFontMetrics(QApplication::font()).height() + 4;
}

Block Filled(std::int32_t n, const std::function<double(std::int32_t)>& value) {
    Block block(n);
    for (std::int32_t i = 0; i < n; ++i) {
        block.At(i) = value(i);
    }
    return block;
}

int CountInRow(const QImage& image, int y, QRgb colour) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        count += image.pixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

int CountInColumn(const QImage& image, int x, int y0, int y1, QRgb colour) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        count += image.pixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

bool RegionHas(const QImage& image, const QRect& region, QRgb colour) {
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (image.pixel(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

bool RegionHasDark(const QImage& image, const QRect& region) {
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class PlotTest : public QObject {
    Q_OBJECT
private slots:
    void stripsAndPlotAreaWithoutZeroLine();
    void signedDataGetsSymmetricRangeAndZeroLine();
    void markersOnlyWhenElementsAreSparse_data();
    void markersOnlyWhenElementsAreSparse();
    void twoSamplesSpanTheWidth();
    void oneStrokePerColumnForDenseData();
    void explicitRangeLabelsAndCutOff();
    void equalValuesDrawNoCurve();
    void noSignalAndTitle();
    void pictureIsCrispAtDoublePixelRatio();
    void pyramidGivesTheColumnByColumnPicture_data();
    void pyramidGivesTheColumnByColumnPicture();
    void longSoundsAreDrawnWhole_data();
    void longSoundsAreDrawnWhole();
    void zoomedViewShowsThePartAndSparseElements();
};

void PlotTest::stripsAndPlotAreaWithoutZeroLine() {
    const int W = 409, H = 149, S = StripHeight();
    const QImage image = Plot(Filled(1000, [](std::int32_t i) { return i / 999.0; }), W, H);

    for (const int y : {0, S - 1, H - S + 1, H - 1}) {
        QCOMPARE(CountInRow(image, y, kWhite), W);
    }
    // The ramp runs from the bottom-left to the top-right corner of the plot
    // area; above it at the left and below it at the right is silver.
    QCOMPARE(image.pixel(2, S + 2), kSilver);
    QCOMPARE(image.pixel(W - 3, H - S - 2), kSilver);
    QCOMPARE(image.pixel(0, H - S - 1), kBlack);
    QCOMPARE(image.pixel(W - 1, S), kBlack);
    QVERIFY(!RegionHas(image, image.rect(), kGray));
}

void PlotTest::signedDataGetsSymmetricRangeAndZeroLine() {
    const int W = 409, H = 149, S = StripHeight(), P = H - 2 * S;
    // -0.2 .. 0.7 becomes -0.7 .. 0.7: zero in the middle of the plot area.
    const QImage image =
        Plot(Filled(50, [](std::int32_t i) { return i == 10 ? -0.2 : 0.7; }), W, H);
    const float sy = static_cast<float>(P / 1.4);
    const int zeroRow = S + static_cast<int>(0.7 * sy);
    QVERIFY(CountInRow(image, zeroRow, kGray) > W / 2);
    // The curve's lowest point lies at -0.2, above the bottom of the area.
    const int lowRow = static_cast<int>((0.7 + 0.2) * sy + S);
    QVERIFY(RegionHas(image, QRect(0, lowRow - 2, W, 5), kBlack));
    QCOMPARE(CountInRow(image, H - S - 1, kBlack), 0);
}

void PlotTest::markersOnlyWhenElementsAreSparse_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("markers");
    QTest::newRow("100 elements, sx 4.13") << 100 << true;
    QTest::newRow("200 elements, sx 2.06") << 200 << false;
}

void PlotTest::markersOnlyWhenElementsAreSparse() {
    QFETCH(int, count);
    QFETCH(bool, markers);
    const int W = 409, H = 149, S = StripHeight(), P = H - 2 * S;
    // A flat line at 3 in the range 1 .. 5: markers stand out above and below it.
    const QImage image = Plot(Filled(count, [](std::int32_t) { return 3.0; }), W, H, 1.0, 5.0);
    const float sy = static_cast<float>(P / 4.0);
    const int y = static_cast<int>((5.0 - 3.0) * sy + S);
    // Each marker's outline crosses the rows two above and one below the line.
    for (const int row : {y - 2, y + 1}) {
        const int ink = CountInRow(image, row, kBlack);
        QVERIFY2(markers ? ink >= 2 * (count - 1) : ink == 0, qPrintable(QString::number(ink)));
    }
    if (!markers) {
        QCOMPARE(CountInRow(image, y, kBlack), W);
    }
}

void PlotTest::twoSamplesSpanTheWidth() {
    const int W = 409, H = 149, S = StripHeight();
    const QImage image = Plot(Filled(2, [](std::int32_t i) { return i == 0 ? 1.0 : 3.0; }), W, H);
    // From the bottom-left to the top-right of the plot area: one pixel in
    // every column, on the straight line; a circle around the first point.
    const int P = H - 2 * S;
    QCOMPARE(image.pixel(0, H - S), kBlack);
    for (const int x : {50, 204, 350, W - 1}) {
        QCOMPARE(CountInColumn(image, x, S, H - S + 1, kBlack), 1);
        const int expected = H - S - x * P / W;
        QVERIFY(RegionHas(image, QRect(x, expected - 1, 1, 3), kBlack));
    }
    QCOMPARE(image.pixel(0, H - S - 2), kBlack);
    QCOMPARE(image.pixel(1, H - S - 2), kBlack);
    QCOMPARE(image.pixel(3, H - S - 2), kSilver);
}

void PlotTest::oneStrokePerColumnForDenseData() {
    const int W = 409, H = 149, S = StripHeight(), P = H - 2 * S;
    const float sy = static_cast<float>(P / 4.0);
    const int row3 = static_cast<int>(2.0 * sy + S);

    // A constant mix function: one-pixel strokes that form a straight line.
    const QImage flat = Plot(Filled(1024, [](std::int32_t) { return 3.0; }), W, H, 1.0, 5.0);
    QCOMPARE(CountInRow(flat, row3, kBlack), W);
    QCOMPARE(CountInRow(flat, row3 - 1, kBlack), 0);
    QCOMPARE(CountInRow(flat, row3 + 1, kBlack), 0);

    // Alternating 1 and 5: every column strokes from row(5) to row(1) - 1.
    const QImage full =
        Plot(Filled(1024, [](std::int32_t i) { return i % 2 ? 5.0 : 1.0; }), W, H, 1.0, 5.0);
    const int row1 = static_cast<int>(4.0 * sy + S);
    QCOMPARE(row1, H - S);
    for (const int x : {0, 1, 200, W - 1}) {
        QCOMPARE(CountInColumn(full, x, S, row1, kBlack), row1 - S);
        QCOMPARE(full.pixel(x, row1), kWhite);
    }

    // A step from 1 to 5 in the middle: the columns on either side are flat,
    // and one column joins them.
    const QImage step =
        Plot(Filled(1024, [](std::int32_t i) { return i < 512 ? 1.0 : 5.0; }), W, H, 1.0, 5.0);
    int joining = 0;
    for (int x = 0; x < W; ++x) {
        joining += CountInColumn(step, x, S, row1, kBlack) == row1 - S ? 1 : 0;
    }
    QCOMPARE(joining, 1);
    QCOMPARE(step.pixel(10, row1), kBlack);
    QCOMPARE(step.pixel(10, row1 - 2), kSilver);
    QCOMPARE(step.pixel(W - 10, S), kBlack);
    QCOMPARE(step.pixel(W - 10, S + 2), kSilver);
}

void PlotTest::explicitRangeLabelsAndCutOff() {
    const int W = 409, H = 149, S = StripHeight();
    // Values far beyond the range reach into the strips, which are erased.
    const Block block = Filled(1024, [](std::int32_t i) { return i < 100 ? 1e300 : -7.0; });
    const QImage labelled = Plot(block, W, H, 1.0, 5.0);
    QVERIFY(RegionHasDark(labelled, QRect(5, 2, 12, S - 4)));
    QVERIFY(RegionHasDark(labelled, QRect(5, H - S + 2, 12, S - 4)));
    QVERIFY(!RegionHasDark(labelled, QRect(40, 0, W - 40, S)));
    QVERIFY(!RegionHasDark(labelled, QRect(40, H - S + 1, W - 40, S - 1)));

    // An automatic range writes no labels.
    const QImage automatic = Plot(Filled(1024, [](std::int32_t i) { return i; }), W, H);
    QCOMPARE(CountInRow(automatic, S / 2, kWhite), W);
}

void PlotTest::equalValuesDrawNoCurve() {
    const int W = 300, H = 120, S = StripHeight();
    const QImage image = Plot(Filled(500, [](std::int32_t) { return 0.25; }), W, H);
    QVERIFY(!RegionHas(image, image.rect(), kBlack));
    QCOMPARE(CountInRow(image, S, kSilver), W);
    QCOMPARE(CountInRow(image, H - S - 1, kSilver), W);
    QCOMPARE(CountInRow(image, 1, kWhite), W);
}

void PlotTest::noSignalAndTitle() {
    const int W = 200, H = 100;
    const QImage none = Render(W, H, [](Canvas& canvas) { DrawNoSignal(canvas); });
    QCOMPARE(none.pixel(0, 0), kWhite);
    QCOMPARE(none.pixel(W / 2, H / 2), kWhite);
    QCOMPARE(none.pixel(W - 1, 0), kWhite);
    QCOMPARE(none.pixel(W / 2, 5), kGray);
    QCOMPARE(none.pixel(5, H / 2), kGray);

    const QImage titled = Render(W, H, [&](Canvas& canvas) {
        Filled(10, [](std::int32_t i) {
            return i;
        }).DrawBlock(canvas, CanvasRect{0, 0, W, H}, 0, -1, 0, 0, 0, 0, false);
        DrawTitle(canvas, W, "Bearer");
    });
    const int textWidth = QFontMetrics(QApplication::font()).horizontalAdvance("Bearer");
    QVERIFY(RegionHasDark(titled, QRect(W - textWidth - 2, 2, textWidth, StripHeight() - 4)));
    QVERIFY(!RegionHasDark(titled, QRect(0, 0, W - textWidth - 3, StripHeight())));
}

void PlotTest::pictureIsCrispAtDoublePixelRatio() {
    const int W = 200, H = 100, S = StripHeight(), P = H - 2 * S;
    const QImage image = Render(
        W, H,
        [](Canvas& canvas) {
            Filled(1000, [](std::int32_t i) {
                return i % 100 == 0 ? -1.0 : 0.5;
            }).DrawBlock(canvas, 0.0, 0.0, 0, 0);
        },
        2.0);
    QCOMPARE(image.size(), QSize(2 * W, 2 * H));
    // The zero line covers exactly two device rows, in pure grey: no
    // blended edge rows.
    const int zeroRow = S + static_cast<int>(1.0 * static_cast<float>(P / 2.0));
    QVERIFY(CountInRow(image, 2 * zeroRow, kGray) > W);
    QVERIFY(CountInRow(image, 2 * zeroRow + 1, kGray) > W);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            QVERIFY2(p == kWhite || p == kSilver || p == kGray || p == kBlack,
                     qPrintable(QString("blended pixel at %1,%2").arg(x).arg(y)));
        }
    }

    // The window's picture control draws at the screen's ratio.
    SignalImage picture;
    picture.resize(W, H);
    const Block block = Filled(100, [](std::int32_t i) { return i; });
    picture.ShowBlock(&block, "Result");
    QCOMPARE(picture.Picture().size(), QSize(W, H) * picture.devicePixelRatioF());
}

namespace {

// A sound whose level changes every few thousand samples and never rests:
// every column of its picture, wherever it lies, strokes over many rows.
Block Restless(std::int64_t n) {
    Block block(static_cast<std::int32_t>(n));
    double* p = block.Data();
    for (std::int64_t i = 0; i < n; ++i) {
        const double level = 2000.0 + 1000.0 * static_cast<double>((i / 4096) % 7);
        p[i] = (i % 2 ? level : -level) * (1.0 + static_cast<double>(i % 5) / 10.0);
    }
    return block;
}

} // namespace

void PlotTest::pyramidGivesTheColumnByColumnPicture_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::newRow("short, 409 columns") << 5000 << 409;
    QTest::newRow("3 M elements, 1013 columns") << 3000000 << 1013;
    // Past 2^24 index steps the column boundaries are computed in double.
    QTest::newRow("20 M elements, 1500 columns") << 20000000 << 1500;
}

void PlotTest::pyramidGivesTheColumnByColumnPicture() {
    QFETCH(int, count);
    QFETCH(int, width);
    const int H = 149;
    Block block = Restless(count);
    block.At(count / 3) = 40000.0; // one peak, inside a group
    const MinMaxPyramid pyramid(block);
    const QImage direct = Plot(block, width, H);
    PlotOptions options;
    options.pPyramid = &pyramid;
    const QImage fast = Render(width, H, [&](Canvas& canvas) {
        DrawSignal(block, canvas, CanvasRect{0, 0, width, H}, 0.0, 0.0, options);
    });
    QCOMPARE(fast, direct);
}

void PlotTest::longSoundsAreDrawnWhole_data() {
    QTest::addColumn<double>("minutes");
    QTest::addColumn<int>("rate");
    QTest::newRow("15 minutes at 44.1 kHz") << 15.0 << 44100;
    QTest::newRow("1 hour at 44.1 kHz") << 60.0 << 44100;
}

void PlotTest::longSoundsAreDrawnWhole() {
    QFETCH(double, minutes);
    QFETCH(int, rate);
    const auto count = static_cast<std::int64_t>(minutes * 60.0 * rate);
    const Block block = Restless(count);
    const int W = 800, H = 120, S = StripHeight();
    SignalImage picture;
    picture.resize(W, H);
    picture.ShowBlock(&block, "Bearer");
    const QImage image = picture.Picture();
    const qreal ratio = image.devicePixelRatio();
    // Every column up to the right edge strokes over most of the plot area;
    // a flat line would cover one row.
    for (const int x : {static_cast<int>(W * ratio) / 4, static_cast<int>(W * ratio) - 2,
                        static_cast<int>(W * ratio) - 1}) {
        const int ink = CountInColumn(image, x, static_cast<int>(S * ratio),
                                      static_cast<int>((H - S) * ratio), kBlack);
        QVERIFY2(ink > (H - 2 * S) * ratio / 3,
                 qPrintable(QString("column %1: %2").arg(x).arg(ink)));
    }
}

void PlotTest::zoomedViewShowsThePartAndSparseElements() {
    const int W = 400, H = 120, S = StripHeight();
    // 0 in the first half, 1 in the second: the view of the second half is
    // one level across, the view around the middle shows the step in its
    // middle column.
    Block block = Filled(100000, [](std::int32_t i) { return i < 50000 ? -1.0 : 1.0; });
    const auto draw = [&](double first, double last) {
        PlotOptions options;
        options.view = FractionView(block.GetSize(), first, last);
        return Render(W, H, [&](Canvas& canvas) {
            DrawSignal(block, canvas, CanvasRect{0, 0, W, H}, 0.0, 0.0, options);
        });
    };
    const QImage upper = draw(0.6, 0.9);
    const int top = S;
    for (const int x : {0, 200, W - 1}) {
        QCOMPARE(upper.pixel(x, top), kBlack);
        QCOMPARE(CountInColumn(upper, x, S + 2, H - S, kBlack), 0);
    }
    const QImage middle = draw(0.49, 0.51);
    int step = 0;
    for (int x = W / 2 - 2; x <= W / 2 + 2; ++x) {
        step = std::max(step, CountInColumn(middle, x, S, H - S, kBlack));
    }
    QVERIFY(step > (H - 2 * S) / 2);
    QCOMPARE(CountInColumn(middle, 10, S + 2, H - S, kBlack), 0);

    // Ten elements across 400 columns: a line with a marker on each.
    block = Filled(100000, [](std::int32_t i) { return i == 0 ? 1.0 : 0.4 * (i % 3) - 0.4; });
    const QImage sparse = draw(0.5 - 5.0 / 99999, 0.5 + 5.0 / 99999);
    int markers = 0;
    for (int x = 1; x < W; ++x) {
        markers += CountInColumn(sparse, x, S, H - S, kBlack) >= 3 ? 1 : 0;
    }
    QVERIFY2(markers >= 10 * 2, qPrintable(QString::number(markers)));
}

KELVANE_UI_TEST_MAIN(PlotTest)
#include "PlotTest.moc"
