// Test helpers for the player: the application object, a stand-in window
// that counts end-of-playback events, tones, a recorder of the test sink's
// monitor source, and what can be measured in a recording.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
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

// Records the test sink's monitor (KELVANE_TEST_SINK) as 16-bit stereo at
// kRecordRate, from Start to Stop.
class Recorder {
public:
    static constexpr int kRecordRate = 48000;
    ~Recorder();
    // Returns once the recording runs; otherwise false and why.
    bool Start(std::string& why);
    void Stop();
    // Channel c (0 left, 1 right) of what was recorded.
    std::vector<double> Channel(int c) const;

private:
    QTemporaryDir m_dir;
    QProcess m_parec;
    std::vector<std::int16_t> m_data;
};

// The stretch of a recording whose level is above a threshold.
struct Sound {
    double startSec = 0;  // of the first sample above the threshold
    double seconds = 0;   // from the first to the last sample above it
    double frequency = 0; // from zero crossings inside the stretch
    double rms = 0;       // inside the stretch, away from its edges
};
// Finds the sound in samples at rate; seconds is 0 when all is below threshold.
Sound FindSound(const std::vector<double>& samples, int rate, double threshold);
// The frequency (Hz) of samples [from, to) in seconds, by zero crossings.
double FrequencyBetween(const std::vector<double>& samples, int rate, double from, double to);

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
