/*
 * Plays the part of the window and measures what was heard. Waiting is done by running the Qt
 * event loop, so playback notifications and child process events are delivered meanwhile.
 * SinkRecorder lets a parec child write raw samples to a file and reads that file only in Stop, so
 * Channel gives the new recording only after Stop. The measuring functions then work on plain
 * sample vectors: FindSound marks the stretch above a threshold and asks FrequencyBetween for its
 * pitch.
 */
#include "tests/sound/SoundCheck.h"

#include "player/WavePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sys/resource.h>
#include <unistd.h>

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested before the first wait, so a state already reached costs no time. It is
// called about every 5 ms, and once more for the return value, so a condition with side effects
// must stand an extra call after it first holds.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        RunEventsFor(5);
    }
    return done();
}

bool DoneWindow::event(QEvent* e) {
    if (e->type() != MM_WOM_DONE) {
        return QObject::event(e);
    }
    // Counting comes before onDone, so the handler already sees this event in doneCount. A test
    // that restarts clock gets firstDoneMs measured from that restart.
    if (++doneCount == 1) {
        firstDoneMs = clock.elapsed();
    }
    // Once false this stays false, so one event handled on a thread other than the window's own
    // shows even if later ones are right.
    doneOnOwnThread = doneOnOwnThread && QThread::currentThread() == thread();
    if (onDone) {
        onDone();
    }
    return true;
}

std::vector<std::int16_t> MakeTone(const std::vector<double>& freqs, double amplitude,
                                   std::int32_t sampleRate, double seconds) {
    // Rounded, as a product that lands just under a whole number would otherwise lose a frame.
    const std::size_t frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    std::vector<std::int16_t> samples(frames * freqs.size());
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < freqs.size(); ++c) {
            const double phase = 2 * std::numbers::pi * freqs[c] * double(i) / sampleRate;
            // Samples lie frame by frame: in stereo, frame 3 of channel 1 goes to index 3 * 2 + 1
            // = 7. The amplitude must not exceed 32767, or the value no longer fits 16 bits.
            samples[i * freqs.size() + c] =
                static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
        }
    }
    return samples;
}

// Stopping here ends the child before m_dir removes the folder it writes to. After an earlier Stop
// this returns at once.
SinkRecorder::~SinkRecorder() {
    Stop();
}

bool SinkRecorder::Start(QString& why) {
    std::string reason;
    const bool started = Start(reason);
    // Also set on success, where it becomes empty, so an older reason does not linger.
    why = QString::fromStdString(reason);
    return started;
}

QString SinkRecorder::RecordingFolder() {
    const QDir shm("/dev/shm");
    const QString base = shm.exists() ? shm.path() : QDir::tempPath();
    return base + "/kelvane-recording-XXXXXX";
}

bool SinkRecorder::Start(std::string& why) {
    const char* sink = std::getenv("KELVANE_TEST_SINK");
    if (sink == nullptr || *sink == '\0') {
        why = "KELVANE_TEST_SINK is not set: run the tests inside scripts/sound-server";
        return false;
    }
    const QString path = m_dir.filePath("monitor.raw");
    // With a latency much shorter than 100 ms the monitor drops samples
    // when the machine is busy, which would look like gaps in the sound.
    // The recorder runs ahead of the sounds it checks: where allowed, at a
    // nice value of -10, so a busy machine starves the player before it.
    m_parec.setChildProcessModifier([] { static_cast<void>(::setpriority(PRIO_PROCESS, 0, -10)); });
    // The arguments go to parec as a list without a shell, so the sink's name needs no quoting.
    // The last one is the file to write.
    m_parec.start("parec",
                  {"-d", QString(sink) + ".monitor", "--raw", "--format=s16le",
                   "--rate=" + QString::number(kRate), "--channels=" + QString::number(m_iChannels),
                   "--latency-msec=100", path});
    if (!m_parec.waitForStarted(5000)) {
        why = "parec did not start: " + m_parec.errorString().toStdString();
        return false;
    }
    // The monitor delivers silence while nothing plays, so data in the file
    // means the recording runs.
    const bool running = RunEventsUntil(
        [&] { return QFile(path).size() > 0 || m_parec.state() == QProcess::NotRunning; }, 5000);
    // The wait above also ends when parec exits, to report a failure without sitting out the 5
    // seconds; the state is therefore checked again here.
    if (!running || m_parec.state() == QProcess::NotRunning) {
        why = "parec records nothing: " + m_parec.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

void SinkRecorder::Stop() {
    // A repeated Stop keeps the samples already read.
    if (m_parec.state() == QProcess::NotRunning) {
        return;
    }
    // parec writes out what it holds on SIGINT.
    ::kill(static_cast<pid_t>(m_parec.processId()), SIGINT);
    if (!m_parec.waitForFinished(5000)) {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
    // The server tells every client of the ended recording; Qt's sound
    // backend crashes when such a notice arrives while the program exits,
    // so the test lets it arrive first.
    RunEventsFor(300);
    QFile file(m_dir.filePath("monitor.raw"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // Two bytes make a sample; an odd byte at the end is dropped, so 5 bytes give 2 samples.
        m_data.resize(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(m_data.data(), bytes.constData(), m_data.size() * 2);
    }
}

std::vector<double> SinkRecorder::Channel(int c) const {
    const auto step = static_cast<std::size_t>(m_iChannels);
    std::vector<double> out;
    out.reserve(m_data.size() / step);
    // c must be from 0 to below the channel count. With two channels, c = 1 takes indices 1, 3, 5
    // and so on.
    for (std::size_t i = static_cast<std::size_t>(c); i < m_data.size(); i += step) {
        out.push_back(m_data[i]);
    }
    return out;
}

double FrequencyBetween(const std::vector<double>& samples, int rate, double from, double to) {
    const std::size_t a = static_cast<std::size_t>(std::max(0.0, from * rate));
    const std::size_t b = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
        // Only rising crossings count, one per period of a sine.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0) {
                first = i;
            }
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0;
    }
    // N crossings enclose N - 1 periods. Crossings at samples 100, 200 and 300 at 48000 Hz give 2
    // * 48000 / 200 = 480 Hz. The check for two crossings also keeps the divisor above zero.
    return double(crossings - 1) * rate / double(last - first);
}

RecordedSound FindSound(const std::vector<double>& samples, int rate, double threshold) {
    RecordedSound s;
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    // True when no sample passed the threshold, as first is then still the size and last 0, and
    // also for a single loud sample, which has no length.
    if (first >= last) {
        return s;
    }
    s.startSec = double(first) / rate;
    s.seconds = double(last - first) / rate;
    s.frequency = FrequencyBetween(samples, rate, s.startSec, double(last) / rate);
    // 10 ms, or 480 samples at 48000 Hz, are left out at each end so that onset and ending do not
    // lower the level. A stretch of 20 ms or less leaves nothing to average and gets an rms of 0.
    const std::size_t edge = static_cast<std::size_t>(rate / 100);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = first + edge; i + edge < last; ++i) {
        sum += samples[i] * samples[i];
        ++n;
    }
    s.rms = n > 0 ? std::sqrt(sum / double(n)) : 0;
    std::size_t gap = 0, longest = 0;
    for (std::size_t i = first; i <= last; ++i) {
        // For a 440 Hz tone and a threshold of a quarter of its amplitude, each zero crossing
        // gives a run of about 9 samples at 48000 Hz, far below the 144 that make 3 ms.
        gap = std::fabs(samples[i]) > threshold ? 0 : gap + 1;
        longest = std::max(longest, gap);
    }
    s.longestGap = double(longest) / rate;
    return s;
}

HeardSound FindHeardSound(const std::vector<std::int16_t>& samples, int rate, int level) {
    const RecordedSound sound =
        FindSound(std::vector<double>(samples.begin(), samples.end()), rate, level);
    return {sound.seconds, sound.frequency};
}

StderrCapture::StderrCapture() {
    char name[] = "/tmp/kelvane-stderr.XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        // Without a file stderr stays as it is, and Text returns an empty string.
        m_done = true;
        return;
    }
    m_path = name;
    // Text still buffered from before must reach the real stderr, not the capture. The switch is
    // made on descriptor 2 itself, so writes that bypass stdio are caught too.
    std::fflush(stderr);
    m_saved = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    // Puts stderr back and removes the file if the test never asked for the text.
    Text();
}

std::string StderrCapture::Text() {
    if (m_done) {
        return {};
    }
    m_done = true;
    // Must come before descriptor 2 is restored, or buffered text would miss the file.
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
    std::string text;
    if (FILE* f = std::fopen(m_path.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
            text.append(buf.data(), n);
        }
        std::fclose(f);
    }
    std::remove(m_path.c_str());
    return text;
}

// Only standard output is collected, and the exit status is not reported. If the pipe cannot be
// opened the result is empty.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) {
            out.append(buf.data(), n);
        }
        ::pclose(p);
    }
    return out;
}
