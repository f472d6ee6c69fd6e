// The main function of a Qt Test executable of the desktop program: no
// native dialogs, so that a dialog left open can be found and closed, and
// settings in a folder of the test's own, empty at start.
#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#define KELVANE_UI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv) {                                                              \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                   \
        QApplication app(argc, argv);                                                              \
        const QTemporaryDir settingsFolder;                                                        \
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());  \
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());     \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
