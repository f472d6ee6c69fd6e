// kelvane: the desktop program. Starts the application, the main window
// and its dialogs, and runs until the main window has closed.
#include "ui/Application.h"
#include "ui/EndingSignals.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"

int main(int argc, char** argv) {
    EndSavesCleanlyOnSignals();
    KelvaneApplication app(argc, argv);
    QtDialogs dialogs;
    TForm1 form1(dialogs);
    dialogs.Attach(&form1);
    form1.show();
    return app.exec();
}
