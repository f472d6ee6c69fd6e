// Play with no sound server to talk to (PULSE_SERVER names a socket that
// does not exist, set by ctest): the window shows nothing, releases the
// samples and stays Idle; the reason is one line on stderr. A program of its
// own, so no earlier test has made Qt cache a device.
#include "player/WavePlayer.h"

#include "PlaybackFixture.h"
#include "UiTestMain.h"
#include "tests/sound/SoundCheck.h"

#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class PlayNoServerTest : public QObject {
    Q_OBJECT
private slots:
    void playShowsNothingAndStaysIdle();
};

void PlayNoServerTest::playShowsNothingAndStaysIdle() {
    QVERIFY(QByteArray(std::getenv("PULSE_SERVER")).contains("nonexistent"));
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(MorphSines(f, 0.5, 44100));
    f.dialogs.ClearRecords();
    // A second Play fails the same way: nothing was left half open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        StderrCapture err;
        w.PlayButtonClick();
        const std::string text = err.Text();
        QCOMPARE(PlaybackState(w), QString("Idle"));
        QVERIFY(!WaveIsPlaying());
        QVERIFY2(text.rfind("kelvane: cannot play: ", 0) == 0, text.c_str());
        QVERIFY2(text.find('\n') == text.size() - 1, text.c_str());
        // The window says why in its status bar.
        QVERIFY2(w.StatusText(2).startsWith("Can not play: no sound server"),
                 qPrintable(w.StatusText(2)));
        QTest::qWait(200);
        QCOMPARE(PlaybackState(w), QString("Idle"));
    }
    QVERIFY(f.dialogs.asked.isEmpty());
    QVERIFY(w.PlayButton->isEnabled());
    QVERIFY(w.Result() != nullptr);
}

KELVANE_UI_TEST_MAIN(PlayNoServerTest)
#include "PlayNoServerTest.moc"
