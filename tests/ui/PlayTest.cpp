// Playing the result from the window through the real player and the test
// sound server: the playback states, Stop, the natural end, Play morphing
// first, a morph while a sound plays, and closing the window while it plays.
// What the sink plays is recorded from its monitor.
#include "block/ScaledSamples.h"
#include "morph/Morph.h"
#include "player/WavePlayer.h"
#include "ui/PaintBox.h"

#include "PlaybackFixture.h"
#include "UiTestMain.h"
#include "tests/sound/SoundCheck.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QtTest>

#include <functional>

namespace {

// Full scale is 32767; the morphed sines are played at full range.
constexpr int kHeardLevel = 2000;

// Notes every MM_WOM_DONE that reaches a window, and whether a morph ran.
class DoneWatcher : public QObject {
public:
    explicit DoneWatcher(TForm1& w) : m_Window(w) { w.installEventFilter(this); }
    int count = 0;
    int duringMorph = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == MM_WOM_DONE) {
            ++count;
            duringMorph += m_Window.Morphing() ? 1 : 0;
        }
        return false;
    }

private:
    TForm1& m_Window;
};

} // namespace

class PlayTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void playThenStop();
    void naturalEndAtTheBearersRate_data();
    void naturalEndAtTheBearersRate();
    void playMorphsFirstOnlyWhenTheMixChanged();
    void anUpdatedResultPlaysAtItsNewScale();
    void escDuringPlaysMorphPlaysNothing();
    void morphWhilePlayingReplacesTheResultOnly();
    void closingWhilePlayingStopsFirst();
    void silentResultPlaysNothing();
};

void PlayTest::cleanup() {
    // A failed test must not leave its sound to the next one.
    StopWave();
    QTest::qWait(100);
}

void PlayTest::playThenStop() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(MorphSines(f, 3.0, 44100));
    QCOMPARE(PlaybackState(w), QString("Idle"));
    SinkRecorder recorder;
    QString why;
    QVERIFY2(recorder.Start(why), qPrintable(why));

    QTest::mouseClick(w.PlayButton, Qt::LeftButton);
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QVERIFY(WaveIsPlaying());
    QCOMPARE(*w.PlayBuffer(), *BlockToSamples(*w.Result()));
    QTest::qWait(500);
    QCOMPARE(PlaybackState(w), QString("Playing"));

    // Stop: the device stops at once, the buffer waits for the notification.
    w.PlayButtonClick();
    QCOMPARE(PlaybackState(w), QString("Stopping"));
    QVERIFY(!WaveIsPlaying());
    w.PlayButtonClick();
    QCOMPARE(PlaybackState(w), QString("Stopping"));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(PlaybackState(w), QString("Idle"), 1000);
    QVERIFY(clock.elapsed() < 300);
    QVERIFY(w.PlayButton->isEnabled());
    QVERIFY(f.dialogs.asked.isEmpty());
    QTest::qWait(300);
    recorder.Stop();

    // About half a second of the three was heard.
    const HeardSound heard = FindHeardSound(recorder.Samples(), SinkRecorder::kRate, kHeardLevel);
    QVERIFY2(heard.seconds > 0.3 && heard.seconds < 0.9,
             qPrintable(QString::number(heard.seconds)));
}

void PlayTest::naturalEndAtTheBearersRate_data() {
    QTest::addColumn<int>("rate");
    QTest::newRow("44100") << 44100;
    QTest::newRow("22050") << 22050;
}

// Played at any other rate the sound would last longer or shorter and
// have another pitch.
void PlayTest::naturalEndAtTheBearersRate() {
    QFETCH(int, rate);
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(MorphSines(f, 0.6, rate));
    SinkRecorder recorder;
    QString why;
    QVERIFY2(recorder.Start(why), qPrintable(why));

    QElapsedTimer clock;
    clock.start();
    w.PlayButtonClick();
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QTRY_COMPARE_WITH_TIMEOUT(PlaybackState(w), QString("Idle"), 5000);
    const qint64 ms = clock.elapsed();
    QVERIFY2(ms >= 600 && ms < 2000, qPrintable(QString::number(ms)));
    QVERIFY(!WaveIsPlaying());
    QTest::qWait(200);
    recorder.Stop();

    const HeardSound heard = FindHeardSound(recorder.Samples(), SinkRecorder::kRate, kHeardLevel);
    QVERIFY2(std::abs(heard.seconds - 0.6) < 0.03, qPrintable(QString::number(heard.seconds)));
    const double pitch = rate / 50.0;
    QVERIFY2(std::abs(heard.frequency - pitch) < pitch * 0.01,
             qPrintable(QString::number(heard.frequency)));
}

void PlayTest::playMorphsFirstOnlyWhenTheMixChanged() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(MorphSines(f, 1.0, 44100));
    int passes = 0;
    connect(&w, &TForm1::MorphProgress, this, [&] { ++passes; });

    // Another bearer alone does not make Play morph: the old result plays.
    f.LoadBearer(f.Sine("other.wav", 30000));
    f.dialogs.ClearRecords();
    const std::vector<std::int16_t> old = *BlockToSamples(*w.Result());
    w.PlayButtonClick();
    QCOMPARE(passes, 0);
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QCOMPARE(*w.PlayBuffer(), old);
    w.PlayButtonClick();
    QTRY_COMPARE(PlaybackState(w), QString("Idle"));

    // A stroke on the Balance curve does.
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    QTest::mouseClick(w.MixPaintBox, Qt::LeftButton, {}, QPoint(100, 40));
    QVERIFY(w.MixChanged());
    w.PlayButtonClick();
    QVERIFY(WaitForMorph(w));
    QVERIFY(passes > 0);
    QVERIFY(!w.MixChanged());
    QCOMPARE(w.Result()->GetSize(), 30000);
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QCOMPARE(*w.PlayBuffer(), *BlockToSamples(*w.Result()));
    w.PlayButtonClick();
    QTRY_COMPARE(PlaybackState(w), QString("Idle"));
    QVERIFY(f.dialogs.asked.isEmpty());
}

// Auto Morph updates the result in place; Play takes its scale from the
// extremes kept beside it, which follow the update.
void PlayTest::anUpdatedResultPlaysAtItsNewScale() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A modulation far quieter than the bearer: Balance moves the level.
    f.LoadBearer(f.Sine("bearer.wav", 44100));
    WriteSineWave(f.Path("modulation.wav"), 8000, 44100, 73.0, 1000.0);
    f.LoadModulation(f.Path("modulation.wav"));
    QVERIFY(MorphNow(w));
    const Block* result = w.Result();
    const double before = ResultPeak({result});
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    w.AutoMorph1->setChecked(true);
    QTRY_VERIFY(!w.AutoMorphing());
    // The Balance at its bottom, the bearer's level, over the middle of the
    // sound: louder than anything before.
    PaintBox* box = w.MixPaintBox;
    const int bottom = box->height();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(box->width() / 3, bottom));
    QTest::mouseMove(box, QPoint(box->width() / 2, bottom));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() / 2, bottom));
    QTRY_VERIFY(!w.AutoMorphing() && !w.MixChanged());
    QCOMPARE(w.Result(), result);
    QVERIFY(ResultPeak({result}) > before);
    w.PlayButtonClick();
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QCOMPARE(*w.PlayBuffer(), *BlockToSamples(*w.Result()));
    w.PlayButtonClick();
    QTRY_COMPARE(PlaybackState(w), QString("Idle"));
}

void PlayTest::escDuringPlaysMorphPlaysNothing() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(MorphSines(f, 0.5, 44100));
    // Some 330000 passes: Esc comes long before the end.
    f.LoadBearer(f.Sine("long.wav", 44100 * 60));
    w.Size1ComboBox->setCurrentText("16");
    w.Size2ComboBox->setCurrentText("16");
    w.MixPageControl->setCurrentWidget(w.MixTabSheet);
    QTest::mouseClick(w.MixPaintBox, Qt::LeftButton, {}, QPoint(100, 40));
    f.dialogs.ClearRecords();

    bool pressed = false;
    QTimer::singleShot(0, this, [&] {
        pressed = w.Morphing();
        QTest::keyClick(w.MixPaintBox, Qt::Key_Escape);
    });
    w.PlayButtonClick();
    QVERIFY(WaitForMorph(w));
    QVERIFY(pressed);
    QCOMPARE(w.Result(), nullptr);
    QCOMPARE(PlaybackState(w), QString("Idle"));
    QVERIFY(!WaveIsPlaying());
    QVERIFY(!w.PlayButton->isEnabled());
    QVERIFY(!w.SaveButton->isEnabled());
    QVERIFY(w.MixChanged());
    QVERIFY(f.dialogs.asked.isEmpty());
}

// Morphs through the top-level item run back to back while a one-second
// result plays; the only event loop that runs is the morphs' own, so the
// end of the sound is handled inside one of them.
void PlayTest::morphWhilePlayingReplacesTheResultOnly() {
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(MorphSines(f, 1.0, 44100));
    f.LoadBearer(f.Sine("long.wav", 44100 * 20));
    w.Size1ComboBox->setCurrentText("16");
    w.Size2ComboBox->setCurrentText("16");
    DoneWatcher done(w);
    SinkRecorder recorder;
    QString why;
    QVERIFY2(recorder.Start(why), qPrintable(why));

    w.PlayButtonClick();
    QCOMPARE(PlaybackState(w), QString("Playing"));
    const std::vector<std::int16_t> played = *w.PlayBuffer();
    const std::int16_t* where = w.PlayBuffer()->data();
    QElapsedTimer clock;
    clock.start();
    int morphs = 0;
    while (w.PlayBuffer() != nullptr && clock.elapsed() < 10000) {
        w.Morph2->trigger();
        QVERIFY(WaitForMorph(w));
        ++morphs;
        QCOMPARE(w.Result()->GetSize(), 44100 * 20);
        if (w.PlayBuffer() != nullptr) {
            QCOMPARE(PlaybackState(w), QString("Playing"));
            QCOMPARE(w.PlayBuffer()->data(), where);
            QCOMPARE(*w.PlayBuffer(), played);
        }
    }
    QCOMPARE(PlaybackState(w), QString("Idle"));
    QVERIFY(!WaveIsPlaying());
    QCOMPARE(done.count, 1);
    QCOMPARE(done.duringMorph, 1);
    QVERIFY(morphs >= 2);
    QVERIFY(w.PlayButton->isEnabled());
    QTest::qWait(200);
    recorder.Stop();

    const HeardSound heard = FindHeardSound(recorder.Samples(), SinkRecorder::kRate, kHeardLevel);
    QVERIFY2(std::abs(heard.seconds - 1.0) < 0.03, qPrintable(QString::number(heard.seconds)));
    QVERIFY2(std::abs(heard.frequency - 882.0) < 9.0, qPrintable(QString::number(heard.frequency)));
}

// The sound stops before its buffer goes (ASan sees a late read), and a
// notification of the closed playback does not end the next one.
void PlayTest::closingWhilePlayingStopsFirst() {
    WindowFixture f;
    TForm1& w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(MorphSines(f, 3.0, 44100));

    w.PlayButtonClick();
    QTest::qWait(300);
    // The result is not saved: the question says so.
    f.dialogs.unsavedAnswers = {Dialogs::UnsavedAnswer::Cancel, Dialogs::UnsavedAnswer::Discard};
    QVERIFY(!w.close());
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QVERIFY(w.close());
    QVERIFY(!WaveIsPlaying());
    QCOMPARE(PlaybackState(w), QString("Idle"));

    w.show();
    w.PlayButtonClick();
    QTest::qWait(300);
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QVERIFY(WaveIsPlaying());

    f.form.reset();
    QVERIFY(!WaveIsPlaying());
    QTest::qWait(300);
    QVERIFY(!WaveIsPlaying());
}

void PlayTest::silentResultPlaysNothing() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("tiny.wav", 100));
    f.LoadModulation(f.Sine("modulation.wav", 8000));
    w.Size1ComboBox->setCurrentText("4096");
    QVERIFY(MorphNow(w));
    QVERIFY(w.Result() != nullptr);
    QVERIFY(w.PlayButton->isEnabled());
    f.dialogs.ClearRecords();
    w.PlayButtonClick();
    QCOMPARE(PlaybackState(w), QString("Idle"));
    QVERIFY(!WaveIsPlaying());
    QVERIFY(f.dialogs.asked.isEmpty());
}

KELVANE_UI_TEST_MAIN(PlayTest)
#include "PlayTest.moc"
