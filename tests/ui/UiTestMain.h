// The main function of a Qt Test executable of the desktop program: no
// native dialogs, so that a dialog left open can be found and closed.
#pragma once

#include <QApplication>
#include <QTest>

#define KELVANE_UI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv) {                                                              \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                   \
        QApplication app(argc, argv);                                                              \
        app.setApplicationDisplayName("Kelvane");                                                  \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
