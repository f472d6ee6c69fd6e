// What the window tells while the user works: the morph's progress bar,
// "Result (out of date)" once the inputs or curves differ from those of
// the result, a result of another bearer's length faded and read on its
// own time, and a tooltip on every control.
#include "plot/TimeAxis.h"
#include "ui/PointerReadout.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

class FeedbackTest : public QObject {
    Q_OBJECT
private slots:
    void progressBarDuringTheMorph();
    void resultOutOfDateAfterAnyChange();
    void resultOfAnotherLengthIsNotReadOnTheTimeScale();
    void everyControlHasATooltip();
};

void FeedbackTest::progressBarDuringTheMorph() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("bearer.wav", 44100));
    f.LoadModulation(f.Sine("modulation.wav", 44100));
    w.Size1ComboBox->setCurrentText("64");
    // isVisibleTo asks whether the bar would show if the window did, so the test needs no window
    // on the screen.
    QVERIFY(!w.MorphProgressBar->isVisibleTo(&w));
    bool seen = false;
    int maximum = 0;
    // The bar is hidden again by the time MorphNow returns, so its visibility has to be noted from
    // inside the run. One sighting is enough, and the frame count kept is the one last reported.
    connect(&w, &TForm1::MorphProgress, &w, [&](int, int frames) {
        seen = seen || w.MorphProgressBar->isVisibleTo(&w);
        maximum = frames;
    });
    QVERIFY(MorphNow(w));
    QVERIFY(seen);
    QCOMPARE(w.MorphProgressBar->maximum(), maximum);
    QVERIFY(!w.MorphProgressBar->isVisibleTo(&w));
}

void FeedbackTest::resultOutOfDateAfterAnyChange() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.ShowWithPaintBox(409, 149);
    f.LoadBearer(f.Sine("bearer.wav", 8000));
    f.LoadModulation(f.Sine("modulation.wav", 8000));
    const auto morphed = [&] {
        QVERIFY(MorphNow(w));
        QCOMPARE(w.Image3->Title(), QString("Result"));
        QVERIFY(!w.ResultOutOfDate());
    };
    const auto outOfDate = [&] {
        QVERIFY(w.ResultOutOfDate());
        QCOMPARE(w.Image3->Title(), QString("Result (out of date)"));
    };
    morphed();
    QTest::mouseClick(w.MixPaintBox, Qt::LeftButton, {}, QPoint(100, 40));
    outOfDate();
    morphed();
    w.Size2ComboBox->setCurrentText("1024");
    outOfDate();
    morphed();
    // Another sound of the same length.
    QVERIFY(WriteSineWave(f.Path("other.wav"), 8000, 44100, 30.0));
    f.LoadBearer(f.Path("other.wav"));
    outOfDate();
    morphed();
    // A failed load changes nothing.
    f.LoadBearer(f.Path("missing.wav"));
    QVERIFY(!w.ResultOutOfDate());
    QCOMPARE(w.Image3->Title(), QString("Result"));
}

void FeedbackTest::resultOfAnotherLengthIsNotReadOnTheTimeScale() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.ShowWithPaintBox(409, 149);
    f.LoadBearer(f.Sine("long.wav", 88200));
    f.LoadModulation(f.Sine("modulation.wav", 22050));
    QVERIFY(MorphNow(w));
    SignalImage* result = w.Image3;
    const int x = result->width() / 2;
    const auto time = [](double seconds) {
        return QString::fromStdString(TimeText(seconds, 3, false));
    };
    const double middle = (x + 0.5) / result->width();
    QVERIFY(!result->Faded());
    QVERIFY(w.Readout().PictureText(result, QPoint(x, 20)).startsWith(time(middle * 2.0) + "   "));
    // The modulation is read on the bearer's scale, its own time beside it.
    QVERIFY(w.Readout()
                .PictureText(w.Image2, QPoint(x, 20))
                .startsWith(time(middle * 2.0) + " (modulation " + time(middle * 0.5) + ")   "));

    // A bearer of half the length: the old result is faded, titled with
    // its length, and read on the scale with its own time beside it.
    f.LoadBearer(f.Sine("short.wav", 44100));
    QVERIFY(result->Faded());
    QCOMPARE(result->Title(), QString("Result (out of date: from a bearer of 2.000 s)"));
    const QString text = w.Readout().PictureText(result, QPoint(x, 20));
    QVERIFY2(text.startsWith(time(middle) + " (result " + time(middle * 2.0) + ")   "),
             qPrintable(text));
    // Faded: nothing of the waveform is dark under the title strip.
    const QImage picture = result->Picture();
    int dark = 0;
    for (int y = picture.height() / 4; y < picture.height(); ++y) {
        for (int px = 0; px < picture.width(); ++px) {
            dark += qGray(picture.pixel(px, y)) < 100 ? 1 : 0;
        }
    }
    QCOMPARE(dark, 0);

    QVERIFY(MorphNow(w));
    QVERIFY(!result->Faded());
    QCOMPARE(result->Title(), QString("Result"));
}

void FeedbackTest::everyControlHasATooltip() {
    WindowFixture f;
    QStringList bare;
    for (QWidget* widget : f.form->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QScrollBar*>(widget) || qobject_cast<QProgressBar*>(widget) ||
            qobject_cast<SignalImage*>(widget) || qobject_cast<PaintBox*>(widget);
        // The tab bars' scroll buttons and the menu bar's extension are Qt's.
        const bool qts = qobject_cast<QTabBar*>(widget->parentWidget()) ||
                         qobject_cast<QMenuBar*>(widget->parentWidget());
        // Names are collected rather than checked one by one, so a failing run lists every bare
        // control at once.
        if (control && !qts && widget->toolTip().isEmpty()) {
            bare << widget->objectName();
        }
    }
    // Tab tooltips belong to a tab's index, not to a widget, so the search above cannot see them.
    for (QTabWidget* pages : {f.form->InputPageControl, f.form->MixPageControl}) {
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->tabToolTip(i).isEmpty()) {
                bare << pages->tabText(i);
            }
        }
    }
    QVERIFY2(bare.isEmpty(), qPrintable(bare.join(", ")));
}

KELVANE_UI_TEST_MAIN(FeedbackTest)
#include "FeedbackTest.moc"
