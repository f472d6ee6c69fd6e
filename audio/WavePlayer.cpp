#include "audio/WavePlayer.h"

#include "audio/SoundServerProbe.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

const QEvent::Type MM_WOM_DONE =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 957));

namespace {

// What the server holds ahead; much less than 100 ms underruns, and a busy
// machine needs more.
constexpr qint64 kBufferUSecs = 500000;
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

// The process-wide player. The sink stands for the open device, the source
// for the one buffer header that covers the whole sample array.
struct Player {
    bool IsPlaying = false;
    std::unique_ptr<QAudioSink> WaveOutHandle;
    QAudioFormat WaveFormat;
    std::unique_ptr<SampleSource> WaveHeader;
    QPointer<QObject> window;
    qint64 durationUSecs = 0;
    QElapsedTimer sinceStart;
    bool ended = false;      // heard to its end, or the device failed
    qint64 endedAtUSecs = 0; // the position heard when it ended
    bool donePosted = false; // the one MM_WOM_DONE of this playback
    // Owned by the application object, so it never outlives it.
    QPointer<QTimer> endCheck;
};

Player& ThePlayer() {
    static Player player;
    return player;
}

bool Refuse(const std::string& reason) {
    std::cerr << "kelvane: cannot play: " << reason << '\n';
    return false;
}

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

void PostDone(Player& p) {
    if (p.donePosted) {
        return;
    }
    p.donePosted = true;
    if (p.window) {
        QCoreApplication::postEvent(p.window, new QEvent(MM_WOM_DONE));
    }
}

// The end of a playback the user did not ask for: the device stops, the
// window hears of it and StopWave then releases the device.
void EndOfSound(Player& p, qint64 heardUSecs) {
    if (p.ended) {
        return;
    }
    p.ended = true;
    p.endedAtUSecs = std::clamp<qint64>(heardUSecs, 0, p.durationUSecs);
    p.endCheck->stop();
    p.WaveOutHandle->stop();
    PostDone(p);
}

void CheckEnd() {
    Player& p = ThePlayer();
    if (!p.IsPlaying || p.ended) {
        return;
    }
    // The sink runs dry (IdleState) before the server has played its last
    // samples; only the heard position tells that the sound is over.
    const qint64 position = p.WaveOutHandle->processedUSecs();
    const bool heard = position >= p.durationUSecs + kEndMarginUSecs;
    const bool stalled = p.sinceStart.nsecsElapsed() / 1000 > p.durationUSecs + kStallUSecs;
    if (stalled && !heard) {
        std::cerr << "kelvane: playback stopped: the sound server stopped playing\n";
    }
    if (heard || stalled) {
        EndOfSound(p, position);
    }
}

void SinkStateChanged(QAudio::State state) {
    Player& p = ThePlayer();
    if (state != QAudio::StoppedState || p.ended || !p.WaveOutHandle) {
        return;
    }
    const QAudio::Error error = p.WaveOutHandle->error();
    if (!CheckWaveResult(error)) {
        std::cerr << "kelvane: playback stopped: " << ErrorText(error) << '\n';
        p.ended = true;
        p.endedAtUSecs = std::clamp<qint64>(p.WaveOutHandle->processedUSecs(), 0, p.durationUSecs);
        p.endCheck->stop();
        PostDone(p);
    }
}

std::string FormatText(std::int16_t channels, std::int32_t sampleRate) {
    return "16-bit samples, " + std::to_string(channels) +
           (channels == 1 ? " channel, " : " channels, ") + std::to_string(sampleRate) + " Hz";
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
    Player& p = ThePlayer();
    if (p.IsPlaying) {
        return true;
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

    // A partial frame at the end is not played.
    auto source = std::make_unique<SampleSource>(samples, frames * channels * 2,
                                                 format.bytesForDuration(kPaddingUSecs));
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setBufferSize(format.bytesForDuration(kBufferUSecs));
    sink->start(source.get());
    if (!CheckWaveResult(sink->error()) || sink->state() == QAudio::StoppedState) {
        const QAudio::Error error = sink->error();
        sink->stop();
        return Refuse("the output device \"" + device.description().toStdString() +
                      "\" did not start: " + ErrorText(error));
    }

    if (!p.endCheck) {
        p.endCheck = new QTimer(app);
        p.endCheck->setTimerType(Qt::PreciseTimer);
        p.endCheck->setInterval(kEndCheckMs);
        QObject::connect(p.endCheck, &QTimer::timeout, app, &CheckEnd);
        // Closing the application releases the device before Qt goes away.
        qAddPostRoutine(StopWave);
    }
    QObject::connect(sink.get(), &QAudioSink::stateChanged, &SinkStateChanged);
    p.WaveOutHandle = std::move(sink);
    p.WaveHeader = std::move(source);
    p.WaveFormat = format;
    p.window = window;
    p.durationUSecs = frames * 1000000 / sampleRate;
    p.ended = false;
    p.donePosted = false;
    p.sinceStart.start();
    p.endCheck->start();
    p.IsPlaying = true;
    return true;
}

void StopWave() {
    Player& p = ThePlayer();
    if (p.IsPlaying) {
        if (p.endCheck) {
            p.endCheck->stop();
        }
        if (p.WaveOutHandle) {
            QObject::disconnect(p.WaveOutHandle.get(), nullptr, nullptr, nullptr);
            // reset() drops what the server still holds: the sound ends now.
            p.WaveOutHandle->reset();
            p.WaveOutHandle->stop();
            // A failure while stopping changes nothing: the device goes anyway.
            CheckWaveResult(p.WaveOutHandle->error());
        }
        // Deleting the sink closes the stream; the source goes after it, so no
        // read of the caller's samples can follow StopWave.
        p.WaveOutHandle.reset();
        p.WaveHeader.reset();
        PostDone(p);
        p.window = nullptr;
    }
    p.IsPlaying = false;
}

bool WaveIsPlaying() {
    return ThePlayer().IsPlaying;
}

qint64 PlayedUSecs() {
    const Player& p = ThePlayer();
    if (!p.IsPlaying) {
        return -1;
    }
    if (p.ended) {
        return p.endedAtUSecs;
    }
    return std::clamp<qint64>(p.WaveOutHandle->processedUSecs(), 0, p.durationUSecs);
}
