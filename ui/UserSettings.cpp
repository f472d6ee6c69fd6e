/*
 * Stores recent files, folders and window geometry through short-lived QSettings objects, so the
 * application's organization and name must be set before the first call. Changes to the recent
 * list read it whole, edit it and write it back.
 */
#include "ui/UserSettings.h"

#include <QSettings>
#include <QStringList>

namespace {

constexpr char kRecent[] = "recentFiles";

void WriteRecent(const QList<RecentFile>& files) {
    QSettings settings;
    QStringList entries;
    for (const RecentFile& file : files) {
        // The kind must not contain a colon, as reading splits at the first one; the path may:
        // "mix:C:/a" gives "mix" and "C:/a".
        entries << file.kind + ":" + file.path;
    }
    settings.setValue(kRecent, entries);
}

} // namespace

QList<RecentFile> UserSettings::RecentFiles() {
    QList<RecentFile> files;
    for (const QString& entry : QSettings().value(kRecent).toStringList()) {
        const qsizetype colon = entry.indexOf(':');
        // Entries without a colon or with an empty kind are skipped.
        if (colon > 0) {
            files.append({entry.left(colon), entry.mid(colon + 1)});
        }
    }
    return files;
}

void UserSettings::AddRecentFile(const RecentFile& file) {
    QList<RecentFile> files = RecentFiles();
    // Removing before prepending moves a known file to the front instead of listing it twice; the
    // same path under another kind stays.
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > kMaxRecent) {
        files.removeLast();
    }
    WriteRecent(files);
}

void UserSettings::RemoveRecentFile(const RecentFile& file) {
    QList<RecentFile> files = RecentFiles();
    files.removeAll(file);
    WriteRecent(files);
}

QString UserSettings::LastFolder(const QString& kind) {
    return QSettings().value("folders/" + kind).toString();
}

void UserSettings::SetLastFolder(const QString& kind, const QString& folder) {
    QSettings().setValue("folders/" + kind, folder);
}

QByteArray UserSettings::WindowGeometry() {
    return QSettings().value("window/geometry").toByteArray();
}

void UserSettings::SetWindowGeometry(const QByteArray& geometry) {
    QSettings().setValue("window/geometry", geometry);
}
