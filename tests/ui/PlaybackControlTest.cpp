// Play from where the user clicked, the time beside Play, and Loop over the
// part shown, on the test sound server.
#include "morph/Morph.h"
#include "plot/TimeAxis.h"
#include "ui/TimeNavigator.h"

#include "PlaybackFixture.h"
#include "UiTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

class PlaybackControlTest : public QObject {
    Q_OBJECT
private slots:
    void playStartsWhereThePictureWasClicked();
    void loopRepeatsThePartShown();
};

void PlaybackControlTest::playStartsWhereThePictureWasClicked() {
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(MorphSines(f, 2.0, 22050));
    ShowActive(w);
    w.MixPageControl->setCurrentWidget(w.ResultTabSheet);
    const int width = w.Image3->width();
    QTest::mouseClick(w.Image3, Qt::LeftButton, {}, QPoint(width / 2, 20));
    QCOMPARE(w.PlayPosition(), w.Image3->FractionAt(width / 2));
    // The time of the click, beside Play.
    QCOMPARE(w.PlayTimeLabel->text(),
             QString::fromStdString(TimeText(w.PlayPosition() * 2.0, 1, false)));

    const std::vector<std::int16_t> whole = *BlockToSamples(*w.Result());
    const auto first = static_cast<std::size_t>(std::floor(w.PlayPosition() * whole.size()));
    w.PlayButtonClick();
    QVERIFY(w.PlayBuffer() != nullptr);
    QCOMPARE(*w.PlayBuffer(), std::vector<std::int16_t>(whole.begin() + first, whole.end()));
    // The counter runs on from the click.
    QTRY_VERIFY_WITH_TIMEOUT(
        w.PlayTimeLabel->text().split(' ').first().toDouble() > w.PlayPosition() * 2.0 + 0.1, 5000);
    w.PlayButtonClick();
    QTRY_COMPARE_WITH_TIMEOUT(PlaybackState(w), QString("Idle"), 5000);
}

void PlaybackControlTest::loopRepeatsThePartShown() {
    WindowFixture f;
    TForm1& w = *f.form;
    QVERIFY(MorphSines(f, 1.0, 22050));
    ShowActive(w);
    DoneCounter done(w);
    w.Navigator().SetSpan(TimeSpan{0.25, 0.5});
    w.LoopCheckBox->setChecked(true);
    const std::vector<std::int16_t> whole = *BlockToSamples(*w.Result());
    const std::vector<std::int16_t> part(
        whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 4),
        whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    w.PlayButtonClick();
    QVERIFY(w.PlayBuffer() != nullptr);
    QCOMPARE(*w.PlayBuffer(), part);
    // A quarter of a second, played three times over and still playing.
    QTRY_VERIFY_WITH_TIMEOUT(done.count >= 2, 10000);
    QCOMPARE(PlaybackState(w), QString("Playing"));
    QCOMPARE(*w.PlayBuffer(), part);
    // Unchecked, the part ends and nothing follows.
    w.LoopCheckBox->setChecked(false);
    QTRY_COMPARE_WITH_TIMEOUT(PlaybackState(w), QString("Idle"), 5000);
    const int count = done.count;
    QTest::qWait(400);
    QCOMPARE(done.count, count);
    QCOMPARE(PlaybackState(w), QString("Idle"));
}

KELVANE_UI_TEST_MAIN(PlaybackControlTest)
#include "PlaybackControlTest.moc"
