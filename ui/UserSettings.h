// UserSettings: what the program remembers between runs, in QSettings
// (organization "Kelvane", application "kelvane"; tests point QSettings at
// a folder of their own): the recent files, the last folder of each kind
// of file, and the main window's geometry.
//
// A recent file is a kind ("bearer", "modulation", "mix", "session") and a
// path, newest first, at most kMaxRecent, each path once per kind. Read
// and written at once; UI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct RecentFile {
    QString kind;
    QString path;
    bool operator==(const RecentFile&) const = default;
};

namespace UserSettings {

inline constexpr int kMaxRecent = 10;

QList<RecentFile> RecentFiles();
void AddRecentFile(const RecentFile& file);
void RemoveRecentFile(const RecentFile& file);

// The folder the file dialogs of a kind ("sound", "mix", "result",
// "session") start in; empty before the first.
QString LastFolder(const QString& kind);
void SetLastFolder(const QString& kind, const QString& folder);

QByteArray WindowGeometry();
void SetWindowGeometry(const QByteArray& geometry);

} // namespace UserSettings
