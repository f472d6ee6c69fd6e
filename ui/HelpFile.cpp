#include "ui/HelpFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef KELVANE_DATADIR
#define KELVANE_DATADIR ""
#endif

QStringList HelpFolders(const QString& executableFolder, const QString& dataFolder,
                        const QString& currentFolder) {
    return {executableFolder, QDir::cleanPath(executableFolder + "/../share/kelvane"), dataFolder,
            currentFolder};
}

QString FindHelpFile(const QStringList& folders) {
    for (const QString& folder : folders) {
        // QDir takes an empty path as the current folder, whose turn comes last.
        if (folder.isEmpty()) {
            continue;
        }
        const QFileInfo page(QDir(folder).filePath(kHelpFileName));
        if (page.isFile()) {
            return page.absoluteFilePath();
        }
    }
    return {};
}

void ShowHelpPage(Dialogs& dialogs) {
    const QString page = FindHelpFile(
        HelpFolders(QCoreApplication::applicationDirPath(), KELVANE_DATADIR, QDir::currentPath()));
    if (page.isEmpty()) {
        dialogs.ShowError(QString("Can not find ") + kHelpFileName, "Error");
        return;
    }
    dialogs.ShowHelp(page);
}
