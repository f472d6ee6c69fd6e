// Sessions: the .kelvane file round trip (exact curves, relative paths,
// refusals), and in the window a saved session that opens with the same
// sounds, channels, sizes, placement, curves and view and morphs the same;
// a moved sound is asked for; sessions open from Recent Files and by
// dropping; hostile files (FIFOs, devices, values outside the curves' range)
// leave the window as it was; names beginning with ':' are files.
#include "morph/Morph.h"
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
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Copies the samples into a vector, whose == compares element by element exactly; QCOMPARE on two
// plain doubles would allow a small relative difference.
std::vector<double> Values(const Block& b) {
    return std::vector<double>(b.Data(), b.Data() + b.GetSize());
}

// Raw bytes make the comparison bit for bit, so even 0.0 and -0.0 differ. A null block gives an
// empty array, so two missing blocks compare equal; callers that need a block must check for null
// as well.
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
    // Values whose decimal forms are long: they must come back bit for bit,
    // 1024-point curves as numbers, a finer curve (flat stretches and
    // drawn ones) as its doubles.
    for (int i = 0; i < kMixSize; ++i) {
        s.balance.push_back(1.0 + (i % 16) / 5.0 + 0.1 + 0.2);
    }
    s.compression.assign(300000, 3.0);
    for (int i = 1000; i < 1400; ++i) {
        s.compression[static_cast<std::size_t>(i)] = std::nextafter(3.0 + (i % 16) / 8.0, 5.0);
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
    void sessionBringsBackItsResultAndMorphMenu();
    void movedSoundIsAskedFor();
    void recentFilesAndDroppedSessions();
    void hostileFilesLeaveTheWindowAsItWas_data();
    void hostileFilesLeaveTheWindowAsItWas();
    void namesBeginningWithAColonAreFiles();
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
    QVERIFY2(json.size() < 40000, "a flat stretch takes little room");
    const Result<Session> loaded = LoadSessionFile(file);
    QVERIFY(loaded);
    QVERIFY(loaded.value() == session);

    // The folder moved whole: the sounds are found beside it again.
    QTemporaryDir other;
    const Result<Session> moved = ParseSession(json, other.path(), "moved.kelvane");
    QVERIFY(moved);
    QCOMPARE(moved.value().bearer->path, other.path() + "/sounds/voice.wav");
    QCOMPARE(moved.value().balance, session.balance);

    // A session saved before the placement was an option places by bins.
    QJsonObject root = QJsonDocument::fromJson(json).object();
    root.remove("frequencyTruePlacement");
    const Result<Session> older =
        ParseSession(QJsonDocument(root).toJson(), folder.path(), "older.kelvane");
    QVERIFY(older);
    QVERIFY(!older.value().frequencyTruePlacement);
}

void SessionTest::badFilesAreRefusedWithTheReason_data() {
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("{") << "not a session file";
    QTest::newRow("other format") << QByteArray("format:other") << "not a session file";
    QTest::newRow("short curve") << QByteArray("curve:short") << "holds 1023 values, not 1024";
    QTest::newRow("text in a curve") << QByteArray("curve:text") << "not a number";
    QTest::newRow("fine curve damaged")
        << QByteArray("fine:damaged") << "the compression curve is not a curve's values";
    QTest::newRow("fine curve too long")
        << QByteArray("fine:points") << "the compression curve is not a curve's values";
    QTest::newRow("fine curve out of range")
        << QByteArray("fine:range") << "the compression curve holds 0.5 at point 2";
    QTest::newRow("block size") << QByteArray("size:500") << "block size";
}

void SessionTest::badFilesAreRefusedWithTheReason() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QJsonObject root =
        QJsonDocument::fromJson(SessionJson(Sample(folder.path()), folder.path())).object();
    if (edit == "format:other") {
        root["format"] = "other";
    } else if (edit == "curve:short") {
        QJsonArray balance = root["balance"].toArray();
        balance.removeLast();
        root["balance"] = balance;
    } else if (edit == "curve:text") {
        QJsonArray balance = root["balance"].toArray();
        balance[3] = "x";
        root["balance"] = balance;
    } else if (edit.startsWith("fine:")) {
        QJsonObject fine = root["compression"].toObject();
        if (edit == "fine:damaged") {
            // The size stated is right (300000 doubles), the data is not zlib's.
            const QByteArray packed("\x00\x24\x9F\x00garbage", 11);
            fine["doubles"] = QString::fromLatin1(packed.toBase64());
        } else if (edit == "fine:points") {
            // More than a curve holds, and as the packed values claim.
            fine["points"] = 1e9;
        } else {
            Session low = Sample(folder.path());
            low.compression[1] = 0.5;
            fine = QJsonDocument::fromJson(SessionJson(low, folder.path()))
                       .object()["compression"]
                       .toObject();
        }
        root["compression"] = fine;
    } else if (edit == "size:500") {
        root["bearerBlockSize"] = 500;
    }
    const QByteArray json = edit == "{" ? edit : QJsonDocument(root).toJson();
    const Result<Session> parsed = ParseSession(json, folder.path(), "bad.kelvane");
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
    // 2755 frames at block size 16: the stroke makes the Balance that fine.
    a.Size1ComboBox->setCurrentText("16");
    a.Size2ComboBox->setCurrentText("256");
    a.FrequencyTrue1->setChecked(true);
    QTest::mousePress(a.MixPaintBox, Qt::LeftButton, {}, QPoint(10, 30));
    QTest::mouseMove(a.MixPaintBox, QPoint(300, 100));
    QTest::mouseRelease(a.MixPaintBox, Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(a.Balance().GetSize(), 2755);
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
    QCOMPARE(b.Size1ComboBox->currentText(), QString("16"));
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

// The result is made again at the session's settings, shown as running
// until it is there; Auto Morph and Stereo Result come back as saved.
void SessionTest::sessionBringsBackItsResultAndMorphMenu() {
    WindowFixture first;
    TForm1& a = *first.form;
    const QString bearer = first.Path("stereo.wav");
    QVERIFY(WriteStereoWave(bearer, 22050, 22050));
    first.dialogs.channelAnswers.push_back(1);
    first.LoadBearer(bearer);
    first.LoadModulation(first.Sine("modulation.wav", 30000, 22050));
    a.StereoResult1->setChecked(true);
    QVERIFY(MorphNow(a));
    QVERIFY(a.ResultRight() != nullptr);
    first.dialogs.saveAnswers.push_back(first.Path("stereo.kelvane"));
    a.SaveSession1Click();
    a.AutoMorph1->setChecked(true);
    QTRY_VERIFY(!a.AutoMorphing());
    first.dialogs.saveAnswers.push_back(first.Path("auto.kelvane"));
    a.SaveSession1Click();
    QVERIFY(first.dialogs.errors.isEmpty());

    for (const char* name : {"stereo.kelvane", "auto.kelvane"}) {
        qInfo("%s", name);
        WindowFixture second;
        TForm1& b = *second.form;
        QVERIFY(b.OpenSessionFile(first.Path(name)));
        QVERIFY(b.AutoMorphing());
        QCOMPARE(b.Result(), nullptr);
        QCOMPARE(b.Image3->Title(), QString("Result (morphing...)"));
        QVERIFY(!b.SaveButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(b.Result() != nullptr, 60000);
        QVERIFY(!b.AutoMorphing());
        QCOMPARE(Bytes(b.Result()), Bytes(a.Result()));
        QCOMPARE(Bytes(b.ResultRight()), Bytes(a.ResultRight()));
        QCOMPARE(b.Image3->Title(), QString("Result: left"));
        QVERIFY(b.SaveButton->isEnabled() && b.PlayButton->isEnabled());
        QVERIFY(b.StereoResult1->isChecked());
        QCOMPARE(b.AutoMorph1->isChecked(), QString(name) == "auto.kelvane");
        // The session holds what is shown: nothing to lose on closing.
        second.dialogs.yesNoAnswers.push_back(false);
        b.close();
        QCOMPARE(second.dialogs.asked.last(),
                 QString("ask: Kelvane: Are you sure you want to close the program?"));
    }

    // A session of an older version, without these keys: no result, both off.
    QFile file(first.Path("stereo.kelvane"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    for (const char* key : {"autoMorph", "stereoResult", "result"}) {
        QVERIFY(root.contains(key));
        root.remove(key);
    }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
    file.close();
    WindowFixture old;
    old.form->StereoResult1->setChecked(true);
    QVERIFY(old.form->OpenSessionFile(first.Path("stereo.kelvane")));
    QVERIFY(!old.form->AutoMorphing());
    QCOMPARE(old.form->Result(), nullptr);
    QVERIFY(!old.form->StereoResult1->isChecked());

    // A window with Auto Morph on opens a session without it: the sizes and
    // sounds it installs start nothing, and no result comes of them.
    WindowFixture on;
    on.form->AutoMorph1->setChecked(true);
    QVERIFY(on.form->OpenSessionFile(first.Path("stereo.kelvane")));
    QVERIFY(!on.form->AutoMorph1->isChecked());
    QVERIFY(!on.form->AutoMorphing());
    QCOMPARE(on.form->Result(), nullptr);
}

void SessionTest::movedSoundIsAskedFor() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("bearer.wav", 8000));
    f.LoadModulation(f.Sine("modulation.wav", 9000));
    f.dialogs.saveAnswers.push_back(f.Path("s.kelvane"));
    w.SaveSession1Click();
    QVERIFY(QDir(f.folder.path()).mkdir("moved"));
    // Only the bearer moves; the modulation stays where the session recorded it, so one question
    // is expected.
    QVERIFY(QFile::rename(f.Path("bearer.wav"), f.Path("moved/bearer.wav")));

    WindowFixture other;
    TForm1& o = *other.form;
    // This bearer has 4000 samples and the session's has 8000, so the sizes below show which one
    // the window holds.
    other.LoadBearer(other.Sine("mine.wav", 4000));
    const Block* mine = o.Bearer();
    // Cancelled: the window stays as it was.
    other.dialogs.ClearRecords();
    // An explicit nullopt is a scripted Cancel. An empty queue would cancel too, but would also be
    // recorded as unanswered.
    other.dialogs.openAnswers.push_back(std::nullopt);
    QVERIFY(!o.OpenSessionFile(f.Path("s.kelvane")));
    QCOMPARE(other.dialogs.asked, QStringList{"open: Where is the bearer bearer.wav?"});
    // Compares pointers: the window must still hold the very same block, not an equal copy.
    QCOMPARE(o.Bearer(), mine);
    // The modulation could still be found, yet a cancelled opening must not leave it loaded on its
    // own.
    QCOMPARE(o.Modulation(), nullptr);

    // Found where it went: the session opens.
    other.dialogs.openAnswers.push_back(f.Path("moved/bearer.wav"));
    QVERIFY(o.OpenSessionFile(f.Path("s.kelvane")));
    QCOMPARE(o.Bearer()->GetSize(), 8000);
    QCOMPARE(o.Modulation()->GetSize(), 9000);
    // The records were last cleared before the cancelled attempt, so this covers both openings:
    // cancelling must not report an error either.
    QVERIFY(other.dialogs.errors.isEmpty());
}

void SessionTest::recentFilesAndDroppedSessions() {
    WindowFixture f;
    TForm1& w = *f.form;
    f.LoadBearer(f.Sine("bearer.wav", 8000));
    f.dialogs.saveAnswers.push_back(f.Path("r.kelvane"));
    w.SaveSession1Click();
    // The newest entry comes first: the session was saved after the bearer was loaded. value()
    // returns a default entry when the list is too short, so the comparison fails cleanly.
    QCOMPARE(UserSettings::RecentFiles().value(0),
             (RecentFile{"session", QFileInfo(f.Path("r.kelvane")).absoluteFilePath()}));
    QCOMPARE(UserSettings::RecentFiles().value(1),
             (RecentFile{"bearer", QFileInfo(f.Path("bearer.wav")).absoluteFilePath()}));

    // A new start: the menu lists them, and its first item opens the session.
    WindowFixture later;
    TForm1& l = *later.form;
    // Emitting the signal stands in for the user opening the menu, so the list is up to date
    // before its actions are read.
    emit l.RecentFiles1->aboutToShow();
    QStringList texts;
    for (QAction* action : l.RecentFiles1->actions()) {
        texts << action->text();
    }
    // Only the first two entries are compared, as the menu may hold further items.
    QCOMPARE(texts.mid(0, 2), (QStringList{"&1 Session: r.kelvane", "&2 Bearer: bearer.wav"}));
    l.RecentFiles1->actions().first()->trigger();
    QVERIFY(l.Bearer() != nullptr);
    QCOMPARE(l.Bearer()->GetSize(), 8000);

    // Dropped onto the window.
    WindowFixture dropped;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.Path("r.kelvane"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    // sendEvent delivers the event before it returns and doesn't take ownership, so the event can
    // live on the stack and its accepted flag can be read straight away.
    QApplication::sendEvent(dropped.form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(dropped.form.get(), &drop);
    QVERIFY(dropped.form->Bearer() != nullptr);
}

namespace {

// A session of the window's curve size without sounds, as JSON, with the
// Balance value at index 5 replaced by number (the JSON text of a number).
QByteArray SessionWithValue(const QString& folder, const QByteArray& number) {
    Session s;
    s.balance.assign(kMixSize, 3.0);
    s.compression.assign(kMixSize, 3.0);
    QByteArray json = SessionJson(s, folder);
    QJsonObject root = QJsonDocument::fromJson(json).object();
    QJsonArray balance = root["balance"].toArray();
    balance[5] = 12345.0;
    root["balance"] = balance;
    return QJsonDocument(root).toJson().replace("12345", number);
}

} // namespace

void SessionTest::hostileFilesLeaveTheWindowAsItWas_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "pipe.kelvane"
                          << "not a regular file (a pipe or a device)";
    QTest::newRow("device") << "/dev/zero"
                            << "not a regular file (a pipe or a device)";
    QTest::newRow("folder") << "folder.kelvane"
                            << "Is a directory";
    QTest::newRow("missing") << "missing.kelvane"
                             << "No such file or directory";
    QTest::newRow("huge value") << "huge.kelvane"
                                << "the balance curve holds 1e+300 at point 6, outside 1 to 5";
    QTest::newRow("low value") << "low.kelvane"
                               << "the balance curve holds 0.5 at point 6, outside 1 to 5";
    // JSON has no infinity: a number beyond a double's range is no number.
    QTest::newRow("infinite value") << "inf.kelvane"
                                    << "not a session file: illegal number";
}

void SessionTest::hostileFilesLeaveTheWindowAsItWas() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    WindowFixture f;
    TForm1& w = *f.form;
    f.ShowWithPaintBox(409, 149);
    QCOMPARE(::mkfifo(QFile::encodeName(f.Path("pipe.kelvane")).constData(), 0600), 0);
    QVERIFY(QDir(f.folder.path()).mkdir("folder.kelvane"));
    for (const auto& [name, number] :
         {std::pair{"huge.kelvane", "1e300"}, std::pair{"low.kelvane", "0.5"},
          std::pair{"inf.kelvane", "1e999"}}) {
        QFile out(f.Path(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(SessionWithValue(f.folder.path(), number));
    }
    f.LoadBearer(f.Sine("bearer.wav", 8000));
    QTest::mousePress(w.MixPaintBox, Qt::LeftButton, {}, QPoint(10, 30));
    QTest::mouseRelease(w.MixPaintBox, Qt::LeftButton, {}, QPoint(10, 30));
    const Block* bearer = w.Bearer();
    const std::vector<double> balance = Values(w.Balance());
    f.dialogs.ClearRecords();

    const QString path = file.startsWith('/') ? file : f.Path(file);
    QVERIFY(!w.OpenSessionFile(path));
    QCOMPARE(f.dialogs.errors, QStringList{"Error: Can not open session " + path});
    QCOMPARE(f.dialogs.details, QStringList{reason});
    QCOMPARE(w.Bearer(), bearer);
    QCOMPARE(Values(w.Balance()), balance);
    QVERIFY(w.Undo1->isEnabled());
}

void SessionTest::namesBeginningWithAColonAreFiles() {
    WindowFixture f;
    TForm1& w = *f.form;
    // QDir would take these names for resources; they are built by hand.
    const QString sound = f.folder.path() + "/:voice.wav";
    const QString file = f.folder.path() + "/:work.kelvane";
    QVERIFY(WriteSineWave(sound, 6000, 44100));
    Session s;
    s.bearer = SessionSound{sound, 0};
    s.balance.assign(kMixSize, 2.0);
    s.compression.assign(kMixSize, 4.0);
    const Result<void> written = SaveSessionFile(file, s);
    QVERIFY2(written, written ? "" : written.error().CliLine().c_str());
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("\"./:voice.wav\""));
    const Result<Session> loaded = LoadSessionFile(file);
    QVERIFY(loaded);
    QCOMPARE(loaded.value().bearer->path, sound);

    // Written by hand without "./", and opened by a relative name.
    const Result<Session> bare =
        ParseSession(SessionJson(s, f.folder.path()).replace("./:voice.wav", ":voice.wav"),
                     f.folder.path(), "bare.kelvane");
    QVERIFY(bare);
    QCOMPARE(bare.value().bearer->path, sound);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.folder.path()));
    const bool opened = w.OpenSessionFile(":work.kelvane");
    QDir::setCurrent(previous);
    QVERIFY(opened);
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(w.Bearer()->GetSize(), 6000);
    QCOMPARE(w.Balance().At(0), 2.0);
}

KELVANE_UI_TEST_MAIN(SessionTest)
#include "SessionTest.moc"
