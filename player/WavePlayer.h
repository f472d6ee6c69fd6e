// Playing one buffer of 16-bit PCM samples on the default sound output.
//
// One player per process, at most one sound at a time. Its functions and
// its process-wide state belong to the thread of the QCoreApplication (the
// UI thread), which must exist: call them from there only. The sound itself
// is fed to the server by a playback thread of the player's, so it goes on
// while the UI thread is busy (a morph, a long repaint); the thread starts
// with the first PlayWave and ends with the application object, and runs at
// a raised priority where the system allows it (so that a busy machine does
// not starve it); the sink holds 300 ms ahead.
//
// The samples are played from the caller's buffer, never copied: they must
// stay valid and unchanged until StopWave has returned. StopWave ends the
// sound at once and closes the device; once it has returned, no thread
// reads the buffer any more.
//
// Every successful PlayWave yields exactly one MM_WOM_DONE event, posted to
// the window: when the buffer has been heard to its end, or when StopWave
// stops the sound before that. The window's event() routes it to its handler,
// which calls StopWave (releasing the device after a natural end; nothing
// after a stop) and then releases the buffer. A PlayWave that returned false
// posts none.
//
// A start that fails (no sound server, no output device, a format the device
// refuses) leaves nothing open and returns the reason as a value (StartWave)
// or writes it as one line "kelvane: cannot play: <reason>" to stderr
// (PlayWave); a server that does not answer is given up after 3 s. A sound
// the device breaks off (the server went away) ends as if heard, after one
// line "kelvane: playback stopped: <reason>" on stderr; PlaybackFailure()
// keeps the reason for the window.
// When the application object goes, a sound still playing is stopped, and
// if one ended within the last 250 ms the program waits that long for the
// server's last messages (Qt's backend would crash on them at exit).
#pragma once

#include "system/FileError.h"

#include <QAudio>
#include <QAudioFormat>
#include <QEvent>
#include <QObject>

#include <cstdint>
#include <string>

// The event type of the end of a playback (a plain QEvent of this type).
extern const QEvent::Type MM_WOM_DONE;

// Starts playing count values, interleaved by channel, at sampleRate frames
// per second; the notification goes to window (may be null: then none).
// Returns true when the sound plays after the call; when one already plays it
// returns true at once and the new samples are not played.
bool PlayWave(QObject* window, const std::int16_t* samples, std::int32_t count,
              std::int16_t channels, std::int32_t sampleRate);

// The text of a failed start; the detail of the error says why.
inline constexpr const char* kCanNotPlayText = "Can not play";

// PlayWave with the reason of a failure returned instead of written out.
Result<void> StartWave(QObject* window, const std::int16_t* samples, std::int32_t count,
                       std::int16_t channels, std::int32_t sampleRate);
// Writes the line PlayWave writes for a failed start.
void WritePlayFailure(const FileError& error);

// Why the last playback was broken off by the device; empty when it was not
// (or when it was stopped or ended normally). Cleared by the next start.
std::string PlaybackFailure();

// Stops the sound at once and releases the device; does nothing when idle.
void StopWave();

// True when a result of the sound backend means success.
bool CheckWaveResult(QAudio::Error result);

// True from a successful PlayWave until StopWave.
bool WaveIsPlaying();

// The position heard so far, in microseconds from the start of the sound
// (updated every 10 ms), or -1 when nothing plays. After the natural end it
// is the sound's duration, frames * 1000000 / sampleRate, until StopWave.
qint64 PlayedUSecs();

// The format the device is opened with: 16-bit signed integer samples.
QAudioFormat MakeWaveFormat(std::int16_t channels, std::int32_t sampleRate);
