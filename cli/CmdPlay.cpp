// kelvane-cli play FILE.wav [--channel left|right]: plays one channel of a
// WAV file through the program's player and returns when it has ended.
// Ctrl+C stops the sound at once.
#include "audio/WavePlayer.h"
#include "audio/WaveReader.h"
#include "cli/CliWaveUser.h"
#include "cli/Commands.h"
#include "cli/Explain.h"
#include "cli/Interrupt.h"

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
        QCoreApplication::exit(m_bInterrupted ? kExitInterrupted
                                              : (wholeSound ? kExitOk : kExitFailure));
        return true;
    }
    void Interrupt() {
        m_bInterrupted = true;
        StopWave();
    }

private:
    qint64 m_iDurationUSecs;
    bool m_bInterrupted = false;
};

bool ParseChannel(const std::string& value, std::int32_t& channel) {
    if (value == "left") {
        channel = 0;
    } else if (value == "right") {
        channel = 1;
    } else {
        return false;
    }
    return true;
}

} // namespace

int RunPlay(const Args& args) {
    Args files;
    std::int32_t channel = 0;
    bool channelGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help") {
            std::cout << "Usage: kelvane-cli play FILE.wav [--channel left|right]\n"
                         "Plays one channel of FILE.wav (for a two-channel file the one --channel\n"
                         "names, left by default) on the default sound output and returns when\n"
                         "it has ended. Ctrl+C stops it at once (exit status 130).\n";
            return kExitOk;
        } else if (a == "--channel" || a.rfind("--channel=", 0) == 0) {
            std::string value;
            if (a == "--channel") {
                if (i + 1 >= args.size()) {
                    return UsageError(kVerb, "--channel needs a value: left or right");
                }
                value = args[++i];
            } else {
                value = a.substr(sizeof "--channel=" - 1);
            }
            if (!ParseChannel(value, channel)) {
                return UsageError(kVerb, "--channel must be left or right, not '" + value + "'");
            }
            channelGiven = true;
        } else {
            return UsageError(kVerb, "unknown option '" + a + "'");
        }
    }
    if (files.size() != 1) {
        return UsageError(kVerb, "expects one WAV file");
    }
    const std::string& fileName = files[0];

    CliWaveUser user(channel);
    ScopedWaveUser installed(user);
    std::int32_t count = 0;
    std::int32_t sampleRate = 0;
    std::int32_t decided = -1;
    const auto samples = ReadWave(fileName, count, sampleRate, decided);
    if (!samples) {
        ExplainRefusal(fileName);
        return kExitFailure;
    }
    if (channelGiven && !user.WasAsked()) {
        PrintError("note: " + fileName + " is not a two-channel file; --channel is ignored");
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
            window.Interrupt();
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
