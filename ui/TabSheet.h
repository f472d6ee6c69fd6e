// TabSheet: a page of a page control; the Bearer and Modulation pages also
// take sound files dropped onto them.
//
// With OnWaveDropped set, a drag that carries a local sound file the program
// reads (by its name: IsDroppableSound) is accepted anywhere on the page,
// and the first such file is handed over once the drop has completed, so
// that the drag source is not kept waiting by a dialog the load may open.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

class TabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TabSheet(QWidget* parent = nullptr);

    std::function<void(const QString& fileName)> OnWaveDropped;

    // The first local sound file among the dragged data, if any.
    static std::optional<QString> DroppedWave(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
