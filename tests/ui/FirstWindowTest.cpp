// What a new user sees first, at any screen scale (the test runs at the
// scale factors 1 and 2): a first window that fits the screen, waveforms
// drawn at the screen's own resolution, and help without a browser.
#include "block/Block.h"
#include "ui/HelpWindow.h"
#include "ui/SignalImage.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QtTest>

class FirstWindowTest : public QObject {
    Q_OBJECT
private slots:
    void firstWindowFitsTheScreen();
    void geometryIsRememberedAcrossRuns();
    void waveformsUseEveryDevicePixel();
    void helpWithoutABrowserOpensItsOwnWindow();
};

void FirstWindowTest::firstWindowFitsTheScreen() {
    WindowFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QRect available = f.form->screen()->availableGeometry();
    QVERIFY2(available.contains(f.form->geometry()), qPrintable(QString("%1x%2 at %3,%4 on %5x%6")
                                                                    .arg(f.form->width())
                                                                    .arg(f.form->height())
                                                                    .arg(f.form->x())
                                                                    .arg(f.form->y())
                                                                    .arg(available.width())
                                                                    .arg(available.height())));
    // The pictures and the curve boxes keep room to be seen.
    QVERIFY(f.form->Image1->height() >= 40);
    QVERIFY(f.form->MixPaintBox->height() > 2 * (f.form->fontMetrics().height() + 4));
}

void FirstWindowTest::geometryIsRememberedAcrossRuns() {
    QRect left;
    {
        WindowFixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        const QRect available = f.form->screen()->availableGeometry();
        f.form->setGeometry(QRect(available.topLeft() + QPoint(4, 6),
                                  f.form->minimumSizeHint()
                                      .expandedTo(QSize(300, 250))
                                      .boundedTo(available.size() - QSize(8, 12))));
        left = f.form->geometry();
        f.dialogs.yesNoAnswers.push_back(true);
        QVERIFY(f.form->close());
    }
    WindowFixture again;
    // The size and place come back; the platform may move the window down
    // by the frame it assumes above it.
    QCOMPARE(again.form->size(), left.size());
    QCOMPARE(again.form->x(), left.x());
    QVERIFY(std::abs(again.form->y() - left.y()) <= 20);
}

void FirstWindowTest::waveformsUseEveryDevicePixel() {
    // The level changes from one device column to the next: 200 logical
    // columns of 40000 elements, 100 elements a column at ratio 2.
    const int W = 200;
    SignalImage picture;
    picture.resize(W, 120);
    const auto period = static_cast<std::int32_t>(200 / picture.devicePixelRatioF());
    Block block(40000);
    for (std::int32_t i = 0; i < block.GetSize(); ++i) {
        const double level = (i / period) % 2 ? 1000.0 : 300.0;
        block.At(i) = i % 2 ? level : -level;
    }
    picture.ShowBlock(&block, QString());
    const QImage image = picture.Picture();
    const int deviceColumns = image.width();
    QCOMPARE(deviceColumns, static_cast<int>(W * picture.devicePixelRatioF()));
    const auto ink = [&image](int x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            count += image.pixel(x, y) == 0xFF000000 ? 1 : 0;
        }
        return count;
    };
    int changes = 0;
    for (int x = 1; x < deviceColumns; ++x) {
        changes += ink(x) != ink(x - 1) ? 1 : 0;
    }
    // Nearly every column differs from its neighbour; a picture drawn in
    // logical pixels and scaled up would repeat each column.
    QVERIFY2(changes > deviceColumns * 3 / 4, qPrintable(QString::number(changes)));
}

void FirstWindowTest::helpWithoutABrowserOpensItsOwnWindow() {
    QTemporaryDir folder;
    const QString page = folder.filePath("help.html");
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><h1>Kelvane</h1></body></html>");
    file.close();
    QWidget owner;

    // An opener that starts and says it handled the page: no own window.
    QCOMPARE(OpenHelpPage(page, &owner, "true"), nullptr);
    QVERIFY(QTest::qWaitFor([&owner] { return owner.findChildren<QProcess*>().isEmpty(); }));
    QCOMPARE(FindHelpWindow(&owner), nullptr);

    // An opener that fails (no browser for HTML): the own window, later.
    QCOMPARE(OpenHelpPage(page, &owner, "false"), nullptr);
    QVERIFY(QTest::qWaitFor([&owner] { return FindHelpWindow(&owner) != nullptr; }));
    QVERIFY(FindHelpWindow(&owner)->isVisible());
    QCOMPARE(FindHelpWindow(&owner)->ShownPage(), page);

    // No opener at all: the same window, at once.
    FindHelpWindow(&owner)->hide();
    HelpWindow* shown = OpenHelpPage(page, &owner, "no-such-opener-kelvane");
    QCOMPARE(shown, FindHelpWindow(&owner));
    QVERIFY(shown->isVisible());
}

KELVANE_UI_TEST_MAIN(FirstWindowTest)
#include "FirstWindowTest.moc"
