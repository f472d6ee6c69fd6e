#include "ui/WindowPlacement.h"

#include "ui/UserSettings.h"

#include <QMainWindow>
#include <QScreen>

void PlaceFirstWindow(QMainWindow& window) {
    const QRect available = window.screen()->availableGeometry();
    // The frame the window manager adds is not known before the window is
    // shown; leave room for a usual one.
    const QSize frame(16, 40);
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    const QSize wanted = QSize(760, 560).expandedTo(window.sizeHint()).boundedTo(room);
    window.resize(wanted.expandedTo(window.minimumSizeHint()).boundedTo(room));
    window.move(available.topLeft() +
                QPoint((available.width() - window.width() - frame.width()) / 2,
                       (available.height() - window.height() - frame.height()) / 2));
    // The window where the user left it, when that still fits the screen.
    if (const QByteArray saved = UserSettings::WindowGeometry(); !saved.isEmpty()) {
        const QRect fitted = window.geometry();
        if (!window.restoreGeometry(saved) ||
            !window.screen()->availableGeometry().contains(window.frameGeometry())) {
            window.setGeometry(fitted);
        }
    }
}

void RememberWindowPlace(const QMainWindow& window) {
    UserSettings::SetWindowGeometry(window.saveGeometry());
}
