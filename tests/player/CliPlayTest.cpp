// kelvane-cli play, run as a user runs it: what reaches the sound server,
// when it returns, Ctrl+C, and what it says when it cannot play.
#include "audio/WaveWriter.h"

#include "tests/sound/SoundCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

constexpr double kAmplitude = 8000;

struct CliRun {
    int exitCode = -1;
    qint64 ms = 0; // from start (or from Ctrl+C) to exit
    std::string out, err;
};

// Runs kelvane-cli with args; with interruptAfterMs >= 0, sends SIGINT that
// long after it has said it plays, and ms counts from the signal.
CliRun RunCli(const QStringList& args, const QProcessEnvironment& env, int interruptAfterMs = -1) {
    QProcess cli;
    cli.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    cli.start(KELVANE_CLI, args);
    CliRun r;
    if (!cli.waitForStarted(5000)) {
        return r;
    }
    QByteArray out;
    if (interruptAfterMs >= 0) {
        while (!out.contains("Playing") && cli.waitForReadyRead(5000)) {
            out += cli.readAllStandardOutput();
        }
        RunEventsFor(interruptAfterMs);
        clock.start();
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    }
    if (!cli.waitForFinished(30000)) {
        cli.kill();
        cli.waitForFinished();
        return r;
    }
    r.ms = clock.elapsed();
    r.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = (out + cli.readAllStandardOutput()).toStdString();
    r.err = cli.readAllStandardError().toStdString();
    return r;
}

class CliPlayTest : public ::testing::Test {
protected:
    // A WAV file of a tone, one frequency per channel.
    QString WriteTone(const QString& name, const std::vector<double>& freqs, int rate,
                      double seconds) {
        const std::vector<std::int16_t> tone = MakeTone(freqs, kAmplitude, rate, seconds);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteWave(path.toStdString(), tone.data(),
                              static_cast<std::int32_t>(tone.size()),
                              static_cast<std::int16_t>(freqs.size()), rate));
        return path;
    }

    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

class CliRecordedTest : public CliPlayTest {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(recorder.Start(why)) << why;
    }
    SinkRecorder recorder{2};
};

struct ChannelCase {
    const char* name;
    std::vector<double> freqs; // of the file's channels
    int rate;
    std::optional<const char*> channel;
    double heard;
};
void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

class CliPlayed : public CliRecordedTest, public ::testing::WithParamInterface<ChannelCase> {};

// The file is played to its end, the chosen channel of a stereo file, and
// the command returns once it has been heard.
TEST_P(CliPlayed, ReturnsAtTheEndOfTheSound) {
    const ChannelCase& c = GetParam();
    QStringList args{"play", WriteTone("tone.wav", c.freqs, c.rate, 1.0)};
    if (c.channel) {
        args << "--channel" << *c.channel;
    }
    const CliRun r = RunCli(args, env);
    RunEventsFor(200);
    recorder.Stop();

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(r.ms, 1000);
    EXPECT_LE(r.ms, 3000);
    EXPECT_NE(r.out.find("Playing"), std::string::npos) << r.out;
    const std::vector<double> left = recorder.Channel(0);
    const RecordedSound s = FindSound(left, SinkRecorder::kRate, kAmplitude / 4);
    EXPECT_NEAR(s.seconds, 1.0, 0.02);
    EXPECT_LT(s.longestGap, kDropoutSeconds);
    EXPECT_NEAR(s.frequency, c.heard, c.heard * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliPlayed,
    ::testing::Values(ChannelCase{"Mono22050", {440}, 22050, std::nullopt, 440},
                      ChannelCase{"StereoLeftByDefault", {440, 660}, 44100, std::nullopt, 440},
                      ChannelCase{"StereoRight", {440, 660}, 44100, "right", 660}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliRecordedTest, CtrlCStopsAtOnce) {
    const CliRun r = RunCli({"play", WriteTone("long.wav", {440}, 44100, 5.0)}, env, 500);
    RunEventsFor(300);
    recorder.Stop();

    // The sound stops at once; the program takes a little longer to end.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_LE(r.ms, 1000);
    const RecordedSound s = FindSound(recorder.Channel(0), SinkRecorder::kRate, kAmplitude / 4);
    EXPECT_GT(s.seconds, 0.3);
    EXPECT_LT(s.seconds, 1.0);
}

// One line names the reason; the command does not wait for anything.
TEST_F(CliPlayTest, NoServerFailsWithOneLine) {
    env.insert("PULSE_SERVER", "unix:" + dir.filePath("no-such-server"));
    const CliRun r = RunCli({"play", WriteTone("tone.wav", {440}, 44100, 1.0)}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_LT(r.ms, 2000);
    EXPECT_EQ(r.err.rfind("kelvane: cannot play: no sound server", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out.find("Playing"), std::string::npos);
}

// A server that takes the connection but never starts the stream must not
// hang the command.
TEST_F(CliPlayTest, ServerThatNeverStartsTheStreamFailsInTime) {
    const QString server = dir.filePath("server");
    const QString script = QString(KELVANE_SOURCE_DIR) + "/scripts/sound-server";
    const QString wav = WriteTone("tone.wav", {440}, 44100, 1.0);
    QProcess shell;
    shell.start("bash", {"-c",
                         "eval \"$(\"$0\" start \"$1\" --no-session-manager)\" && exec \"$2\" "
                         "play \"$3\"",
                         script, server, KELVANE_CLI, wav});
    QElapsedTimer clock;
    clock.start();
    const bool finished = shell.waitForFinished(20000);
    const qint64 ms = clock.elapsed();
    QProcess::execute(script, {"stop", server});
    ASSERT_TRUE(finished) << "kelvane-cli play hung";
    const std::string err = shell.readAllStandardError().toStdString();
    EXPECT_EQ(shell.exitCode(), 1) << err;
    EXPECT_NE(err.find("kelvane: cannot play: the sound server did not start a stream"),
              std::string::npos)
        << err;
    EXPECT_LT(ms, 10000);
}

struct UsageCase {
    const char* name;
    QStringList args; // after "play"; "FILE" stands for a readable WAV file
    int exitCode;
    const char* err;
};
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUsage : public CliPlayTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, RefusesBeforePlaying) {
    const UsageCase& c = GetParam();
    const QString wav = WriteTone("tone.wav", {440}, 44100, 0.2);
    QStringList args{"play"};
    for (const QString& a : c.args) {
        args << (a == "FILE" ? wav : a == "MISSING" ? dir.filePath("missing.wav") : a);
    }
    const CliRun r = RunCli(args, env);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Playing"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(UsageCase{"NoFile", {}, 2, "expects one WAV file"},
                      UsageCase{"TwoFiles", {"FILE", "FILE"}, 2, "expects one WAV file"},
                      UsageCase{"UnknownOption", {"--loud", "FILE"}, 2, "unknown option '--loud'"},
                      UsageCase{"BadChannel",
                                {"FILE", "--channel", "middle"},
                                2,
                                "--channel must be left or right"},
                      UsageCase{"MissingFile", {"MISSING"}, 1, "Can not load "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
