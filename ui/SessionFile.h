// SessionFile: a Kelvane session (.kelvane), the state a user comes back
// to: the two sound files and their channels, both block sizes, both mix
// functions and the view. A small JSON file:
//   {"format": "kelvane-session", "version": 1,
//    "bearer": {"file": "sounds/voice.wav", "channel": 0},
//    "modulation": {"file": "...", "channel": 1},
//    "bearerBlockSize": 512, "modulationBlockSize": 2048,
//    "balance": [1024 numbers], "compression": [1024 numbers],
//      (a finer curve: {"points": N, "doubles": "..."}, its N values as
//      little-endian doubles, compressed (zlib, as qCompress) and in
//      base64: exact, and small where the curve is flat),
//    "view": {"first": 0, "last": 1, "spectrogram": false, "timeAxis": true,
//             "bearerBehindCurves": true, "logarithmicFrequencies": false}}
// Paths are stored relative to the session's folder (absolute when on
// another drive), so a folder of sounds and sessions can be moved whole;
// in memory they are absolute. Numbers are written in their shortest exact
// form, so the curves come back bit for bit. A curve holds kMixSize to
// kMaxCurvePoints values (morph/Morph.h). A sound may be missing
// (none loaded when saved). Reading checks every field and names what is
// wrong: a curve value that is not a number or lies outside the mix
// functions' range 1 ... 5 refuses the session. Only a regular file is
// read; a FIFO or a device is refused at once, never waited on. Every path
// is a file path: a name that begins with ':' is a file like any other,
// never one of Qt's resources. Writing goes through SafeReplace. No
// widgets; UI thread or any.
//
// Also stored, and left out of older sessions (then off): Auto Morph,
// Stereo Result, Frequency-True Placement, and whether a result was shown
// (the window makes it again from the session when it opens).
#pragma once

#include "system/FileError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct SessionSound {
    QString path;             // absolute
    std::int32_t channel = 0; // the channel read (0 left/first)
    bool operator==(const SessionSound&) const = default;
};

struct SessionView {
    double first = 0.0;
    double last = 1.0;
    bool spectrogram = false;
    bool timeAxis = true;
    bool bearerBehindCurves = true;
    bool logarithmicFrequencies = false;
    bool operator==(const SessionView&) const = default;
};

struct Session {
    std::optional<SessionSound> bearer;
    std::optional<SessionSound> modulation;
    std::int32_t bearerBlockSize = 512;
    std::int32_t modulationBlockSize = 512;
    std::vector<double> balance;
    std::vector<double> compression;
    SessionView view;
    bool autoMorph = false;
    bool stereoResult = false;
    bool frequencyTruePlacement = false;
    bool result = false;
    bool operator==(const Session&) const = default;
};

inline constexpr char kSessionSuffix[] = "kelvane";
// Whether a file's name says it is a session (.kelvane, in any case).
inline bool IsSessionFileName(const QString& name) {
    return name.endsWith(QString(".") + kSessionSuffix, Qt::CaseInsensitive);
}

// path made absolute against folder and cleaned ("a/../b" is "b"), by its
// text alone: never a Qt resource, whatever it begins with.
QString AbsoluteFilePath(const QString& path, const QString& folder);
// A file name the user gave, absolute against the working folder.
QString AbsoluteFilePath(const QString& path);

// The JSON of session, its paths relative to sessionFolder.
QByteArray SessionJson(const Session& session, const QString& sessionFolder);
// A session from JSON; fileName names the file in errors; paths are made
// absolute from sessionFolder.
Result<Session> ParseSession(const QByteArray& json, const QString& sessionFolder,
                             const QString& fileName);

Result<void> SaveSessionFile(const QString& fileName, const Session& session);
Result<Session> LoadSessionFile(const QString& fileName);
