/*
 * Builds the ordered list of folders and returns the first regular file of the page's name in
 * them, as an absolute path.
 */
#include "ui/HelpFile.h"

#include <QDir>
#include <QFileInfo>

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
