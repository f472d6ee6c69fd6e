#include "ui/CommandLine.h"

#include "ui/MainWindow.h"
#include "ui/SessionFile.h"

namespace {

bool HasSuffix(const QString& name, const char* suffix) {
    return name.endsWith(QString(".") + suffix, Qt::CaseInsensitive);
}

WindowArguments Usage(const QString& error) {
    WindowArguments arguments;
    arguments.action = WindowArguments::Action::Usage;
    arguments.error = error;
    return arguments;
}

} // namespace

WindowArguments::Action EarlyAction(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            return WindowArguments::Action::Help;
        }
        if (arg == "--version") {
            return WindowArguments::Action::Version;
        }
    }
    return WindowArguments::Action::Open;
}

WindowArguments ParseWindowArguments(const QStringList& args) {
    WindowArguments arguments;
    bool options = true;
    for (const QString& arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && arg.startsWith('-') && arg != "-") {
            const WindowArguments::Action early = EarlyAction({arg});
            if (early != WindowArguments::Action::Open) {
                arguments.action = early;
                return arguments;
            }
            return Usage(QString("unknown option '%1'").arg(arg));
        }
        const QString path = AbsoluteFilePath(arg);
        if (IsSessionFileName(arg)) {
            if (!arguments.session.isEmpty()) {
                return Usage("opens one session at a time");
            }
            arguments.session = path;
        } else if (HasSuffix(arg, "mix")) {
            if (!arguments.mix.isEmpty()) {
                return Usage("loads one .mix file at a time");
            }
            arguments.mix = path;
        } else {
            if (arguments.sounds.size() == 2) {
                return Usage("loads two sound files at most: the bearer and the modulation");
            }
            arguments.sounds << path;
        }
    }
    if (!arguments.session.isEmpty() && (!arguments.sounds.isEmpty() || !arguments.mix.isEmpty())) {
        return Usage("a session opens alone; it names its own sounds and curves");
    }
    return arguments;
}

QString WindowHelpText() {
    return "Usage: kelvane [Qt options] [FILE...]\n"
           "Morphs two recorded sounds into a third, in a window.\n"
           "\n"
           "Files:\n"
           "  SESSION.kelvane   opens the session (alone) and makes its result again\n"
           "  SOUND [SOUND]     loads the first as the bearer, the second as the\n"
           "                    modulation\n"
           "  CURVES.mix        loads the Balance and Compression curves\n"
           "\n"
           "Options:\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "  --         the arguments after it are files\n"
           "\n"
           "Qt's options (-platform NAME, -style NAME, -reverse, ...) are taken too.\n"
           "\n"
           "Exit status: 0 when the window was closed, 2 usage error.\n";
}

void OpenFiles(TForm1& window, const WindowArguments& arguments) {
    if (!arguments.session.isEmpty()) {
        window.OpenSessionFile(arguments.session);
        return;
    }
    if (!arguments.sounds.isEmpty()) {
        window.LoadBearerFile(arguments.sounds.at(0));
    }
    if (arguments.sounds.size() > 1) {
        window.LoadModulationFile(arguments.sounds.at(1));
    }
    if (!arguments.mix.isEmpty()) {
        window.LoadMixFile(arguments.mix);
    }
}
