// The spectrogram view of the pictures and the playback cursor: pixels of
// real pictures, the worker's handling of stale and cancelled requests, and
// the View menu with the block-size boxes in the main window.
#include "block/Block.h"
#include "plot/ColorMap.h"
#include "plot/Spectrogram.h"
#include "ui/SignalImage.h"
#include "ui/SpectrogramRenderer.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// The rate of the synthesized sines. Half of it, 22050 Hz, is passed to FrequencyRow as the top of
// the frequency scale.
constexpr double kRate = 44100.0;
// Long enough for the waits of a sanitizer build.
constexpr int kWaitMs = 30000;

// A sine of amplitude 0.5, half of full scale when that is 1. The sample count is truncated, so
// 0.1 s at 44100 Hz gives 4410 samples. Delta is set to the time of one sample, so the block
// carries its own duration and rate.
Block SineBlock(double dHz, double dSeconds = 1.0, double dRate = kRate) {
    const auto n = static_cast<std::int32_t>(dSeconds * dRate);
    Block block(n);
    block.Delta() = 1.0 / dRate;
    for (std::int32_t i = 0; i < n; ++i) {
        block.At(i) = 0.5 * std::sin(2.0 * std::numbers::pi * dHz * i / dRate);
    }
    return block;
}

// Mean grey level of a device row over the columns [x0, x1).
double RowBrightness(const QImage& image, int y, int x0, int x1) {
    // Needs x0 < x1: an empty range divides zero by zero, and comparisons with the resulting NaN
    // are false.
    double sum = 0.0;
    for (int x = x0; x < x1; ++x) {
        sum += qGray(image.pixel(x, y));
    }
    return sum / (x1 - x0);
}

// Matches the whole pixel value with its alpha, so the colour must be opaque when the image is
// RGB32. QRect's right and bottom are inclusive, hence the <= in both loops.
int CountColour(const QImage& image, const QRect& region, QRgb colour) {
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Grey above 200 takes in white text and the brighter part of its smoothed edges, so callers ask
// for a minimum count instead of an exact one.
int CountLight(const QImage& image, const QRect& region) {
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            count += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
        }
    }
    return count;
}

// The device-pixel rectangle of a logical one on image.
QRect Device(const QImage& image, const QRect& logical) {
    // QRect's right and bottom name the last pixel inside, so the far edge is scaled as right + 1
    // and then stepped back. At ratio 2 the logical columns 2 to 5 become 4 to 11: eight device
    // columns for four logical ones.
    const qreal r = image.devicePixelRatio();
    return QRect(QPoint(int(logical.left() * r), int(logical.top() * r)),
                 QPoint(int((logical.right() + 1) * r) - 1, int((logical.bottom() + 1) * r) - 1));
}

// What the widget paints, cursor included, while Picture() is the image beneath it. The fixed
// format matters because QImage's equality also compares formats.
QImage Screen(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A shown picture of the given logical size.
struct Picture {
    SignalImage image;

    // A failed QVERIFY only returns from the function it stands in, so here it would leave the
    // constructor and let the test run on. qFatal ends the program instead.
    explicit Picture(QSize size) {
        image.resize(size);
        image.show();
        if (!QTest::qWaitForWindowExposed(&image)) {
            qFatal("picture not exposed");
        }
    }
};

// Waits until the picture holds its newest spectrogram.
[[nodiscard]] bool Settle(const SignalImage& image) {
    // Runs the event loop while it waits, so results from the worker can arrive. Returns at once
    // if nothing is pending, and false after kWaitMs, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return !image.SpectrogramPending(); }, kWaitMs);
}

// The size equals the QSize(8, 8) of the renderer requests. One colour per job lets the test tell
// from a single pixel whose result was reported.
QImage Filled(QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class SpectrogramViewTest : public QObject {
    Q_OBJECT
private slots:
    void sineShowsOneBrightRow_data();
    void sineShowsOneBrightRow();
    void titleAndFrequencyScaleStay();
    void backToWaveformGivesTheSamePicture();
    void noSignalIsTheSameInBothViews();
    void blockSizeChangesTheSpectrogram();
    void resizesSettleIntoOneComputation();

    void patchedPictureEqualsAFreshOne_data();
    void patchedPictureEqualsAFreshOne();
    void samplesChangedInPlaceGiveTheFreshPicture();

    void rendererDropsStaleResults();
    void rendererCancelsAndWaitsWhenDestroyed();

    void cursorFollowsThePlayedTime_data();
    void cursorFollowsThePlayedTime();
    void cursorHidesWithoutTouchingThePicture();

    void windowStartsInWaveformView();
    void windowSwitchesAllThreePictures();
    void windowBlockSizeBoxesFeedTheirPictures();
};

// Counted in steps of rate / block size, the sines fall differently: 5512.5 Hz is exactly 64 steps
// of 86.13 Hz, while 1 kHz at 2048 is 46.4 steps of 21.5 Hz and so lies between two of them.
void SpectrogramViewTest::sineShowsOneBrightRow_data() {
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("blockSize");
    QTest::newRow("5512.5 Hz, 512") << 5512.5 << 512;
    QTest::newRow("1 kHz, 2048") << 1000.0 << 2048;
    QTest::newRow("15 kHz, 256") << 15000.0 << 256;
}

void SpectrogramViewTest::sineShowsOneBrightRow() {
    QFETCH(double, hz);
    QFETCH(int, blockSize);
    Picture p(QSize(360, 180));
    const Block sine = SineBlock(hz);
    p.image.SetBlockSize(blockSize);
    p.image.ShowBlock(&sine, "Bearer");
    p.image.SetView(SignalView::Spectrogram);
    QVERIFY(Settle(p.image));

    const QImage shot = Screen(p.image);
    const qreal ratio = shot.devicePixelRatio();
    // The grab is in device pixels. All rows and columns below are too, which is why the logical
    // 90 and 280 are multiplied by the ratio.
    QCOMPARE(shot.size(), QSize(360, 180) * ratio);
    // Between the frequency labels on the left and the title on the right.
    const int x0 = int(90 * ratio);
    const int x1 = int(280 * ratio);
    const int line = FrequencyRow(hz, kRate / 2, shot.height());
    // The number of rows that the lowest 1500 Hz take up, allowed on both sides of the line. Row 0
    // is the top, so 0 Hz has the larger row number and the difference is positive. On a linear
    // scale 180 rows high it is about 12.
    const int margin =
        FrequencyRow(0, kRate / 2, shot.height()) - FrequencyRow(1500.0, kRate / 2, shot.height());
    QVERIFY2(RowBrightness(shot, line, x0, x1) > 180,
             qPrintable(QString::number(RowBrightness(shot, line, x0, x1))));
    // Two limits are in use: rows above 128 count as the band, and rows outside the margin must
    // stay below 40. Rows inside the margin may have any level, which leaves room for the band's
    // fading edges.
    int brightRows = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const double level = RowBrightness(shot, y, x0, x1);
        brightRows += level > 128 ? 1 : 0;
        if (std::abs(y - line) > margin) {
            QVERIFY2(level < 40,
                     qPrintable(QString("row %1 of %2: %3").arg(y).arg(line).arg(level)));
        }
    }
    // One band a few rows high, not a smear.
    QVERIFY2(brightRows >= 1 && brightRows <= 6 * ratio, qPrintable(QString::number(brightRows)));
}

void SpectrogramViewTest::titleAndFrequencyScaleStay() {
    Picture p(QSize(360, 180));
    const Block sine = SineBlock(1000.0);
    p.image.ShowBlock(&sine, "Modulation");
    p.image.SetView(SignalView::Spectrogram);
    QVERIFY(Settle(p.image));
    const QImage shot = Screen(p.image);

    // White text where DrawTitle writes the title; the dark picture beside it.
    const QFontMetrics metrics(p.image.font());
    const int textWidth = metrics.horizontalAdvance("Modulation");
    // The title ends 2 pixels short of the right edge. With a text 70 wide it covers columns 288
    // to 357, and the dark region checked below covers 120 to 279, leaving a gap of 8. The 1 kHz
    // line lies far below both.
    const QRect title(360 - textWidth - 2, 2, textWidth, metrics.height());
    QVERIFY(CountLight(shot, Device(shot, title)) > 20);
    QCOMPARE(CountLight(shot, Device(shot, QRect(120, 2, 360 - textWidth - 130, 30))), 0);

    // A few labels, well apart, each with a white tick on its frequency's
    // row and white text beside it.
    const qreal ratio = shot.devicePixelRatio();
    // The height of a text line in device pixels, the unit of the label rows.
    const int line = int(metrics.height() * ratio);
    const std::vector<FrequencyLabel> labels =
        FrequencyAxisLabels(p.image.font(), p.image.size(), ratio, kRate);
    QVERIFY(labels.size() >= 3 && labels.size() <= 6);
    QStringList texts;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const FrequencyLabel& label = labels[i];
        texts << QString::fromStdString(label.strText);
        QCOMPARE(label.iRow, FrequencyRow(label.dHz, kRate / 2, shot.height()));
        // The difference is signed, so this checks the order as well as the spacing: each label
        // must stand higher in the picture than the one before it, by more than two text lines.
        if (i > 0) {
            QVERIFY(labels[i - 1].iRow - label.iRow > 2 * line);
        }
        QCOMPARE(qGray(shot.pixel(0, label.iRow)), 255);
        // The tick covers its row, one device-independent pixel high.
        const int tick = int(std::lround(ratio));
        // At ratio 2 the tick is two rows high: iRow and iRow + 1 must be white, and the rows just
        // outside, iRow - 1 and iRow + 2, must not be.
        for (int x = 0; x < int(5 * ratio); ++x) {
            QCOMPARE(qGray(shot.pixel(x, label.iRow)), 255);
            QCOMPARE(qGray(shot.pixel(x, label.iRow + tick - 1)), 255);
            QVERIFY(qGray(shot.pixel(x, label.iRow + tick)) < 200);
            QVERIFY(qGray(shot.pixel(x, label.iRow - 1)) < 200);
        }
        // Starts at 8, clear of the tick's 5 columns, and is centred on the label's row. A label
        // near the top would give a negative start, so that is held at 0.
        const QRect text(int(8 * ratio), std::max(0, label.iRow - line / 2), int(30 * ratio), line);
        QVERIFY(CountLight(shot, text) > 10);
    }
    QVERIFY2(texts.contains("10 kHz"), qPrintable(texts.join(", ")));
}

void SpectrogramViewTest::backToWaveformGivesTheSamePicture() {
    Picture p(QSize(300, 150));
    const Block sine = SineBlock(3000.0, 0.2);
    p.image.ShowBlock(&sine, "Result");
    const QImage waveform = p.image.Picture();
    QCOMPARE(p.image.View(), SignalView::Waveform);

    p.image.SetView(SignalView::Spectrogram);
    QVERIFY(Settle(p.image));
    QVERIFY(p.image.Picture() != waveform);

    p.image.SetView(SignalView::Waveform);
    // The waveform must be back as soon as SetView returns, without waiting for a worker. The
    // comparisons below therefore need no Settle.
    QVERIFY(!p.image.SpectrogramPending());
    QCOMPARE(p.image.Picture(), waveform);
    QCOMPARE(Screen(p.image), waveform);
}

// Without a block there is nothing to compute: switching the view must start no request and leave
// the picture as it was.
void SpectrogramViewTest::noSignalIsTheSameInBothViews() {
    Picture p(QSize(300, 150));
    p.image.ShowNoSignal();
    const QImage waveform = p.image.Picture();
    p.image.SetView(SignalView::Spectrogram);
    QVERIFY(!p.image.SpectrogramPending());
    QCOMPARE(p.image.Picture(), waveform);
}

void SpectrogramViewTest::blockSizeChangesTheSpectrogram() {
    // A short block smears the sine over many rows, a long one keeps it thin.
    const Block sine = SineBlock(8000.0);
    // Only the middle half of the width is measured, columns 75 to 224 of 300, to keep clear of
    // the frequency labels and the title.
    const auto brightRows = [](const QImage& shot) {
        int rows = 0;
        for (int y = 0; y < shot.height(); ++y) {
            rows += RowBrightness(shot, y, shot.width() / 4, shot.width() * 3 / 4) > 128 ? 1 : 0;
        }
        return rows;
    };
    Picture p(QSize(300, 200));
    p.image.ShowBlock(&sine, "Bearer");
    p.image.SetView(SignalView::Spectrogram);
    // This overtakes the request SetView has just started, and Settle waits for the newest one.
    // Steps of 44100 / 16 = 2756 Hz are about 25 of 200 rows on a linear scale, while at 4096 a
    // step of 10.8 Hz is less than one row.
    p.image.SetBlockSize(16);
    QVERIFY(Settle(p.image));
    const QImage wide = Screen(p.image);

    // Request A (64) and at once B (4096): only B's picture is shown.
    QSignalSpy shown(&p.image, &SignalImage::SpectrogramShown);
    p.image.SetBlockSize(64);
    QVERIFY(p.image.SpectrogramPending());
    // Until then the previous spectrogram stays.
    QCOMPARE(Screen(p.image), wide);
    p.image.SetBlockSize(4096);
    QVERIFY(Settle(p.image));
    // The spy was made after the picture had settled, so it counts only what followed. A second
    // signal would mean that the overtaken size 64 had been shown too.
    QCOMPARE(shown.count(), 1);
    const QImage narrow = Screen(p.image);
    QVERIFY2(brightRows(wide) > 3 * brightRows(narrow),
             qPrintable(QString("%1 vs %2").arg(brightRows(wide)).arg(brightRows(narrow))));

    // A picture that never had another block size. Equal pixels show that the requests made before
    // leave no trace in the final image.
    Picture only(QSize(300, 200));
    only.image.SetBlockSize(4096);
    only.image.ShowBlock(&sine, "Bearer");
    only.image.SetView(SignalView::Spectrogram);
    QVERIFY(Settle(only.image));
    QCOMPARE(narrow, Screen(only.image));
}

void SpectrogramViewTest::resizesSettleIntoOneComputation() {
    Picture p(QSize(300, 150));
    const Block sine = SineBlock(2000.0);
    p.image.ShowBlock(&sine, "Bearer");
    p.image.SetView(SignalView::Spectrogram);
    QVERIFY(Settle(p.image));

    QSignalSpy shown(&p.image, &SignalImage::SpectrogramShown);
    // Ten sizes in a row without returning to the event loop, from 310 x 155 to 400 x 200. The
    // last one must equal the size expected below.
    for (int w = 310; w <= 400; w += 10) {
        p.image.resize(w, 150 + (w - 300) / 2);
    }
    // The picture has the new size at once, stretched until it is computed.
    const QSize last(400, 200);
    QCOMPARE(p.image.Picture().size(), last * p.image.devicePixelRatioF());
    QVERIFY(p.image.SpectrogramPending());
    QVERIFY(Settle(p.image));
    // One signal for ten resizes: the sizes in between are never shown as computed spectrograms.
    QCOMPARE(shown.count(), 1);

    Picture fresh(last);
    fresh.image.ShowBlock(&sine, "Bearer");
    fresh.image.SetView(SignalView::Spectrogram);
    QVERIFY(Settle(fresh.image));
    QCOMPARE(p.image.Picture(), fresh.image.Picture());
}

void SpectrogramViewTest::patchedPictureEqualsAFreshOne_data() {
    QTest::addColumn<bool>("log");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("width");
    // Samples changed, of 22050.
    QTest::addColumn<QList<QPoint>>("changed");
    for (const bool log : {false, true}) {
        const char* scale = log ? "log" : "linear";
        QTest::addRow("%s, whole, wide columns", scale)
            << log << 0.0 << 1.0 << 40 << QList<QPoint>{{9000, 9500}};
        QTest::addRow("%s, whole, narrow columns, two changes", scale)
            << log << 0.0 << 1.0 << 300 << QList<QPoint>{{0, 300}, {15000, 15010}};
        // The part is samples 5512 ... 11025.
        QTest::addRow("%s, part, across its start and past its end", scale)
            << log << 0.25 << 0.5 << 200 << QList<QPoint>{{5000, 6000}, {11000, 12000}};
        QTest::addRow("%s, part, wide columns, louder than all", scale)
            << log << 0.25 << 0.5 << 20 << QList<QPoint>{{8000, 8200}};
    }
}

// A picture made from the one before and the samples changed since equals
// the picture made afresh pixel for pixel, its levels value for value; the
// columns that read no changed sample come from the picture before.
void SpectrogramViewTest::patchedPictureEqualsAFreshOne() {
    QFETCH(bool, log);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, width);
    QFETCH(QList<QPoint>, changed);
    const Block before = SineBlock(3000.0, 0.5);
    auto after = std::make_shared<Block>(before);
    std::vector<SampleRange> ranges;
    for (const QPoint& range : changed) {
        for (int i = range.x(); i < range.y(); ++i) {
            after->At(i) = 3.0 * std::sin(0.9 * i);
        }
        ranges.push_back({range.x(), range.y()});
    }
    SpectrogramRequest request{
        std::make_shared<const Block>(before), 256, QSize(width, 80), first, last, log};
    const std::optional<SpectrogramPicture> old = SpectrogramImage(request);
    request.pSound = after;
    const std::optional<SpectrogramPicture> fresh = SpectrogramImage(request);
    request.pBefore = old->pLevels;
    request.vChanged = ranges;
    const std::optional<SpectrogramPicture> patched = SpectrogramImage(request);
    QVERIFY(old && fresh && patched);
    QVERIFY(fresh->image != old->image);
    QCOMPARE(patched->image, fresh->image);
    QCOMPARE(patched->pLevels->vLevels, fresh->pLevels->vLevels);
    QCOMPARE(patched->pLevels->vPeak, fresh->pLevels->vPeak);

    // From a silent picture before, the columns kept are the floor's colour.
    SpectrogramLevels silent = *old->pLevels;
    std::fill(silent.vLevels.begin(), silent.vLevels.end(), -INFINITY);
    std::fill(silent.vPeak.begin(), silent.vPeak.end(), -INFINITY);
    request.pBefore = std::make_shared<const SpectrogramLevels>(silent);
    const QImage kept = SpectrogramImage(request)->image;
    const QRgb floor = 0xFF000000u | ColorMapRgb(0.0);
    int keptColumns = 0;
    for (int x = 0; x < width; ++x) {
        keptColumns += CountColour(kept, QRect(x, 0, 1, 80), floor) == 80 ? 1 : 0;
    }
    QVERIFY2(keptColumns > 0 && keptColumns < width, qPrintable(QString::number(keptColumns)));
}

// SamplesChanged: the picture's copy of the sound takes the samples changed
// in place, and the spectrogram it then shows is a fresh one of the sound,
// whatever the view, the scale, and whether a spectrogram was on its way.
void SpectrogramViewTest::samplesChangedInPlaceGiveTheFreshPicture() {
    Picture p(QSize(300, 150));
    Block sound = SineBlock(2000.0, 0.5);
    p.image.SetBlockSize(256);
    p.image.ShowBlock(&sound, "Result");
    p.image.SetView(SignalView::Spectrogram);
    QVERIFY(Settle(p.image));
    const auto change = [&](std::int32_t from, std::int32_t to, double amplitude) {
        for (std::int32_t i = from; i < to; ++i) {
            sound.At(i) = amplitude * std::sin(0.3 * i);
        }
        p.image.SamplesChanged({{from, to}});
    };
    const auto same = [&](const char* what) {
        QVERIFY2(Settle(p.image), what);
        SignalImage fresh;
        fresh.resize(p.image.size());
        fresh.SetBlockSize(p.image.BlockSize());
        fresh.SetLogFrequency(p.image.LogFrequency());
        fresh.SetView(p.image.View());
        fresh.SetTimeView(p.image.ViewFirst(), p.image.ViewLast());
        fresh.ShowBlock(&sound, "Result");
        QVERIFY2(Settle(fresh), what);
        QVERIFY2(fresh.Picture() == p.image.Picture(), what);
    };
    QImage picture = p.image.Picture();
    change(10000, 10500, 0.8);
    same("whole view");
    QVERIFY(p.image.Picture() != picture);

    p.image.SetTimeView(0.25, 0.5);
    QVERIFY(Settle(p.image));
    change(5000, 6000, 1.5);
    same("across the start of the part shown");
    picture = p.image.Picture();
    change(15000, 16000, 4.0);
    same("outside the part shown");
    QCOMPARE(p.image.Picture(), picture);

    // The second change comes while the first one's picture is computed:
    // that picture is shown, then the one with both.
    QSignalSpy shown(&p.image, &SignalImage::SpectrogramShown);
    change(7000, 7100, 0.2);
    QVERIFY(p.image.SpectrogramPending());
    change(9000, 9100, 0.3);
    same("one change after another");
    QCOMPARE(shown.count(), 2);

    p.image.SetLogFrequency(true);
    QVERIFY(Settle(p.image));
    change(8000, 8050, 2.0);
    same("logarithmic scale");

    // Changes in the waveform view are in the copy when the spectrogram is
    // shown again.
    p.image.SetView(SignalView::Waveform);
    change(6000, 6400, 0.1);
    p.image.SetView(SignalView::Spectrogram);
    same("changed in the waveform view");
}

void SpectrogramViewTest::rendererDropsStaleResults() {
    // The first request is held until the second one has been reported, so
    // its result comes late whatever the machine's speed.
    QSemaphore releaseFirst;
    std::atomic<bool> firstSawCancel{false};
    SpectrogramRenderer renderer(
        [&](const SpectrogramRequest& request,
            const std::atomic<bool>& cancel) -> std::optional<SpectrogramPicture> {
            if (request.iBlockSize == 64) {
                releaseFirst.acquire();
                firstSawCancel = cancel.load();
                return SpectrogramPicture{Filled(Qt::red), nullptr};
            }
            return SpectrogramPicture{Filled(Qt::blue), nullptr};
        });
    std::vector<std::pair<std::uint64_t, QRgb>> reported;
    connect(&renderer, &SpectrogramRenderer::Ready, this,
            [&](std::uint64_t generation, const SpectrogramPicture& picture) {
                reported.emplace_back(generation, picture.image.pixel(0, 0));
            });
    auto sound = std::make_shared<const Block>(SineBlock(1000.0, 0.1));

    const std::uint64_t a = renderer.Request({sound, 64, QSize(8, 8)});
    const std::uint64_t b = renderer.Request({sound, 128, QSize(8, 8)});
    QVERIFY(b > a);
    QVERIFY(renderer.Pending());
    QTRY_VERIFY_WITH_TIMEOUT(!reported.empty(), kWaitMs);
    QVERIFY(!renderer.Pending());
    releaseFirst.release();
    QTRY_COMPARE_WITH_TIMEOUT(renderer.RunningJobs(), std::size_t{0}, kWaitMs);
    QCoreApplication::processEvents();

    QCOMPARE(reported.size(), std::size_t{1});
    QCOMPARE(reported[0].first, b);
    QCOMPARE(reported[0].second, QColor(Qt::blue).rgb());
    QVERIFY(firstSawCancel);

    // After Cancel nothing is reported, not even the newest request.
    renderer.Request({sound, 128, QSize(8, 8)});
    renderer.Cancel();
    QVERIFY(!renderer.Pending());
    QTRY_COMPARE_WITH_TIMEOUT(renderer.RunningJobs(), std::size_t{0}, kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(reported.size(), std::size_t{1});
}

void SpectrogramViewTest::rendererCancelsAndWaitsWhenDestroyed() {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    {
        SpectrogramRenderer renderer(
            [&](const SpectrogramRequest&,
                const std::atomic<bool>& cancel) -> std::optional<SpectrogramPicture> {
                started = true;
                while (!cancel.load()) {
                    QThread::msleep(1);
                }
                finished = true;
                return std::nullopt;
            });
        renderer.Request({std::make_shared<const Block>(SineBlock(1000.0, 0.01)), 64, QSize(8, 8)});
        QTRY_VERIFY_WITH_TIMEOUT(started.load(), kWaitMs);
    }
    QVERIFY(finished.load());

    // The real computation stops at a cancel too: a long sound, cancelled
    // before the first frame, gives nothing.
    const std::atomic<bool> cancelled{true};
    const SpectrogramRequest request{std::make_shared<const Block>(SineBlock(1000.0, 10.0)), 512,
                                     QSize(400, 200)};
    QVERIFY(!SpectrogramImage(request, &cancelled));
    QCOMPARE(SpectrogramImage(request)->image.size(), QSize(400, 200));
}

// The sound lasts 2 s, so the fraction is seconds / 2, held between 0 and 1: 0.5 s gives 0.25,
// while 3 s and -1 s stop at the two ends.
void SpectrogramViewTest::cursorFollowsThePlayedTime_data() {
    QTest::addColumn<bool>("spectrogram");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("fraction"); // of the width, where the line starts
    for (const bool spectrogram : {false, true}) {
        const char* view = spectrogram ? "spectrogram" : "waveform";
        QTest::addRow("%s, start", view) << spectrogram << 0.0 << 0.0;
        QTest::addRow("%s, a quarter", view) << spectrogram << 0.5 << 0.25;
        QTest::addRow("%s, middle", view) << spectrogram << 1.0 << 0.5;
        QTest::addRow("%s, end", view) << spectrogram << 2.0 << 1.0;
        QTest::addRow("%s, past the end", view) << spectrogram << 3.0 << 1.0;
        QTest::addRow("%s, before the start", view) << spectrogram << -1.0 << 0.0;
    }
}

void SpectrogramViewTest::cursorFollowsThePlayedTime() {
    QFETCH(bool, spectrogram);
    QFETCH(double, seconds);
    QFETCH(double, fraction);
    Picture p(QSize(300, 150));
    const Block sound = SineBlock(440.0, 2.0);
    p.image.ShowBlock(&sound, "Result");
    if (spectrogram) {
        p.image.SetView(SignalView::Spectrogram);
        QVERIFY(Settle(p.image));
    }
    const QImage before = p.image.Picture();
    // Showing a block sets no cursor by itself; it appears only once a position is given.
    QVERIFY(!p.image.CursorColumn());

    p.image.SetCursorPosition(seconds);
    const QImage shot = Screen(p.image);
    const int width = p.image.CursorWidth();
    QCOMPARE(width, int(std::lround(shot.devicePixelRatio())));
    // The line must stay wholly visible. At ratio 1 a quarter of 300 columns is column 75, but the
    // end would be 300, outside the picture, so it is moved back to 299.
    const int expected = std::min(int(std::floor(fraction * shot.width())), shot.width() - width);
    QCOMPARE(p.image.CursorColumn(), std::optional<int>(expected));
    // Exactly the line's columns, in every row, in the cursor's colour.
    for (const int y : {0, shot.height() / 3, shot.height() - 1}) {
        for (int x = 0; x < shot.width(); ++x) {
            const bool onLine = x >= expected && x < expected + width;
            // Compared in both directions, so the test also needs a picture that has no pixel of
            // the cursor's colour itself.
            QCOMPARE(shot.pixel(x, y) == SignalImage::kCursorColour, onLine);
        }
    }
    // The cursor is painted over the picture on screen and is not drawn into the stored image, so
    // moving it needs no new computation.
    QCOMPARE(p.image.Picture(), before);
}

void SpectrogramViewTest::cursorHidesWithoutTouchingThePicture() {
    Picture p(QSize(300, 150));
    const Block sound = SineBlock(440.0, 2.0);
    p.image.ShowBlock(&sound, "Result");
    const QImage picture = p.image.Picture();

    // Moving through the sound as the player's time goes on.
    for (const double t : {0.1, 0.4, 0.7, 1.3}) {
        p.image.SetCursorPosition(t);
        const QImage shot = Screen(p.image);
        // The exact count over the whole image shows that each move also removed the line before
        // it. At ratio 1 it is 1 x 150 pixels, and 0.4 s of 2 s puts the line at column 60.
        QCOMPARE(CountColour(shot, shot.rect(), SignalImage::kCursorColour),
                 p.image.CursorWidth() * shot.height());
        QCOMPARE(p.image.CursorColumn(), std::optional<int>(int(t / 2.0 * shot.width())));
    }
    p.image.ClearCursor();
    QVERIFY(!p.image.CursorColumn());
    QCOMPARE(Screen(p.image), picture);
    QCOMPARE(p.image.Picture(), picture);

    // A NaN position hides it; so does showing other content.
    p.image.SetCursorPosition(1.0);
    p.image.SetCursorPosition(std::nan(""));
    QVERIFY(!p.image.CursorColumn());
    p.image.SetCursorPosition(1.0);
    const Block other = SineBlock(880.0, 1.0);
    p.image.ShowBlock(&other, "Result");
    QVERIFY(!p.image.CursorColumn());
    // With no sound there is no duration to place a time in, so the position set next must be
    // ignored.
    p.image.ShowNoSignal();
    p.image.SetCursorPosition(0.5);
    QVERIFY(!p.image.CursorColumn());
    const QImage none = Screen(p.image);
    QCOMPARE(CountColour(none, none.rect(), SignalImage::kCursorColour), 0);
}

void SpectrogramViewTest::windowStartsInWaveformView() {
    WindowFixture f;
    TForm1& w = *f.form;
    QStringList menus;
    for (QAction* a : w.MainMenu1->actions()) {
        menus << a->text();
    }
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&Mix", "Mor&ph", "&View", "&Help"}));
    QStringList items;
    for (QAction* a : w.View1->actions()) {
        items << (a->isSeparator() ? QString("-") : a->text());
    }
    QCOMPARE(items, (QStringList{"&Waveform", "&Spectrogram", "-", "&Time Axis",
                                 "&Bearer Behind Curves", "&Logarithmic Frequencies", "-",
                                 "Zoom &In", "Zoom &Out", "Zoom to &Fit"}));
    QVERIFY(w.TimeAxis1->isChecked() && w.BearerBehind1->isChecked());
    QVERIFY(!w.LogFrequency1->isChecked());
    QVERIFY(w.Waveform1->isCheckable() && w.Spectrogram1->isCheckable());
    QVERIFY(w.Waveform1->isChecked());
    QVERIFY(!w.Spectrogram1->isChecked());
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3}) {
        QCOMPARE(image->View(), SignalView::Waveform);
        QCOMPARE(image->BlockSize(), 512);
    }
}

void SpectrogramViewTest::windowSwitchesAllThreePictures() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.LoadBearer(f.Sine("b.wav", 22050));
    f.LoadModulation(f.Sine("m.wav", 22050));
    QVERIFY(MorphNow(w));
    QVERIFY(w.Result() != nullptr);
    // Kept as a copy, because the picture changes with the view. It is compared again after the
    // spectrogram view and a second morph.
    const QImage bearer = w.Image1->Picture();

    w.Spectrogram1->trigger();
    QVERIFY(!w.Waveform1->isChecked());
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3}) {
        QCOMPARE(image->View(), SignalView::Spectrogram);
        QVERIFY(Settle(*image));
    }
    // The result of a sine bearer: one bright row at the sine's 882 Hz.
    const QImage& spectrum = w.Image3->Picture();
    // 44100 / 50 is 882 Hz, a period of 50 samples. A third of the way down is far above that row
    // and must be dark.
    const int line = FrequencyRow(kRate / 50, kRate / 2, spectrum.height());
    QVERIFY(RowBrightness(spectrum, line, spectrum.width() / 4, spectrum.width() / 2) > 150);
    QVERIFY(RowBrightness(spectrum, spectrum.height() / 3, spectrum.width() / 4,
                          spectrum.width() / 2) < 40);

    // A morph in the spectrogram view shows its result as a spectrogram (a
    // waveform would be silver here).
    QVERIFY(MorphNow(w));
    QCOMPARE(w.Image3->ShownBlock(), w.Result());
    QCOMPARE(w.Image3->View(), SignalView::Spectrogram);
    QVERIFY(Settle(*w.Image3));
    const QImage& again = w.Image3->Picture();
    QVERIFY(RowBrightness(again, again.height() / 3, 0, again.width()) < 40);

    w.Waveform1->trigger();
    QVERIFY(!w.Spectrogram1->isChecked());
    QCOMPARE(w.Image1->Picture(), bearer);
    QCOMPARE(w.Image3->View(), SignalView::Waveform);
}

void SpectrogramViewTest::windowBlockSizeBoxesFeedTheirPictures() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.LoadBearer(f.Sine("b.wav", 22050));
    f.LoadModulation(f.Sine("m.wav", 22050));
    QVERIFY(MorphNow(w));

    // In the waveform view a block size changes no picture.
    const QImage bearerWave = w.Image1->Picture();
    // On a box that is not editable, setCurrentText selects the entry with this text and does
    // nothing if there is none, so the sizes used here must be in the list.
    w.Size1ComboBox->setCurrentText("64");
    QVERIFY(!w.Image1->SpectrogramPending());
    QCOMPARE(w.Image1->Picture(), bearerWave);

    w.Spectrogram1->trigger();
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3}) {
        QVERIFY(Settle(*image));
    }
    // The 64 chosen in the waveform view was remembered and took effect with the switch. Image2
    // still has its 512.
    const QImage bearer64 = w.Image1->Picture();
    const QImage modulation512 = w.Image2->Picture();
    const QImage result64 = w.Image3->Picture();

    // The bearer's box feeds the bearer's and the result's pictures.
    w.Size1ComboBox->setCurrentText("4096");
    QCOMPARE(w.Image1->BlockSize(), 4096);
    QCOMPARE(w.Image3->BlockSize(), 4096);
    QCOMPARE(w.Image2->BlockSize(), 512);
    // Checked before events are processed again, so the new requests cannot have been answered
    // yet. Image2 must not have started one.
    QVERIFY(w.Image1->SpectrogramPending());
    QVERIFY(w.Image3->SpectrogramPending());
    QVERIFY(!w.Image2->SpectrogramPending());
    QVERIFY(Settle(*w.Image1));
    QVERIFY(Settle(*w.Image3));
    QVERIFY(w.Image1->Picture() != bearer64);
    QVERIFY(w.Image3->Picture() != result64);
    // Still the same pixels after the other two were recomputed: the bearer's box does not reach
    // the modulation's picture.
    QCOMPARE(w.Image2->Picture(), modulation512);

    w.Size2ComboBox->setCurrentText("2048");
    QCOMPARE(w.Image2->BlockSize(), 2048);
    QVERIFY(Settle(*w.Image2));
    QVERIFY(w.Image2->Picture() != modulation512);
}

// Supplies the program's main function for this class. The moc file included after it is needed
// because a Q_OBJECT class is defined in a source file here and not in a header.
KELVANE_UI_TEST_MAIN(SpectrogramViewTest)
#include "SpectrogramViewTest.moc"
