#include "ui/PaintBox.h"

#include "ui/QtCanvas.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// Client coordinates in whole logical pixels; a position just left of the
// box is -1, not 0.
QPoint ClientPoint(const QMouseEvent* event) {
    const QPointF p = event->position();
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

} // namespace

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Moves without a button tell the pointer's readout; the editor draws
    // only while its button is held.
    setMouseTracking(true);
}

void PaintBox::leaveEvent(QEvent* event) {
    emit PointerLeft();
    QWidget::leaveEvent(event);
}

void PaintBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // Rows the owner leaves alone read as the picture's white background.
    painter.fillRect(rect(), Qt::white);
    if (OnPaint) {
        QtCanvas canvas(painter, rect());
        OnPaint(canvas);
    }
}

void PaintBox::contextMenuEvent(QContextMenuEvent* event) {
    if (OnContextMenu) {
        OnContextMenu(event->globalPos());
        event->accept();
    }
}

void PaintBox::mousePressEvent(QMouseEvent* event) {
    m_Modifiers = event->modifiers();
    const QPoint p = ClientPoint(event);
    if (OnMouseDown) {
        OnMouseDown(event->button(), p.x(), p.y());
    }
    // What the press wrote is read out at once, not at the next move.
    emit PointerMoved(p);
}

void PaintBox::mouseMoveEvent(QMouseEvent* event) {
    m_Modifiers = event->modifiers();
    const QPoint p = ClientPoint(event);
    if (OnMouseMove) {
        OnMouseMove(p.x(), p.y());
    }
    emit PointerMoved(p);
}

void PaintBox::mouseReleaseEvent(QMouseEvent* event) {
    m_Modifiers = event->modifiers();
    const QPoint p = ClientPoint(event);
    if (OnMouseUp) {
        OnMouseUp(event->button(), p.x(), p.y());
    }
}

// A double click is a second press for drawing.
void PaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}
