#include "player/WavePlayer.h"

#include "player/SoundServerProbe.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

const QEvent::Type MM_WOM_DONE =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 957));

namespace {

// What the server holds ahead: sized for playback, not for latency (there is
// no live input to keep in step with). Under every core busy, 40 ms broke
// up; 100 ms held, and this leaves three times that.
constexpr qint64 kBufferUSecs = 300000;
// Silence after the samples, so the server never runs short before their end.
constexpr qint64 kPaddingUSecs = 250000;
// On a busy machine the heard position runs up to some 20 ms ahead of the
// sound; the sink goes on this long past the end, into the padding.
constexpr qint64 kEndMarginUSecs = 100000;
// How often the heard position is compared with the sound's end.
constexpr int kEndCheckMs = 10;
// A server that has not played the whole sound this long after its duration
// has stalled; the playback is ended then, so the window is not left waiting.
constexpr qint64 kStallUSecs = 3000000;
// How long the sound server may take to start a stream before Play gives up.
constexpr std::chrono::milliseconds kProbeTimeout{3000};
// How long the program waits at its end for the server's last messages
// about a sound it has just closed (see ShutDownPlayer).
constexpr qint64 kExitSettleMs = 250;

// Hands the caller's samples to the sink straight from the caller's buffer,
// followed by a little silence: a server that gets less than its period at
// the very end plays a gap before the last samples. The padding is not heard,
// as the sink is stopped once the samples have been played.
class SampleSource final : public QIODevice {
public:
    SampleSource(const std::int16_t* samples, qint64 bytes, qint64 paddingBytes)
        : m_pData(reinterpret_cast<const char*>(samples)), m_iSize(bytes),
          m_iEnd(bytes + paddingBytes) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_iEnd - m_iPos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, m_iEnd - m_iPos);
        if (n <= 0) {
            return 0;
        }
        const qint64 fromSamples = std::clamp<qint64>(m_iSize - m_iPos, 0, n);
        if (fromSamples > 0) {
            std::memcpy(data, m_pData + m_iPos, static_cast<std::size_t>(fromSamples));
        }
        std::memset(data + fromSamples, 0, static_cast<std::size_t>(n - fromSamples));
        m_iPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const char* m_pData;
    qint64 m_iSize; // of the caller's samples
    qint64 m_iEnd;  // with the padding
    qint64 m_iPos = 0;
};

std::string ErrorText(QAudio::Error error) {
    switch (error) {
    case QAudio::NoError:
        return "no error";
    case QAudio::OpenError:
        return "the device could not be opened";
    case QAudio::IOError:
        return "the device could not be written to";
    case QAudio::UnderrunError:
        return "the device ran out of samples";
    case QAudio::FatalError:
        return "the device failed";
    }
    return "unknown error " + std::to_string(static_cast<int>(error));
}

std::string FormatText(std::int16_t channels, std::int32_t sampleRate) {
    return "16-bit samples, " + std::to_string(channels) +
           (channels == 1 ? " channel, " : " channels, ") + std::to_string(sampleRate) + " Hz";
}

// The end of a playback, from the playback thread to the player.
class SoundEndedEvent final : public QEvent {
public:
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    SoundEndedEvent(quint64 serial, std::string failure)
        : QEvent(Type()), m_iSerial(serial), m_szFailure(std::move(failure)) {}
    quint64 Serial() const { return m_iSerial; }
    // Empty when the whole sound was heard.
    const std::string& Failure() const { return m_szFailure; }

private:
    quint64 m_iSerial;
    std::string m_szFailure;
};

// One sound on the playback thread: the sink stands for the open device,
// the source for the one buffer header that covers the whole sample array.
// Made and deleted on the UI thread; Start and Stop, and all they set
// going, run on the playback thread, so the sound goes on while the UI
// thread is busy.
class Playback {
public:
    Playback(const QAudioDevice& device, const QAudioFormat& format, const std::int16_t* samples,
             qint64 bytes, qint64 durationUSecs, quint64 serial, QObject* reportTo)
        : m_device(device), m_format(format), m_pSamples(samples), m_iBytes(bytes),
          m_iDurationUSecs(durationUSecs), m_iSerial(serial), m_pReportTo(reportTo) {}

    QAudio::Error Start() {
        m_source = std::make_unique<SampleSource>(m_pSamples, m_iBytes,
                                                  m_format.bytesForDuration(kPaddingUSecs));
        m_sink = std::make_unique<QAudioSink>(m_device, m_format);
        m_sink->setBufferSize(m_format.bytesForDuration(kBufferUSecs));
        m_sink->start(m_source.get());
        QAudio::Error error = m_sink->error();
        if (CheckWaveResult(error) && m_sink->state() == QAudio::StoppedState) {
            error = QAudio::OpenError;
        }
        if (!CheckWaveResult(error)) {
            return error;
        }
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(),
                         [this](QAudio::State state) { SinkStateChanged(state); });
        m_endCheck = std::make_unique<QTimer>();
        m_endCheck->setTimerType(Qt::PreciseTimer);
        m_endCheck->setInterval(kEndCheckMs);
        QObject::connect(m_endCheck.get(), &QTimer::timeout, m_endCheck.get(),
                         [this] { CheckEnd(); });
        m_sinceStart.start();
        m_endCheck->start();
        return QAudio::NoError;
    }

    // Ends the sound at once and closes the device; nothing reads the
    // samples afterwards.
    void Stop() {
        m_endCheck.reset();
        if (m_sink) {
            QObject::disconnect(m_sink.get(), nullptr, nullptr, nullptr);
            // reset() drops what the server still holds: the sound ends now.
            // Failures while stopping change nothing; the device goes anyway.
            m_sink->reset();
            m_sink->stop();
        }
        m_sink.reset();
        m_source.reset();
    }

    // Any thread.
    qint64 HeardUSecs() const { return m_iHeardUSecs.load(std::memory_order_relaxed); }

private:
    void CheckEnd() {
        if (m_bEnded) {
            return;
        }
        // The sink runs dry (IdleState) before the server has played its last
        // samples; only the heard position tells that the sound is over.
        const qint64 position = m_sink->processedUSecs();
        m_iHeardUSecs.store(std::clamp<qint64>(position, 0, m_iDurationUSecs),
                            std::memory_order_relaxed);
        if (position >= m_iDurationUSecs + kEndMarginUSecs) {
            m_iHeardUSecs.store(m_iDurationUSecs, std::memory_order_relaxed);
            End({}, true);
        } else if (m_sinceStart.nsecsElapsed() / 1000 > m_iDurationUSecs + kStallUSecs) {
            End("the sound server stopped playing", true);
        }
    }

    void SinkStateChanged(QAudio::State state) {
        if (m_bEnded || state != QAudio::StoppedState || CheckWaveResult(m_sink->error())) {
            return;
        }
        End(ErrorText(m_sink->error()), false);
    }

    // The device stops (unless it has stopped by itself); the player hears
    // of it and StopWave then closes it.
    void End(std::string failure, bool stopSink) {
        m_bEnded = true;
        m_endCheck->stop();
        if (stopSink) {
            m_sink->stop();
        }
        QCoreApplication::postEvent(m_pReportTo,
                                    new SoundEndedEvent(m_iSerial, std::move(failure)));
    }

    const QAudioDevice m_device;
    const QAudioFormat m_format;
    const std::int16_t* const m_pSamples;
    const qint64 m_iBytes;
    const qint64 m_iDurationUSecs;
    const quint64 m_iSerial;
    QObject* const m_pReportTo;
    std::unique_ptr<SampleSource> m_source;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QTimer> m_endCheck;
    QElapsedTimer m_sinceStart;
    bool m_bEnded = false;
    std::atomic<qint64> m_iHeardUSecs{0};
};

// Receives the playbacks' reports on the UI thread.
class ReportReceiver final : public QObject {
public:
    bool event(QEvent* e) override;
};

// The process-wide player, used on the UI thread only.
struct Player {
    bool IsPlaying = false;
    std::unique_ptr<Playback> WaveOutHandle;
    QAudioFormat WaveFormat;
    QPointer<QObject> window;
    quint64 serial = 0;        // of the current playback
    std::string failure;       // why the last playback was broken off
    bool donePosted = false;   // the one MM_WOM_DONE of this playback
    QElapsedTimer sinceClosed; // since a sound was last closed
    // From the first PlayWave until the application object goes: the
    // playback thread, an object on it to run work there, and the receiver
    // of its reports (a child of the application object).
    std::unique_ptr<QThread> thread;
    QObject* onThread = nullptr;
    ReportReceiver* reports = nullptr;
};

Player& ThePlayer() {
    static Player player;
    return player;
}

FileError Refuse(const std::string& reason) {
    return FileError{kCanNotPlayText, reason, "", 0};
}

void PostDone(Player& p) {
    if (p.donePosted) {
        return;
    }
    p.donePosted = true;
    if (p.window) {
        QCoreApplication::postEvent(p.window, new QEvent(MM_WOM_DONE));
    }
}

template <typename Work>
void RunOnPlaybackThread(Work work) {
    QMetaObject::invokeMethod(ThePlayer().onThread, work, Qt::BlockingQueuedConnection);
}

bool ReportReceiver::event(QEvent* e) {
    if (e->type() != SoundEndedEvent::Type()) {
        return QObject::event(e);
    }
    const auto* ended = static_cast<SoundEndedEvent*>(e);
    Player& p = ThePlayer();
    // A report of a sound that StopWave has already closed changes nothing.
    if (!p.IsPlaying || ended->Serial() != p.serial) {
        return true;
    }
    if (!ended->Failure().empty()) {
        p.failure = ended->Failure();
        std::cerr << "kelvane: playback stopped: " << p.failure << '\n';
    }
    PostDone(p);
    return true;
}

// Runs when the application object goes: stops the sound and the thread.
void ShutDownPlayer() {
    Player& p = ThePlayer();
    StopWave();
    // Qt's sound backend drops its server connection at exit without taking
    // its own lock, and a server message arriving just then crashes the
    // program; the replies about a sound closed a moment ago come in first.
    if (p.sinceClosed.isValid() && p.sinceClosed.elapsed() < kExitSettleMs) {
        QThread::msleep(static_cast<unsigned long>(kExitSettleMs - p.sinceClosed.elapsed()));
    }
    if (p.thread) {
        p.onThread->deleteLater();
        p.thread->quit();
        p.thread->wait();
        p.thread.reset();
        p.onThread = nullptr;
        p.reports = nullptr;
    }
}

// The playback thread feeds the server and must keep doing so while every
// core is busy (a render, a build). QThread::HighPriority means nothing to
// Linux's default scheduler, so the thread asks for the lowest real-time
// priority (round robin: it sleeps between its 10 ms checks, so it takes
// little time even then) and, where that is not allowed (an ordinary user
// without an rtprio limit), for a nice value of -10. Where neither is
// allowed the thread runs as before, at the default priority: a failure
// here changes nothing else, so it is not reported.
void RaiseFeedingPriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) {
        return;
    }
    // On Linux a nice value set through a thread id is that thread's alone.
    static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -10));
}

void StartPlaybackThread(QCoreApplication* app) {
    Player& p = ThePlayer();
    p.thread = std::make_unique<QThread>();
    p.thread->setObjectName("kelvane playback");
    p.onThread = new QObject;
    p.onThread->moveToThread(p.thread.get());
    p.reports = new ReportReceiver;
    p.reports->setParent(app);
    p.thread->start(QThread::HighPriority);
    RunOnPlaybackThread(RaiseFeedingPriority);
    qAddPostRoutine(ShutDownPlayer);
}

} // namespace

QAudioFormat MakeWaveFormat(std::int16_t channels, std::int32_t sampleRate) {
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(channels);
    format.setSampleRate(sampleRate);
    return format;
}

bool CheckWaveResult(QAudio::Error result) {
    return result == QAudio::NoError;
}

bool PlayWave(QObject* window, const std::int16_t* samples, std::int32_t count,
              std::int16_t channels, std::int32_t sampleRate) {
    const Result<void> started = StartWave(window, samples, count, channels, sampleRate);
    if (!started) {
        WritePlayFailure(started.error());
    }
    return started.ok();
}

Result<void> StartWave(QObject* window, const std::int16_t* samples, std::int32_t count,
                       std::int16_t channels, std::int32_t sampleRate) {
    Player& p = ThePlayer();
    if (p.IsPlaying) {
        return {};
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return Refuse("no application object");
    }
    const qint64 frames = channels > 0 ? count / channels : 0;
    if (samples == nullptr || frames <= 0) {
        return Refuse("no samples");
    }
    if (sampleRate <= 0) {
        return Refuse("the output device does not take " + FormatText(channels, sampleRate));
    }
    const std::string serverFault = ProbeSoundServer(channels, sampleRate, kProbeTimeout);
    if (!serverFault.empty()) {
        return Refuse(serverFault);
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return Refuse("no audio output device");
    }
    const QAudioFormat format = MakeWaveFormat(channels, sampleRate);
    if (!device.isFormatSupported(format)) {
        return Refuse("the output device \"" + device.description().toStdString() +
                      "\" does not take " + FormatText(channels, sampleRate));
    }

    if (!p.thread) {
        StartPlaybackThread(app);
    }
    // A partial frame at the end is not played.
    auto playback =
        std::make_unique<Playback>(device, format, samples, frames * channels * 2,
                                   frames * 1000000 / sampleRate, ++p.serial, p.reports);
    QAudio::Error error = QAudio::NoError;
    RunOnPlaybackThread([&] { error = playback->Start(); });
    if (!CheckWaveResult(error)) {
        RunOnPlaybackThread([&] { playback->Stop(); });
        p.sinceClosed.start();
        return Refuse("the output device \"" + device.description().toStdString() +
                      "\" did not start: " + ErrorText(error));
    }
    p.WaveOutHandle = std::move(playback);
    p.WaveFormat = format;
    p.window = window;
    p.donePosted = false;
    p.IsPlaying = true;
    p.failure.clear();
    return {};
}

void StopWave() {
    Player& p = ThePlayer();
    if (p.IsPlaying) {
        Playback* playback = p.WaveOutHandle.get();
        RunOnPlaybackThread([playback] { playback->Stop(); });
        p.WaveOutHandle.reset();
        p.sinceClosed.start();
        PostDone(p);
        p.window = nullptr;
    }
    p.IsPlaying = false;
}

bool WaveIsPlaying() {
    return ThePlayer().IsPlaying;
}

void WritePlayFailure(const FileError& error) {
    std::cerr << "kelvane: cannot play: " << error.detail << '\n';
}

std::string PlaybackFailure() {
    return ThePlayer().failure;
}

qint64 PlayedUSecs() {
    const Player& p = ThePlayer();
    return p.IsPlaying ? p.WaveOutHandle->HeardUSecs() : -1;
}
