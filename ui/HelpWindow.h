// HelpWindow: the help page in the program's own window, for a desktop
// where no browser opens it.
//
// OpenHelpPage hands the page to the desktop's opener (xdg-open, or the
// command given); when that cannot start or reports failure (no browser,
// no handler for HTML) the page is shown in a HelpWindow instead, a plain
// browser of the local page and the pages it links to. The window belongs
// to owner and is reused by later calls. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    void ShowPage(const QString& page);
    QString ShownPage() const;

private:
    QTextBrowser* m_pBrowser;
};

// Opens page with opener (found on PATH); the help window takes over when
// it is missing, fails to start or exits with a failure. Returns the help
// window when it was shown at once (no opener), else null.
HelpWindow* OpenHelpPage(const QString& page, QWidget* owner,
                         const QString& opener = QStringLiteral("xdg-open"));
// The help window of owner, if one was made.
HelpWindow* FindHelpWindow(QWidget* owner);
