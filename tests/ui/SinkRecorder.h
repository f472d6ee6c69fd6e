// What the window's playback sounds like on the test sink: a recorder of the
// sink's monitor source (KELVANE_TEST_SINK, set by scripts/sound-server) and
// the stretch of the recording that holds sound.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <vector>

// Records the sink's monitor as 16-bit mono at kRate from Start to Stop.
class SinkRecorder {
public:
    static constexpr int kRate = 48000;

    ~SinkRecorder() { Stop(); }

    // Returns once the recording runs; otherwise false and why.
    bool Start(QString& why) {
        const char* sink = std::getenv("KELVANE_TEST_SINK");
        if (sink == nullptr || *sink == '\0') {
            why = "KELVANE_TEST_SINK is not set: run the tests inside scripts/sound-server";
            return false;
        }
        // Much less than 100 ms of latency drops samples on a busy machine.
        m_parec.start("parec", {"-d", QString(sink) + ".monitor", "--raw", "--format=s16le",
                                "--rate=" + QString::number(kRate), "--channels=1",
                                "--latency-msec=100", Path()});
        if (!m_parec.waitForStarted(5000)) {
            why = "parec did not start: " + m_parec.errorString();
            return false;
        }
        // The monitor delivers silence while nothing plays: data means it runs.
        QElapsedTimer clock;
        clock.start();
        while (QFile(Path()).size() == 0 && m_parec.state() != QProcess::NotRunning &&
               clock.elapsed() < 5000) {
            QTest::qWait(5);
        }
        if (QFile(Path()).size() == 0) {
            why = "parec records nothing: " + QString(m_parec.readAllStandardError());
            return false;
        }
        return true;
    }

    void Stop() {
        if (m_parec.state() == QProcess::NotRunning) {
            return;
        }
        // parec writes out what it holds on SIGINT.
        ::kill(static_cast<pid_t>(m_parec.processId()), SIGINT);
        if (!m_parec.waitForFinished(5000)) {
            m_parec.kill();
            m_parec.waitForFinished(5000);
        }
        // The server tells its clients of the ended recording; such a notice
        // arriving while the program exits crashes Qt's sound backend.
        QTest::qWait(300);
        QFile file(Path());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            m_samples.resize(static_cast<std::size_t>(bytes.size()) / 2);
            std::memcpy(m_samples.data(), bytes.constData(), m_samples.size() * 2);
        }
    }

    const std::vector<std::int16_t>& Samples() const { return m_samples; }

private:
    QString Path() const { return m_dir.filePath("monitor.raw"); }

    QTemporaryDir m_dir;
    QProcess m_parec;
    std::vector<std::int16_t> m_samples;
};

// The stretch of a recording above a level, and its pitch.
struct HeardSound {
    double seconds = 0;   // from the first to the last sample above the level
    double frequency = 0; // by rising zero crossings inside the stretch
};

inline HeardSound FindHeardSound(const std::vector<std::int16_t>& samples, int rate, int level) {
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > level) {
            first = std::min(first, i);
            last = i;
        }
    }
    HeardSound heard;
    if (first >= last) {
        return heard;
    }
    heard.seconds = double(last - first) / rate;
    std::size_t firstCrossing = 0;
    std::size_t lastCrossing = 0;
    int crossings = 0;
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            firstCrossing = crossings == 0 ? i : firstCrossing;
            lastCrossing = i;
            ++crossings;
        }
    }
    if (crossings >= 2) {
        heard.frequency = double(crossings - 1) * rate / double(lastCrossing - firstCrossing);
    }
    return heard;
}
