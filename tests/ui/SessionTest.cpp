// Sessions: the .kelvane file round trip (exact curves, relative paths,
// refusals), and in the window a saved session that opens with the same
// sounds, channels, sizes, placement, curves and view and morphs the same; a moved
// sound is asked for; sessions open from Recent Files and by dropping.
#include "ui/SessionFile.h"
#include "ui/TimeNavigator.h"
#include "ui/UserSettings.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<double> Values(const Block& b) {
    return std::vector<double>(b.Data(), b.Data() + b.GetSize());
}

QByteArray Bytes(const Block* b) {
    return b == nullptr ? QByteArray()
                        : QByteArray(reinterpret_cast<const char*>(b->Data()),
                                     b->GetSize() * static_cast<int>(sizeof(double)));
}

Session Sample(const QString& folder) {
    Session s;
    s.bearer = SessionSound{folder + "/sounds/voice.wav", 1};
    s.modulation = SessionSound{"/elsewhere/drum.wav", 0};
    s.bearerBlockSize = 2048;
    s.modulationBlockSize = 64;
    s.frequencyTruePlacement = true;
    for (int i = 0; i < 16; ++i) {
        // Values whose decimal forms are long: they must come back bit for bit.
        s.balance.push_back(1.0 + i / 3.0 + 0.1 + 0.2);
        s.compression.push_back(std::nextafter(4.0 + i / 7.0, 5.0));
    }
    s.view = {0.125, 0.3333333333333333, true, false, true, true};
    return s;
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void fileRoundTripIsExactWithRelativePaths();
    void badFilesAreRefusedWithTheReason_data();
    void badFilesAreRefusedWithTheReason();
    void savedSessionOpensTheSameAndMorphsTheSame();
    void movedSoundIsAskedFor();
    void recentFilesAndDroppedSessions();
};

void SessionTest::fileRoundTripIsExactWithRelativePaths() {
    QTemporaryDir folder;
    const Session session = Sample(folder.path());
    const QString file = folder.filePath("work.kelvane");
    QVERIFY(SaveSessionFile(file, session));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray json = saved.readAll();
    QVERIFY2(json.contains("\"sounds/voice.wav\""), json.constData());
    const Result<Session> loaded = LoadSessionFile(file, 16);
    QVERIFY(loaded);
    QVERIFY(loaded.value() == session);

    // The folder moved whole: the sounds are found beside it again.
    QTemporaryDir other;
    const Result<Session> moved = ParseSession(json, other.path(), "moved.kelvane", 16);
    QVERIFY(moved);
    QCOMPARE(moved.value().bearer->path, other.path() + "/sounds/voice.wav");
    QCOMPARE(moved.value().balance, session.balance);

    // A session saved before the placement was an option places by bins.
    QJsonObject root = QJsonDocument::fromJson(json).object();
    root.remove("frequencyTruePlacement");
    const Result<Session> older =
        ParseSession(QJsonDocument(root).toJson(), folder.path(), "older.kelvane", 16);
    QVERIFY(older);
    QVERIFY(!older.value().frequencyTruePlacement);
}

void SessionTest::badFilesAreRefusedWithTheReason_data() {
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("{") << "not a session file";
    QTest::newRow("other format") << QByteArray("format:other") << "not a session file";
    QTest::newRow("short curve") << QByteArray("curve:15") << "holds 15 values, not 16";
    QTest::newRow("text in a curve") << QByteArray("curve:text") << "not a number";
    QTest::newRow("block size") << QByteArray("size:500") << "block size";
    QTest::newRow("placement") << QByteArray("placement:text")
                               << "frequencyTruePlacement is not true or false";
}

void SessionTest::badFilesAreRefusedWithTheReason() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QJsonObject root =
        QJsonDocument::fromJson(SessionJson(Sample(folder.path()), folder.path())).object();
    if (edit == "format:other") {
        root["format"] = "other";
    } else if (edit == "curve:15") {
        QJsonArray balance = root["balance"].toArray();
        balance.removeLast();
        root["balance"] = balance;
    } else if (edit == "curve:text") {
        QJsonArray compression = root["compression"].toArray();
        compression[3] = "x";
        root["compression"] = compression;
    } else if (edit == "size:500") {
        root["bearerBlockSize"] = 500;
    } else if (edit == "placement:text") {
        root["frequencyTruePlacement"] = "yes";
    }
    const QByteArray json = edit == "{" ? edit : QJsonDocument(root).toJson();
    const Result<Session> parsed = ParseSession(json, folder.path(), "bad.kelvane", 16);
    QVERIFY(!parsed);
    QCOMPARE(QString::fromStdString(parsed.error().text),
             QString("Can not open session bad.kelvane"));
    QVERIFY2(QString::fromStdString(parsed.error().detail).contains(reason),
             parsed.error().detail.c_str());
}

void SessionTest::savedSessionOpensTheSameAndMorphsTheSame() {
    WindowFixture first;
    TForm1& a = *first.form;
    first.ShowWithPaintBox(409, 149);
    const QString bearer = first.Path("stereo.wav");
    QVERIFY(WriteStereoWave(bearer, 22050, 22050));
    first.dialogs.channelAnswers.push_back(1);
    first.LoadBearer(bearer);
    first.LoadModulation(first.Sine("modulation.wav", 30000, 22050));
    a.Size1ComboBox->setCurrentText("1024");
    a.Size2ComboBox->setCurrentText("256");
    a.FrequencyTrue1->setChecked(true);
    QTest::mousePress(a.MixPaintBox, Qt::LeftButton, {}, QPoint(10, 30));
    QTest::mouseMove(a.MixPaintBox, QPoint(300, 100));
    QTest::mouseRelease(a.MixPaintBox, Qt::LeftButton, {}, QPoint(300, 100));
    a.Navigator().SetSpan(TimeSpan{0.2, 0.7});
    a.Spectrogram1->trigger();
    first.dialogs.saveAnswers.push_back(first.Path("work.kelvane"));
    a.SaveSession1Click();
    QVERIFY(first.dialogs.errors.isEmpty());
    QVERIFY(MorphNow(a));

    WindowFixture second;
    TForm1& b = *second.form;
    second.dialogs.openAnswers.push_back(first.Path("work.kelvane"));
    b.OpenSession1Click();
    // The channel is the session's: nothing is asked.
    QCOMPARE(second.dialogs.asked, QStringList{"open: Open session"});
    QCOMPARE(Bytes(b.Bearer()), Bytes(a.Bearer()));
    QCOMPARE(Bytes(b.Modulation()), Bytes(a.Modulation()));
    QCOMPARE(b.Size1ComboBox->currentText(), QString("1024"));
    QCOMPARE(b.Size2ComboBox->currentText(), QString("256"));
    QVERIFY(b.FrequencyTrue1->isChecked());
    QCOMPARE(Values(b.Balance()), Values(a.Balance()));
    QCOMPARE(Values(b.Compression()), Values(a.Compression()));
    QCOMPARE(b.Navigator().Span(), (TimeSpan{0.2, 0.7}));
    QVERIFY(b.Spectrogram1->isChecked());
    QVERIFY(!b.Undo1->isEnabled());
    QVERIFY(MorphNow(b));
    QVERIFY(b.Result() != nullptr);
    QCOMPARE(Bytes(b.Result()), Bytes(a.Result()));
}

void SessionTest::movedSoundIsAskedFor() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("bearer.wav", 8000));
    f.LoadModulation(f.Sine("modulation.wav", 9000));
    f.dialogs.saveAnswers.push_back(f.Path("s.kelvane"));
    w.SaveSession1Click();
    QVERIFY(QDir(f.folder.path()).mkdir("moved"));
    QVERIFY(QFile::rename(f.Path("bearer.wav"), f.Path("moved/bearer.wav")));

    WindowFixture other;
    TForm1& o = *other.form;
    other.LoadBearer(other.Sine("mine.wav", 4000));
    const Block* mine = o.Bearer();
    // Cancelled: the window stays as it was.
    other.dialogs.ClearRecords();
    other.dialogs.openAnswers.push_back(std::nullopt);
    QVERIFY(!o.OpenSessionFile(f.Path("s.kelvane")));
    QCOMPARE(other.dialogs.asked, QStringList{"open: Where is the bearer bearer.wav?"});
    QCOMPARE(o.Bearer(), mine);
    QCOMPARE(o.Modulation(), nullptr);

    // Found where it went: the session opens.
    other.dialogs.openAnswers.push_back(f.Path("moved/bearer.wav"));
    QVERIFY(o.OpenSessionFile(f.Path("s.kelvane")));
    QCOMPARE(o.Bearer()->GetSize(), 8000);
    QCOMPARE(o.Modulation()->GetSize(), 9000);
    QVERIFY(other.dialogs.errors.isEmpty());
}

void SessionTest::recentFilesAndDroppedSessions() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("bearer.wav", 8000));
    f.dialogs.saveAnswers.push_back(f.Path("r.kelvane"));
    w.SaveSession1Click();
    QCOMPARE(UserSettings::RecentFiles().value(0),
             (RecentFile{"session", QFileInfo(f.Path("r.kelvane")).absoluteFilePath()}));
    QCOMPARE(UserSettings::RecentFiles().value(1),
             (RecentFile{"bearer", QFileInfo(f.Path("bearer.wav")).absoluteFilePath()}));

    // A new start: the menu lists them, and its first item opens the session.
    WindowFixture later;
    TForm1& l = *later.form;
    emit l.RecentFiles1->aboutToShow();
    QStringList texts;
    for (QAction* action : l.RecentFiles1->actions()) {
        texts << action->text();
    }
    QCOMPARE(texts.mid(0, 2), (QStringList{"&1 Session: r.kelvane", "&2 Bearer: bearer.wav"}));
    l.RecentFiles1->actions().first()->trigger();
    QVERIFY(l.Bearer() != nullptr);
    QCOMPARE(l.Bearer()->GetSize(), 8000);

    // Dropped onto the window.
    WindowFixture dropped;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.Path("r.kelvane"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(dropped.form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(dropped.form.get(), &drop);
    QVERIFY(dropped.form->Bearer() != nullptr);
}

KELVANE_UI_TEST_MAIN(SessionTest)
#include "SessionTest.moc"
