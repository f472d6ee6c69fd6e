// The window's command line: which arguments make a session, sounds and a
// .mix file, which are usage errors, and that the window opens them as its
// own commands would (a session with its result).
#include "ui/CommandLine.h"
#include "ui/SessionFile.h"

#include "UiTestMain.h"
#include "WindowFixture.h"

#include <QDir>
#include <QtTest>

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void argumentsNameFilesOrAreRefused_data();
    void argumentsNameFilesOrAreRefused();
    void theWindowOpensWhatTheyName();
};

void CommandLineTest::argumentsNameFilesOrAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    // "session|sounds...|mix" as absolute paths' names, or "usage: <error>",
    // "help", "version".
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << QStringList{} << "||";
    QTest::newRow("a session") << QStringList{"work.kelvane"} << "work.kelvane||";
    QTest::newRow("its suffix in capitals") << QStringList{"WORK.KELVANE"} << "WORK.KELVANE||";
    QTest::newRow("one sound") << QStringList{"voice.flac"} << "|voice.flac|";
    QTest::newRow("two sounds and curves")
        << QStringList{"voice.wav", "c.mix", "drums.ogg"} << "|voice.wav drums.ogg|c.mix";
    QTest::newRow("a file named like an option")
        << QStringList{"--", "--help.wav"} << "|--help.wav|";
    QTest::newRow("help") << QStringList{"voice.wav", "--help"} << "help";
    QTest::newRow("version") << QStringList{"--version"} << "version";
    QTest::newRow("unknown option") << QStringList{"--loud"} << "usage: unknown option '--loud'";
    QTest::newRow("three sounds") << QStringList{"a.wav", "b.wav", "c.wav"}
                                  << "usage: loads two sound files at most: the bearer and the "
                                     "modulation";
    QTest::newRow("two sessions") << QStringList{"a.kelvane", "b.kelvane"}
                                  << "usage: opens one session at a time";
    QTest::newRow("a session and a sound")
        << QStringList{"a.kelvane", "b.wav"}
        << "usage: a session opens alone; it names its own sounds and curves";
    QTest::newRow("two .mix files")
        << QStringList{"a.mix", "b.mix"} << "usage: loads one .mix file at a time";
}

void CommandLineTest::argumentsNameFilesOrAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const WindowArguments parsed = ParseWindowArguments(args);
    QString got;
    const auto name = [](const QString& path) {
        // Absolute against the working folder.
        return path.isEmpty() ? path : QDir(QDir::currentPath()).relativeFilePath(path);
    };
    switch (parsed.action) {
    case WindowArguments::Action::Help:
        got = "help";
        break;
    case WindowArguments::Action::Version:
        got = "version";
        break;
    case WindowArguments::Action::Usage:
        got = "usage: " + parsed.error;
        break;
    case WindowArguments::Action::Open: {
        QStringList sounds;
        for (const QString& sound : parsed.sounds) {
            QVERIFY(sound.startsWith('/'));
            sounds << name(sound);
        }
        got = name(parsed.session) + "|" + sounds.join(' ') + "|" + name(parsed.mix);
        break;
    }
    }
    QCOMPARE(got, expected);
}

void CommandLineTest::theWindowOpensWhatTheyName() {
    // Two sounds and a .mix file, named relative to the working folder.
    WindowFixture f;
    TForm1& w = *f.form;
    f.Sine("bearer.wav", 8000);
    f.Sine("modulation.wav", 9000);
    Block both(2048);
    both.Fill(2.0);
    QVERIFY(both.Save(QFile::encodeName(f.Path("curves.mix")).toStdString()));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.folder.path()));
    const WindowArguments arguments =
        ParseWindowArguments({"bearer.wav", "modulation.wav", "curves.mix"});
    QDir::setCurrent(previous);
    OpenFiles(w, arguments);
    QVERIFY(f.dialogs.asked.isEmpty());
    QCOMPARE(w.Bearer()->GetSize(), 8000);
    QCOMPARE(w.Modulation()->GetSize(), 9000);
    QCOMPARE(w.Balance().At(0), 2.0);

    // A session: its sounds and curves, and its result made again.
    QVERIFY(MorphNow(w));
    const Block result(*w.Result());
    f.dialogs.saveAnswers.push_back(f.Path("work.kelvane"));
    w.SaveSession1Click();
    WindowFixture later;
    OpenFiles(*later.form, ParseWindowArguments({f.Path("work.kelvane")}));
    QCOMPARE(later.form->Bearer()->GetSize(), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(later.form->Result() != nullptr, 60000);
    QCOMPARE(later.form->Result()->GetSize(), result.GetSize());
    for (std::int32_t i = 0; i < result.GetSize(); ++i) {
        QCOMPARE(later.form->Result()->At(i), result.At(i));
    }

    // A file that cannot be read is told in its box; the window goes on.
    WindowFixture missing;
    OpenFiles(*missing.form, ParseWindowArguments({f.Path("gone.wav")}));
    QCOMPARE(missing.dialogs.errors, QStringList{"Error: Can not load " + f.Path("gone.wav")});
    QCOMPARE(missing.form->Bearer(), nullptr);
}

KELVANE_UI_TEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
