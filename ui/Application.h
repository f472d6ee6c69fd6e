// KelvaneApplication: the Qt application object of the desktop program.
//
// Sets the application's name, title and icon. An exception that escapes
// an event handler is shown in a message box and the program goes on, so a
// failed command (say, not enough memory for a morph) never ends it.
// UI thread only.
#pragma once

#include <QApplication>

class KelvaneApplication : public QApplication {
    Q_OBJECT
public:
    KelvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
