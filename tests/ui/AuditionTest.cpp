// Listening to the inputs and the result through the one player on the test
// sound server: File > Play Bearer and Play Modulation at the input's own
// level, one sound at a time, Space on each page, and the playback cursor.
// What the sink plays is recorded from its monitor.
#include "audio/SoundSamples.h"
#include "morph/Morph.h"
#include "player/WavePlayer.h"

#include "PlaybackFixture.h"
#include "UiTestMain.h"
#include "tests/sound/SoundCheck.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

using Sound = TForm1::Sound;

// Counts the MM_WOM_DONE events that reach a window.
class DoneCounter : public QObject {
public:
    explicit DoneCounter(TForm1& w) { w.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == MM_WOM_DONE ? 1 : 0;
        return false;
    }
};

// The samples the window is to hand the player for a sound.
std::vector<std::int16_t> Expected(const TForm1& w, Sound sound) {
    switch (sound) {
    case Sound::Bearer:
        return SoundSamples(*w.Bearer());
    case Sound::Modulation:
        return SoundSamples(*w.Modulation());
    case Sound::Result:
        return *BlockToSamples(*w.Result());
    }
    return {};
}

bool Plays(const TForm1& w, Sound sound) {
    return w.PlayingSound() == sound && w.PlayBuffer() != nullptr && WaveIsPlaying() &&
           *w.PlayBuffer() == Expected(w, sound);
}

int Peak(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (const std::int16_t s : samples) {
        peak = std::max(peak, std::abs(int(s)));
    }
    return peak;
}

void ShowActive(TForm1& w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

class AuditionTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void playItemsFollowTheSounds();
    void inputsPlayAtTheirOwnLevels();
    void anotherSoundStopsTheFirst();
    void spaceTogglesThePagesSound_data();
    void spaceTogglesThePagesSound();
    void cursorFollowsThePlayedTime();
    void cursorGoesAtTheEnd();
};

void AuditionTest::cleanup() {
    // A failed test must not leave its sound to the next one.
    StopWave();
    QTest::qWait(100);
}

void AuditionTest::playItemsFollowTheSounds() {
    WindowFixture f;
    TForm1& w = *f.form;
    QList<QAction*> items = w.File1->actions();
    QCOMPARE(items.mid(0, 4),
             (QList<QAction*>{w.LoadBearer1, w.LoadModulation1, w.PlayBearer1, w.PlayModulation1}));
    QCOMPARE(w.PlayBearer1->text(), QString("Play &Bearer"));
    QCOMPARE(w.PlayModulation1->text(), QString("Play &Modulation"));
    QVERIFY(!w.PlayBearer1->isEnabled());
    QVERIFY(!w.PlayModulation1->isEnabled());

    f.LoadBearer(f.Sine("bearer.wav", 4410));
    QVERIFY(w.PlayBearer1->isEnabled());
    QVERIFY(!w.PlayModulation1->isEnabled());
    f.LoadModulation(f.Sine("modulation.wav", 4410));
    QVERIFY(w.PlayModulation1->isEnabled());
    f.LoadBearer(f.Path("missing.wav"));
    QVERIFY(!w.PlayBearer1->isEnabled());
    QVERIFY(w.PlayModulation1->isEnabled());
}

// At any other level an input would not sound as it was recorded (the
// result's full-range scaling would raise both to the same peak), at any
// other rate it would have another length and pitch. The levels are
// compared with each other, as the test sink's own gain is not 1.
void AuditionTest::inputsPlayAtTheirOwnLevels() {
    WindowFixture f;
    TForm1& w = *f.form;
    struct Input {
        Sound sound;
        QAction* item;
        int rate;
        double period;
        double amplitude;
        int peak = 0;
    };
    Input inputs[] = {{Sound::Bearer, w.PlayBearer1, 44100, 50.0, 12000.0},
                      {Sound::Modulation, w.PlayModulation1, 22050, 40.0, 5000.0}};
    for (Input& input : inputs) {
        const QString path = f.Path(QString("input%1.wav").arg(input.rate));
        QVERIFY(WriteSineWave(path, std::lround(0.8 * input.rate), input.rate, input.period,
                              input.amplitude));
        if (input.sound == Sound::Bearer) {
            f.LoadBearer(path);
        } else {
            f.LoadModulation(path);
        }
    }
    for (Input& input : inputs) {
        SinkRecorder recorder;
        QString why;
        QVERIFY2(recorder.Start(why), qPrintable(why));
        input.item->trigger();
        QCOMPARE(PlaybackState(w), QString("Playing"));
        QVERIFY(Plays(w, input.sound));
        QVERIFY(w.PlayButton->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(PlaybackState(w), QString("Idle"), 5000);
        QVERIFY(!w.PlayButton->isEnabled());
        QTest::qWait(200);
        recorder.Stop();

        const HeardSound heard = FindHeardSound(recorder.Samples(), SinkRecorder::kRate, 1000);
        QVERIFY2(std::abs(heard.seconds - 0.8) < 0.03, qPrintable(QString::number(heard.seconds)));
        const double pitch = input.rate / input.period;
        QVERIFY2(std::abs(heard.frequency - pitch) < pitch * 0.01,
                 qPrintable(QString::number(heard.frequency)));
        input.peak = Peak(recorder.Samples());
    }
    const double ratio = double(inputs[0].peak) / inputs[1].peak;
    QVERIFY2(std::abs(ratio - 12000.0 / 5000.0) < 0.1, qPrintable(QString::number(ratio)));
    QCOMPARE(f.dialogs.messages, QStringList());
    QCOMPARE(f.dialogs.unanswered, QStringList());
}

// The first sound stops, its buffer goes when its one MM_WOM_DONE arrives,
// and only then does the next start; no notice of the first ends the next.
void AuditionTest::anotherSoundStopsTheFirst() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("bearer.wav", 3 * 44100));
    f.LoadModulation(f.Sine("modulation.wav", 3 * 44100));
    DoneCounter done(w);

    w.PlayBearer1->trigger();
    QVERIFY(Plays(w, Sound::Bearer));
    const std::int16_t* bearerBuffer = w.PlayBuffer()->data();
    QTest::qWait(300);

    w.PlayModulation1->trigger();
    QCOMPARE(w.PlayingSound(), Sound::Modulation);
    QVERIFY(!WaveIsPlaying());
    QCOMPARE(w.PlayBuffer()->data(), bearerBuffer);
    QCOMPARE(done.count, 0);
    QTRY_VERIFY(Plays(w, Sound::Modulation));
    QCOMPARE(done.count, 1);
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QTest::qWait(400);
    QVERIFY(Plays(w, Sound::Modulation));
    QCOMPARE(done.count, 1);

    // Asked for twice before the first has stopped: the later one plays.
    w.PlayBearer1->trigger();
    w.PlayModulation1->trigger();
    QTRY_COMPARE(done.count, 2);
    QVERIFY(Plays(w, Sound::Modulation));

    // Stop, also of a sound that waits, ends everything.
    w.PlayBearer1->trigger();
    w.PlayButtonClick();
    QCOMPARE(w.PlayingSound(), std::nullopt);
    QTRY_COMPARE(PlaybackState(w), QString("Idle"));
    QTest::qWait(200);
    QCOMPARE(done.count, 3);
    QVERIFY(!WaveIsPlaying());
    QCOMPARE(w.PlayBuffer(), nullptr);
}

void AuditionTest::spaceTogglesThePagesSound_data() {
    QTest::addColumn<Sound>("sound");
    QTest::newRow("Bearer page") << Sound::Bearer;
    QTest::newRow("Modulation page") << Sound::Modulation;
    QTest::newRow("Result page") << Sound::Result;
}

// Space plays the page's sound in place of the one that plays, and stops it.
void AuditionTest::spaceTogglesThePagesSound() {
    QFETCH(Sound, sound);
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(MorphSines(f, 2.0, 44100));
    ShowActive(w);
    SignalImage* image = sound == Sound::Bearer       ? w.Image1
                         : sound == Sound::Modulation ? w.Image2
                                                      : w.Image3;
    if (sound == Sound::Result) {
        w.MixPageControl->setCurrentWidget(w.ResultTabSheet);
    } else {
        w.InputPageControl->setCurrentWidget(sound == Sound::Bearer ? w.BearerTabSheet
                                                                    : w.TuneTabSheet);
    }
    QTest::mouseClick(image, Qt::LeftButton);
    QVERIFY(image->hasFocus());

    const Sound other = sound == Sound::Result ? Sound::Bearer : Sound::Result;
    if (other == Sound::Result) {
        w.PlayButton->click();
    } else {
        w.PlayBearer1->trigger();
    }
    QVERIFY(Plays(w, other));

    QTest::keyClick(image, Qt::Key_Space);
    QTRY_VERIFY(Plays(w, sound));
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QTest::keyClick(image, Qt::Key_Space);
    QCOMPARE(w.PlayingSound(), std::nullopt);
    QTRY_COMPARE(PlaybackState(w), QString("Idle"));
    QTest::keyClick(image, Qt::Key_Space);
    QVERIFY(Plays(w, sound));
    QTest::keyClick(image, Qt::Key_Space);
    QTRY_COMPARE(PlaybackState(w), QString("Idle"));
    QVERIFY(f.dialogs.asked.isEmpty());
}

// The cursor is where the player's heard position says, within the ticks of
// its timer and of the player's position, moves only forwards, stays on the
// playing sound's picture, and goes on Stop and when a new result replaces
// the picture while the old one plays on.
void AuditionTest::cursorFollowsThePlayedTime() {
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(MorphSines(f, 3.0, 44100));
    ShowActive(w);
    w.MixPageControl->setCurrentWidget(w.ResultTabSheet);
    QCOMPARE(w.Image3->CursorColumn(), std::nullopt);

    w.PlayButtonClick();
    QVERIFY(Plays(w, Sound::Result));
    const int width = w.Image3->Picture().width();
    const double duration = 3.0;
    // Some 100 ms: a 33 ms timer, the player's 10 ms updates and a busy machine.
    const int tolerance = static_cast<int>(std::ceil(0.1 / duration * width));
    std::optional<int> previous;
    int seen = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) {
        QTest::qWait(15);
        const std::optional<int> column = w.Image3->CursorColumn();
        const qint64 heard = PlayedUSecs();
        QVERIFY(heard >= 0);
        if (!column) {
            continue;
        }
        ++seen;
        const int expected = static_cast<int>(heard / 1e6 / duration * width);
        QVERIFY2(std::abs(*column - expected) <= tolerance,
                 qPrintable(QString("column %1, heard %2 us").arg(*column).arg(heard)));
        QVERIFY(!previous || *column >= *previous);
        previous = column;
    }
    QVERIFY(seen > 50);
    QVERIFY(*previous > width / 3);
    QCOMPARE(w.Image1->CursorColumn(), std::nullopt);
    QCOMPARE(w.Image2->CursorColumn(), std::nullopt);

    w.PlayButtonClick();
    QCOMPARE(w.Image3->CursorColumn(), std::nullopt);
    QTRY_COMPARE(PlaybackState(w), QString("Idle"));

    w.PlayButtonClick();
    QTRY_VERIFY(w.Image3->CursorColumn().has_value());
    w.Morph2->trigger();
    QVERIFY(WaitForMorph(w));
    QVERIFY(WaveIsPlaying());
    QCOMPARE(w.Image3->CursorColumn(), std::nullopt);
    QTest::qWait(200);
    QCOMPARE(w.Image3->CursorColumn(), std::nullopt);
    QVERIFY(WaveIsPlaying());
}

void AuditionTest::cursorGoesAtTheEnd() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("bearer.wav", 22050));
    ShowActive(w);
    w.PlayBearer1->trigger();
    QTRY_VERIFY(w.Image1->CursorColumn().has_value());
    QTRY_COMPARE_WITH_TIMEOUT(PlaybackState(w), QString("Idle"), 5000);
    QCOMPARE(w.Image1->CursorColumn(), std::nullopt);
    QTest::qWait(100);
    QCOMPARE(w.Image1->CursorColumn(), std::nullopt);
}

KELVANE_UI_TEST_MAIN(AuditionTest)
#include "AuditionTest.moc"
