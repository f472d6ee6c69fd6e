// The window ended by a signal while it saves: SIGTERM and SIGHUP remove
// the save's temporary file and end the program as the signal does; the
// file saved over keeps its old contents. The test runs itself as the
// window's process, with the fault shim of the command-line tests raising
// the signal at the save's flush, and once without the handlers, to see
// that the signal does come during the write.
#include "ui/EndingSignals.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr char kChildFolder[] = "KELVANE_SAVE_CHILD";
constexpr char kChildHandlers[] = "KELVANE_SAVE_HANDLERS";
constexpr char kPrecious[] = "precious";

std::string ReadText(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The window's process: loads the sounds of the folder, morphs and saves
// over out.wav, saying on stdout when the save begins and when it ended.
int RunWindow(const QString& folder, bool handlers) {
    if (handlers) {
        EndSavesCleanlyOnSignals();
    }
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    int argc = 1;
    char name[] = "kelvane";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.openAnswers = {folder + "/b.wav", folder + "/m.wav"};
    form.LoadOneButtonClick();
    form.LoadTwoButtonClick();
    if (!MorphNow(form) || form.Result() == nullptr) {
        return 3;
    }
    dialogs.saveAnswers.push_back(folder + "/out.wav");
    std::printf("saving\n");
    std::fflush(stdout);
    form.SaveButtonClick();
    std::printf("saved\n");
    return 0;
}

struct Ended {
    int signal = 0; // the signal that ended the child, 0 when it exited
    std::string out;
};

// Runs this program as the window's process in folder, the shim raising
// signal at the first flush.
Ended RunChild(const QString& folder, int signal, bool handlers) {
    const std::string self =
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const std::string outPath = QFile::encodeName(folder + "/child.out").toStdString();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back(std::string(kChildFolder) + "=" + QFile::encodeName(folder).toStdString());
    env.push_back(std::string(kChildHandlers) + "=" + (handlers ? "1" : "0"));
    env.push_back(std::string("LD_PRELOAD=") + KELVANE_FAULT_SHIM);
    env.push_back("KELVANE_FAULT=fsync:" + std::to_string(signal));
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string arg0 = self;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Ended ended;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ended.out = "spawn failed";
        return ended;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ended.out = ReadText(folder + "/child.out");
    return ended;
}

} // namespace

class SaveSignalTest : public QObject {
    Q_OBJECT
private slots:
    void signalDuringASaveLeavesTheOldFile_data();
    void signalDuringASaveLeavesTheOldFile();
};

void SaveSignalTest::signalDuringASaveLeavesTheOldFile_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("handlers");
    QTest::newRow("SIGTERM") << SIGTERM << true;
    QTest::newRow("SIGHUP") << SIGHUP << true;
    QTest::newRow("SIGTERM without the handlers") << SIGTERM << false;
}

void SaveSignalTest::signalDuringASaveLeavesTheOldFile() {
    QFETCH(int, signal);
    QFETCH(bool, handlers);
    QTemporaryDir folder;
    QVERIFY(WriteSineWave(folder.filePath("b.wav"), 11025, 22050));
    QVERIFY(WriteSineWave(folder.filePath("m.wav"), 8000, 22050, 37.0));
    std::ofstream(QFile::encodeName(folder.filePath("out.wav")).toStdString()) << kPrecious;

    const Ended ended = RunChild(folder.path(), signal, handlers);
    QCOMPARE(ended.out, std::string("saving\n"));
    QCOMPARE(ended.signal, signal);
    QCOMPARE(ReadText(folder.filePath("out.wav")), std::string(kPrecious));
    const QStringList temporaries =
        QDir(folder.path()).entryList({".out.wav.kelvane-*"}, QDir::Files | QDir::Hidden);
    // Without the handlers the signal ends the save where it stands.
    QCOMPARE(temporaries.size(), handlers ? 0 : 1);
}

int main(int argc, char** argv) {
    if (const char* folder = std::getenv(kChildFolder)) {
        const char* handlers = std::getenv(kChildHandlers);
        return RunWindow(QString::fromLocal8Bit(folder), handlers != nullptr && *handlers == '1');
    }
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    SaveSignalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SaveSignalTest.moc"
