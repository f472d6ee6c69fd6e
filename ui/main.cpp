// kelvane: the desktop program. Starts the application, the main window
// and its dialogs, opens the files the command line names (CommandLine.h),
// and runs until the main window has closed.
#include "kelvane/Version.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/EndingSignals.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"

#include <QTimer>

#include <cstdio>

namespace {

constexpr int kUsageError = 2;

QStringList Arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

// The answer to --help or --version; false when there is none to give.
bool Answered(WindowArguments::Action action) {
    if (action == WindowArguments::Action::Help) {
        std::fputs(qPrintable(WindowHelpText()), stdout);
        return true;
    }
    if (action == WindowArguments::Action::Version) {
        std::puts("kelvane " KELVANE_VERSION);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    EndSavesCleanlyOnSignals();
    // Answered before Qt starts, so that they need no display.
    if (Answered(EarlyAction(Arguments(argc, argv)))) {
        return 0;
    }
    KelvaneApplication app(argc, argv);
    // Qt has taken out its own options.
    const WindowArguments arguments = ParseWindowArguments(QApplication::arguments().mid(1));
    if (arguments.action == WindowArguments::Action::Usage) {
        std::fprintf(stderr, "kelvane: %s\nTry 'kelvane --help'.\n", qPrintable(arguments.error));
        return kUsageError;
    }
    if (Answered(arguments.action)) {
        return 0;
    }
    QtDialogs dialogs;
    TForm1 form1(dialogs);
    dialogs.Attach(&form1);
    form1.show();
    // Once the window is on the screen, which its questions are centred on.
    QTimer::singleShot(0, &form1, [&form1, &arguments] { OpenFiles(form1, arguments); });
    return app.exec();
}
