/*
 * Lets a page take dropped sound files: the drag handlers accept what DroppedWave finds, and the
 * drop passes the file name to OnWaveDropped from a later turn of the event loop.
 */
#include "ui/TabSheet.h"

#include "ui/SoundLoading.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

TabSheet::TabSheet(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
}

std::optional<QString> TabSheet::DroppedWave(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && IsDroppableSound(url.toLocalFile())) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

void TabSheet::dragEnterEvent(QDragEnterEvent* event) {
    if (OnWaveDropped && DroppedWave(event->mimeData())) {
        event->acceptProposedAction();
    }
}

// Repeats the test made on entry, since Qt asks again as the pointer moves.
void TabSheet::dragMoveEvent(QDragMoveEvent* event) {
    if (OnWaveDropped && DroppedWave(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void TabSheet::dropEvent(QDropEvent* event) {
    const std::optional<QString> fileName = DroppedWave(event->mimeData());
    if (!OnWaveDropped || !fileName) {
        return;
    }
    event->acceptProposedAction();
    // The name is copied because the event and its data are gone when the timer fires. With the
    // page as context the call is dropped if the page is destroyed first, and the handler is
    // tested again as it may have been cleared meanwhile.
    QTimer::singleShot(0, this, [this, name = *fileName] {
        if (OnWaveDropped) {
            OnWaveDropped(name);
        }
    });
}
