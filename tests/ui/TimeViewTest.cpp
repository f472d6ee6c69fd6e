// The shared time view: zoom and scroll move every picture and both curves
// together, a stroke at high zoom edits only the indices it covers, the
// status bar reads the time and value under the pointer, and the bearer is
// drawn behind the curves unless switched off.
#include "block/Block.h"
#include "plot/FrequencyScale.h"
#include "ui/PointerReadout.h"
#include "ui/SpectrogramRenderer.h"
#include "ui/TimeNavigator.h"
#include "ui/TimeRuler.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

namespace {

constexpr QRgb kBackdrop = 0xFFA4A4A4;

QImage Grab(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

struct ViewFixture : WindowFixture {
    TForm1& w = *form;
    ViewFixture() {
        ShowWithPaintBox(409, 149);
        // Two minutes at 8 kHz: the scale reads minutes.
        LoadBearer(Sine("bearer.wav", 120 * 8000, 8000));
        w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    }
};

} // namespace

class TimeViewTest : public QObject {
    Q_OBJECT
private slots:
    void zoomAndScrollMoveEverythingTogether();
    void zoomedStrokeEditsOnlyTheIndicesItCovers();
    void readoutsUnderThePointer();
    void bearerBehindTheCurvesAndTheScaleCanBeSwitchedOff();
    void logarithmicFrequenciesAndTheLegend();
};

void TimeViewTest::zoomAndScrollMoveEverythingTogether() {
    ViewFixture f;
    TForm1& w = f.w;
    QVERIFY(!w.TimeScrollBar->isVisible());
    QVERIFY(!w.ZoomFit1->isEnabled());
    w.Navigator().ZoomIn(0.25);
    w.Navigator().ZoomIn(0.25);
    const TimeSpan span = w.Navigator().Span();
    QCOMPARE(span.Span(), 0.25);
    // The anchor keeps its place: a quarter of the way across.
    QCOMPARE((0.25 - span.first) / span.Span(), 0.25);
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3}) {
        QCOMPARE(image->ViewFirst(), span.first);
        QCOMPARE(image->ViewLast(), span.last);
    }
    QVERIFY(w.TimeScrollBar->isVisible());

    // Ctrl+wheel over the curve zooms around the fraction under the pointer.
    const QPoint at(102, 70);
    const double under = span.first + span.Span() * at.x() / w.MixPaintBox->width();
    QWheelEvent wheel(at, w.MixPaintBox->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.MixPaintBox, &wheel);
    const TimeSpan closer = w.Navigator().Span();
    QCOMPARE(closer.Span(), 0.125);
    QVERIFY(std::fabs(closer.first + closer.Span() * at.x() / w.MixPaintBox->width() - under) <
            1e-12);

    // The scroll bar moves the view, the same for all.
    w.TimeScrollBar->setValue(w.TimeScrollBar->maximum());
    QCOMPARE(w.Navigator().Span().last, 1.0);
    QCOMPARE(w.Image3->ViewLast(), 1.0);
    w.ZoomFit1->trigger();
    QCOMPARE(w.Navigator().Span(), TimeSpan{});
    QVERIFY(!w.TimeScrollBar->isVisible());
    // Never closer than 16 samples across.
    for (int i = 0; i < 40; ++i) {
        w.ZoomIn1->trigger();
    }
    QVERIFY(std::fabs(w.Navigator().Span().Span() * 120 * 8000 - 16.0) < 1e-6);
    QVERIFY(!w.ZoomIn1->isEnabled());
}

void TimeViewTest::zoomedStrokeEditsOnlyTheIndicesItCovers() {
    ViewFixture f;
    TForm1& w = f.w;
    // Two minutes at 8 kHz make 3749 frames at block size 512: the first
    // stroke makes the curve that fine, a point per frame.
    constexpr std::int32_t kFrames = 120 * 8000 / 256 - 1;
    const auto changed = [&w] {
        std::vector<std::int32_t> indices;
        for (std::int32_t i = 0; i < w.Balance().GetSize(); ++i) {
            if (w.Balance().At(i) != 3.0) {
                indices.push_back(i);
            }
        }
        return indices;
    };
    const auto stroke = [&w](int yFrom, int yTo) {
        PaintBox* box = w.MixPaintBox;
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(0, yFrom));
        for (int x = 0; x < box->width(); x += 7) {
            QTest::mouseMove(box, QPoint(x, yFrom + (yTo - yFrom) * x / box->width()));
        }
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() - 1, yTo));
    };
    const TimeSpan view{0.4, 0.41};
    w.Navigator().SetSpan(view);
    stroke(30, 80);
    QCOMPARE(w.Balance().GetSize(), kFrames);
    const std::vector<std::int32_t> drawn = changed();
    QCOMPARE(drawn.front(), static_cast<std::int32_t>(std::ceil(view.first * (kFrames - 1))));
    QCOMPARE(drawn.back(), static_cast<std::int32_t>(std::floor(view.last * (kFrames - 1))));
    QCOMPARE(drawn.size(), static_cast<std::size_t>(drawn.back() - drawn.front() + 1));
    // The values fall from left to right as the pointer went down.
    const Block& balance = w.Balance();
    QVERIFY(balance.At(drawn.front()) > balance.At(drawn[drawn.size() / 2]));
    QVERIFY(balance.At(drawn[drawn.size() / 2]) > balance.At(drawn.back()));

    // Undone: the curve of 1024 points again. At the deepest zoom, 16
    // samples across, less than a frame: the stroke sets the one point of
    // the frame under it.
    w.Undo1->trigger();
    QCOMPARE(w.Balance().GetSize(), 1024);
    w.Navigator().SetSpan(TimeSpan{0.7, 0.7 + 16.0 / (120 * 8000)});
    QVERIFY(!w.ZoomIn1->isEnabled());
    stroke(30, 80);
    const double middle = (w.Navigator().Span().first + w.Navigator().Span().last) / 2.0;
    QCOMPARE(changed(), (std::vector<std::int32_t>{
                            static_cast<std::int32_t>(std::lround(middle * (kFrames - 1)))}));
}

void TimeViewTest::readoutsUnderThePointer() {
    ViewFixture f;
    TForm1& w = f.w;
    // x 204 of the 409-pixel box writes index 1024 * 204 / 410 = 509, at
    // 509 / 1023 of two minutes.
    QCOMPARE(w.Readout().CurveText(w.MixPaintBox, QPoint(204, 60)),
             QString("0:59.707   Balance 3.000"));
    QTest::mouseMove(w.MixPaintBox, QPoint(204, 60));
    QCOMPARE(w.ReadoutPanel->text(), QString("0:59.707   Balance 3.000"));
    // A press reads out the value it wrote, on the curve it made as fine as
    // the bearer's 3749 frames: index 3749 * 204 / 410 = 1865, at 1865 / 3748
    // of two minutes.
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(204, 60));
    QCOMPARE(w.ReadoutPanel->text(),
             QString("0:59.712   Balance %1").arg(w.Balance().At(1865), 0, 'f', 3));
    QVERIFY(w.Balance().At(1865) != 3.0);
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(204, 60));
    w.Undo1->trigger();

    // The waveform: the time at the column's middle, the sine's peak of
    // 12000 is -8.7 dBFS.
    SignalImage* image = w.Image1;
    const int x = image->width() / 2;
    const double seconds = (x + 0.5) / image->width() * 120.0;
    const QString text = w.Readout().PictureText(image, QPoint(x, 20));
    QVERIFY2(text.endsWith("   -8.7 dBFS"), qPrintable(text));
    QVERIFY2(text.startsWith(QString::fromStdString(TimeText(seconds, 3, true))), qPrintable(text));

    // The spectrogram: the row's frequency and the level there; the sine's
    // 160 Hz (a period of 50 samples at 8 kHz) is loud, 3 kHz is not.
    w.Spectrogram1->trigger();
    const int h = image->height();
    const auto rowOf = [h](double hz) { return static_cast<int>((1.0 - hz / 4000.0) * h); };
    const QString tone = w.Readout().PictureText(image, QPoint(x, rowOf(160.0)));
    const QString quiet = w.Readout().PictureText(image, QPoint(x, rowOf(3000.0)));
    QVERIFY2(tone.contains(" Hz   -") && tone.endsWith(" dBFS"), qPrintable(tone));
    const auto level = [](const QString& s) { return s.section(' ', -2, -2).toDouble(); };
    QVERIFY2(level(tone) > -20.0 && level(quiet) < -60.0, qPrintable(tone + " / " + quiet));
}

void TimeViewTest::bearerBehindTheCurvesAndTheScaleCanBeSwitchedOff() {
    ViewFixture f;
    TForm1& w = f.w;
    QVERIFY(Count(Grab(w.MixPaintBox), kBackdrop) > 1000);
    QVERIFY(w.TimeRuler1->isVisible());

    // Switched off, the box is the plain curve, as without a bearer.
    w.BearerBehind1->setChecked(false);
    const QImage plain = Grab(w.MixPaintBox);
    QCOMPARE(Count(plain, kBackdrop), 0);
    WindowFixture bare;
    bare.ShowWithPaintBox(409, 149);
    QCOMPARE(Grab(bare.form->MixPaintBox), plain);

    w.TimeAxis1->setChecked(false);
    QVERIFY(!w.TimeRuler1->isVisible());
}

void TimeViewTest::logarithmicFrequenciesAndTheLegend() {
    // A 200 Hz tone at 16 kHz: near the bottom on the linear scale, a third
    // of the way up on the logarithmic one from 16000 / 512 = 31.25 Hz.
    auto tone = std::make_shared<Block>(16000);
    tone->Delta() = 1.0 / 16000;
    for (std::int32_t i = 0; i < tone->GetSize(); ++i) {
        tone->At(i) = 10000.0 * std::sin(2.0 * M_PI * 200.0 * i / 16000.0);
    }
    const QSize pixels(60, 200);
    const auto loudestRow = [&](bool log) {
        const std::optional<SpectrogramPicture> picture =
            SpectrogramImage({tone, 512, pixels, 0.0, 1.0, log});
        int best = -1;
        int bestLevel = -1;

        for (int y = 0; y < pixels.height(); ++y) {
            const int level = qGray(picture->image.pixel(30, y));
            if (level > bestLevel) {
                bestLevel = level;
                best = y;
            }
        }
        return best;
    };
    const FrequencyScale log = FrequencyScale::For(16000.0, 512, true);
    QVERIFY(std::abs(loudestRow(false) -
                     FrequencyScale::For(16000.0, 512, false).RowOf(200.0, 200)) <= 2);
    QVERIFY2(std::abs(loudestRow(true) - log.RowOf(200.0, 200)) <= 3,
             qPrintable(QString("%1 %2").arg(loudestRow(true)).arg(log.RowOf(200.0, 200))));
    QVERIFY(loudestRow(true) < loudestRow(false) - 40);

    // The spectrogram picture carries the legend's bar at its right edge:
    // the colour map from its top (0 dB) to its bottom (the floor).
    SignalImage picture;
    picture.resize(300, 160);
    picture.SetView(SignalView::Spectrogram);
    picture.ShowBlock(tone.get(), "Bearer");
    const QImage image = picture.Picture();
    const qreal ratio = image.devicePixelRatio();
    const int x = static_cast<int>((300 - 3 - 4) * ratio);
    const QRgb top =
        image.pixel(x, static_cast<int>((QFontMetrics(picture.font()).height() + 9) * ratio));
    const QRgb bottom = image.pixel(x, static_cast<int>((160 - 6) * ratio));
    QVERIFY2(qGray(top) > qGray(bottom) + 100,
             qPrintable(QString("%1 %2").arg(qGray(top)).arg(qGray(bottom))));
}

KELVANE_UI_TEST_MAIN(TimeViewTest)
#include "TimeViewTest.moc"
