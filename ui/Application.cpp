/*
 * Wraps Qt's event delivery, so that a C++ exception from a handler ends in a message box instead
 * of unwinding into the event loop.
 */
#include "ui/Application.h"

#include "kelvane/Version.h"
#include "ui/ProgramIcon.h"

#include <QIcon>
#include <QMessageBox>

#include <exception>
#include <new>

KelvaneApplication::KelvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("kelvane");
    setApplicationDisplayName("Kelvane");
    setApplicationVersion(KELVANE_VERSION);
    setDesktopFileName("kelvane");
    setWindowIcon(ProgramIcon());
}

bool KelvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Comes before std::exception, its base class, which would otherwise catch it and show the
        // library's what() text.
        QMessageBox::critical(activeWindow(), applicationDisplayName(),
                              "Not enough memory for this command.");
    } catch (const std::exception& e) {
        QMessageBox::critical(activeWindow(), applicationDisplayName(), e.what());
    }
    return false;
}
