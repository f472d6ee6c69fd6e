// Where the help page is: the program may be started from any folder (a
// desktop menu starts it in the home folder), so the page is looked for
// beside the executable, in an installation's data folder relative to it,
// in the data folder chosen at build time, and last in the current folder.
#pragma once

#include "ui/Dialogs.h"

#include <QString>
#include <QStringList>

inline constexpr char kHelpFileName[] = "help.html";

// The folders looked in, in order.
QStringList HelpFolders(const QString& executableFolder, const QString& dataFolder,
                        const QString& currentFolder);
// The first existing help page in those folders, or an empty string.
QString FindHelpFile(const QStringList& folders);
// The Help command: the page found from the running program's folders, shown
// through dialogs; "Can not find help.html" when there is none.
void ShowHelpPage(Dialogs& dialogs);
