// A main window on scripted dialogs, with a folder of test sounds.
#pragma once

#include "ui/MainWindow.h"
#include "ui/PaintBox.h"
#include "ui/SignalImage.h"
#include "ui/TabSheet.h"

#include "ScriptedDialogs.h"
#include "TestWaves.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The Morph command returns at once and its result arrives later; these
// wait for its end as a user waits. False when it has not ended in time.
inline bool WaitForMorph(const TForm1& w, int timeoutMs = 120000) {
    return QTest::qWaitFor([&w] { return !w.Morphing(); }, timeoutMs);
}
inline bool MorphNow(TForm1& w) {
    w.MorphButtonClick();
    return WaitForMorph(w);
}

struct WindowFixture {
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
    QTemporaryDir folder;

    WindowFixture() : form(std::make_unique<TForm1>(dialogs)) {}

    QString Path(const QString& name) const { return folder.filePath(name); }

    // A sine file of count samples, loaded as bearer or modulation.
    QString Sine(const QString& name, std::int32_t count, std::int32_t rate = 44100) {
        const QString path = Path(name);
        WriteSineWave(path, count, rate);
        return path;
    }
    void LoadBearer(const QString& path) {
        dialogs.openAnswers.push_back(path);
        form->LoadOneButtonClick();
    }
    void LoadModulation(const QString& path) {
        dialogs.openAnswers.push_back(path);
        form->LoadTwoButtonClick();
    }

    // Shows the window with the Balance paint box at the given size.
    void ShowWithPaintBox(int width, int height) {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The two page controls share the height the window gains.
        for (int i = 0; i < 10; ++i) {
            const QSize box = form->MixPaintBox->size();
            if (box == QSize(width, height)) {
                break;
            }
            form->resize(form->size() + QSize(width - box.width(), 2 * (height - box.height())));
            QCoreApplication::processEvents();
        }
        QCOMPARE(form->MixPaintBox->size(), QSize(width, height));
    }
};
