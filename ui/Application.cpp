#include "ui/Application.h"

#include "kelvane/Version.h"
#include "ui/ProgramIcon.h"

#include <QIcon>
#include <QMessageBox>

#include <exception>
#include <new>

KelvaneApplication::KelvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName("Kelvane");
    setApplicationName("kelvane");
    setApplicationVersion(KELVANE_VERSION);
    setDesktopFileName("kelvane");
    setWindowIcon(ProgramIcon());
}

bool KelvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        QMessageBox::critical(activeWindow(), kApplicationTitle, kNoMemoryText);
    } catch (const std::exception& e) {
        QMessageBox::critical(activeWindow(), kApplicationTitle, e.what());
    }
    return false;
}
