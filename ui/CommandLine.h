// CommandLine: the window's arguments, kelvane [Qt options] [FILE...].
//
// A session (.kelvane) opens alone; other files are sound files, loaded as
// the bearer and then the modulation (two at most), except a .mix file,
// which loads the curves. --help and --version print and end the program;
// an unknown option, or files that do not fit those rules, are a usage
// error (exit status 2). "--" ends the options. Names are file paths,
// absolute against the working folder.
//
// The files are opened by the window's own commands, with their questions
// and messages: a file that cannot be read is told in its box and the
// window stays. UI thread for OpenFiles; the rest are pure functions.
#pragma once

#include <QString>
#include <QStringList>

class TForm1;

struct WindowArguments {
    enum class Action { Open, Help, Version, Usage };
    Action action = Action::Open;
    QString session;    // empty: none
    QStringList sounds; // the bearer, then the modulation
    QString mix;        // empty: none
    QString error;      // for Usage: what is wrong
};

// args: the arguments after the program's name, Qt's options taken out.
WindowArguments ParseWindowArguments(const QStringList& args);
// Help or Version when args ask for one before any "--", else Open: what
// can be answered before Qt starts (and needs a display), Qt's options
// still among args.
WindowArguments::Action EarlyAction(const QStringList& args);
QString WindowHelpText();

// Opens what the arguments name in the window.
void OpenFiles(TForm1& window, const WindowArguments& arguments);
