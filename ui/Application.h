// KelvaneApplication: the Qt application object of the desktop program.
//
// Sets the application's name and icon. Its title, "Kelvane", is the title
// of the message boxes that take it (kApplicationTitle); it is not Qt's
// display name, which Qt would append to every window's caption on X11
// ("Kelvane 0.91 — Kelvane", "Channel to use — Kelvane"). An exception that escapes
// an event handler is shown in a message box and the program goes on, so a
// failed command (say, not enough memory for a morph) never ends it.
// UI thread only.
#pragma once

#include <QApplication>

inline constexpr char kApplicationTitle[] = "Kelvane";
// What a command that ran out of memory says.
inline constexpr char kNoMemoryText[] = "Not enough memory for this command.";

class KelvaneApplication : public QApplication {
    Q_OBJECT
public:
    KelvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
