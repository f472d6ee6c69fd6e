// kelvane-play, the program behind kelvane-cli play FILE.wav [--channel
// left|right]: plays one channel of a WAV file through the program's player
// and returns when it has ended. Ctrl+C stops the sound at once. A program
// of its own, so that kelvane-cli loads no Qt or sound-server library for
// the verbs that do not play; kelvane-cli play runs it in its own place
// (exec), so signals and the exit status are the command's.
#include "cli/ChannelOption.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "player/WavePlayer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <iostream>

namespace {

constexpr const char* kVerb = "play";

// How often the event loop looks whether Ctrl+C came.
constexpr int kInterruptPollMs = 20;

// Stands in for the main window: it receives the end of the playback.
class PlaybackWindow final : public QObject {
public:
    explicit PlaybackWindow(qint64 durationUSecs) : m_iDurationUSecs(durationUSecs) {}
    bool event(QEvent* e) override {
        if (e->type() != MM_WOM_DONE) {
            return QObject::event(e);
        }
        // The player has said why if it stopped before the end.
        const bool wholeSound = PlayedUSecs() >= m_iDurationUSecs;
        StopWave();
        QCoreApplication::exit(m_iInterruptedExit != 0 ? m_iInterruptedExit
                                                       : (wholeSound ? kExitOk : kExitFailure));
        return true;
    }
    // exitCode: what the signal asks for.
    void Interrupt(int exitCode) {
        m_iInterruptedExit = exitCode;
        StopWave();
    }

private:
    qint64 m_iDurationUSecs;
    int m_iInterruptedExit = 0;
};

constexpr const char* kHelp =
    "Usage: kelvane-cli play FILE.wav [--channel left|right]\n"
    "Plays one channel of FILE.wav (for a two-channel file the one --channel\n"
    "names, left by default) on the default sound output and returns when\n"
    "it has ended. Ctrl+C stops it at once (exit status 130; SIGTERM 143).\n";

} // namespace

int RunPlaySound(const Args& args) {
    Args files;
    std::int32_t channel = 0;
    bool channelGiven = false;
    if (const int code = ParseFilesAndChannel(args, kVerb, kHelp, files, channel, channelGiven);
        code >= 0) {
        return code;
    }
    if (files.size() != 1) {
        return UsageError(kVerb, "expects one WAV file");
    }
    const std::string& fileName = files[0];

    std::int32_t count = 0;
    std::int32_t sampleRate = 0;
    const auto samples =
        ReadWaveChannel(fileName, channel, channelGiven ? "--channel" : nullptr, count, sampleRate);
    if (!samples) {
        return kExitFailure;
    }
    if (count <= 0) {
        PrintError(fileName + " holds no samples");
        return kExitFailure;
    }

    int argc = 1;
    char name[] = "kelvane-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const InterruptWatch interrupts;
    PlaybackWindow window(static_cast<qint64>(count) * 1000000 / sampleRate);
    QTimer interruptPoll;
    QObject::connect(&interruptPoll, &QTimer::timeout, &window, [&] {
        if (interrupts.Interrupted()) {
            interruptPoll.stop();
            window.Interrupt(interrupts.Answer());
        }
    });
    interruptPoll.start(kInterruptPollMs);

    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f",
                  static_cast<double>(count) / static_cast<double>(sampleRate));
    if (!PlayWave(&window, samples->data(), count, 1, sampleRate)) {
        return kExitFailure;
    }
    std::cout << "Playing " << fileName << ": 16-bit mono, " << sampleRate << " Hz, " << duration
              << " s" << std::endl;
    const int code = app.exec();
    StopWave();
    return code;
}

int main(int argc, char** argv) {
    HandleEndingSignals(false);
    return RunPlaySound(Args(argv + 1, argv + argc));
}
