// What the tests that play share (the player's, kelvane-cli play's and the
// window's): a stand-in window that counts end-of-playback events, tones, a
// recorder of the test sink's monitor source, what can be measured in a
// recording, and a capture of stderr. Needs a Qt application object; UI
// thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs the Qt event loop for ms milliseconds.
void RunEventsFor(int ms);
// Runs the event loop until done() holds or timeoutMs passed; returns done().
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Receives MM_WOM_DONE like the main window does, through event().
class DoneWindow : public QObject {
public:
    int doneCount = 0;
    qint64 firstDoneMs = -1; // since the window was made
    bool doneOnOwnThread = true;
    std::function<void()> onDone; // the window's handler, e.g. StopWave
    QElapsedTimer clock;

    DoneWindow() { clock.start(); }
    bool event(QEvent* e) override;
};

// count frames of a sine per channel (freqs[c] for channel c), interleaved.
std::vector<std::int16_t> MakeTone(const std::vector<double>& freqs, double amplitude,
                                   std::int32_t sampleRate, double seconds);

// Records the test sink's monitor (KELVANE_TEST_SINK, set by
// scripts/sound-server) as 16-bit samples of the given channel count at
// kRate, from Start to Stop.
class SinkRecorder {
public:
    static constexpr int kRate = 48000;
    explicit SinkRecorder(int channels = 1) : m_iChannels(channels) {}
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    // Returns once the recording runs; otherwise false and why.
    bool Start(std::string& why);
    bool Start(QString& why);
    void Stop();
    // What was recorded, interleaved by channel.
    const std::vector<std::int16_t>& Samples() const { return m_data; }
    // Channel c (0 left, 1 right) of what was recorded.
    std::vector<double> Channel(int c) const;

private:
    int m_iChannels;
    // In memory where the system offers it: a recorder that waits for the
    // disk (other tests fsync) would drop samples and show false gaps.
    QTemporaryDir m_dir{RecordingFolder()};
    static QString RecordingFolder();
    QProcess m_parec;
    std::vector<std::int16_t> m_data;
};

// The stretch of a recording whose level is above a threshold.
struct RecordedSound {
    double startSec = 0;  // of the first sample above the threshold
    double seconds = 0;   // from the first to the last sample above it
    double frequency = 0; // from zero crossings inside the stretch
    double rms = 0;       // inside the stretch, away from its edges
    // The longest run of samples below the threshold inside the stretch: a
    // sine dips below a quarter of its amplitude for a fraction of a
    // millisecond at each zero crossing, a dropout for far longer.
    double longestGap = 0;
};
// The longest gap FindSound may find in a whole tone: more is a dropout.
inline constexpr double kDropoutSeconds = 0.003;
// Finds the sound in samples at rate; seconds is 0 when all is below threshold.
RecordedSound FindSound(const std::vector<double>& samples, int rate, double threshold);
// The frequency (Hz) of samples [from, to) in seconds, by zero crossings.
double FrequencyBetween(const std::vector<double>& samples, int rate, double from, double to);

// The stretch of a mono recording above a level, and its pitch.
struct HeardSound {
    double seconds = 0;   // from the first to the last sample above the level
    double frequency = 0; // by rising zero crossings inside the stretch
};
HeardSound FindHeardSound(const std::vector<std::int16_t>& samples, int rate, int level);

// Collects what is written to stderr between construction and Text().
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string Text(); // ends the capture
private:
    int m_saved = -1;
    std::string m_path;
    bool m_done = false;
};

// The output of a command run through the shell (for pactl).
std::string CommandOutput(const std::string& command);
