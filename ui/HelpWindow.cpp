/*
 * Hands a local page to an external opener program and falls back to a window that shows it in a
 * QTextBrowser. A missing opener leads there at once; a failed start or a bad exit does so later,
 * from the process's signals, when the caller already has its null. Both ways reuse the window
 * found under the owner by its object name.
 */
#include "ui/HelpWindow.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle("Kelvane Help");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setOpenExternalLinks(false);
    m_pBrowser->setOpenLinks(true);
    layout->addWidget(m_pBrowser);
    resize(640, 560);
}

void HelpWindow::ShowPage(const QString& page) {
    m_pBrowser->setSource(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
    // A window already open keeps its place; only a hidden one is centred. At 640 by 560 its
    // corner goes 320 left of and 280 above the owner's centre.
    if (!isVisible() && parentWidget() != nullptr) {
        // Over the program's window, where the user looks.
        const QRect owner = parentWidget()->window()->geometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

QString HelpWindow::ShownPage() const {
    return m_pBrowser->source().toLocalFile();
}

HelpWindow* FindHelpWindow(QWidget* owner) {
    // The name has to match the one the constructor sets, or each call would make another window.
    return owner != nullptr ? owner->findChild<HelpWindow*>("HelpWindow") : nullptr;
}

namespace {

HelpWindow* ShowInOwnWindow(const QString& page, QWidget* owner) {
    HelpWindow* window = FindHelpWindow(owner);
    if (window == nullptr) {
        window = new HelpWindow(owner);
    }
    window->ShowPage(page);
    return window;
}

} // namespace

HelpWindow* OpenHelpPage(const QString& page, QWidget* owner, const QString& opener) {
    const QString program = QStandardPaths::findExecutable(opener);
    if (program.isEmpty()) {
        return ShowInOwnWindow(page, owner);
    }
    auto* process = new QProcess(owner);
    process->setProgram(program);
    process->setArguments({page});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, owner,
                     [process, page, owner](QProcess::ProcessError error) {
                         // A process that never started emits no finished signal, so it is freed
                         // here; after a crash finished still comes and does the work.
                         if (error == QProcess::FailedToStart) {
                             ShowInOwnWindow(page, owner);
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, owner,
                     [process, page, owner](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0) {
                             ShowInOwnWindow(page, owner);
                         }
                         process->deleteLater();
                     });
    process->start();
    return nullptr;
}
