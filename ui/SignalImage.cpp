#include "ui/SignalImage.h"

#include "block/Block.h"
#include "ui/QtCanvas.h"
#include "ui/SignalPictures.h"

#include <QPaintEvent>
#include <QPainter>

SignalImage::SignalImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SignalImage::ShowBlock(const Block* block, const QString& title) {
    m_eContent = block != nullptr ? Content::Signal : Content::NoSignal;
    m_pBlock = block;
    m_Title = title;
    Redraw();
    repaint();
}

void SignalImage::ShowNoSignal() {
    ShowBlock(nullptr, QString());
}

void SignalImage::Clear() {
    m_eContent = Content::Empty;
    m_pBlock = nullptr;
    m_Title.clear();
    Redraw();
    repaint();
}

void SignalImage::Redraw() {
    const qreal ratio = devicePixelRatioF();
    m_Picture = QImage(size() * ratio, QImage::Format_RGB32);
    m_Picture.setDevicePixelRatio(ratio);
    if (m_Picture.isNull()) {
        return;
    }
    m_Picture.fill(palette().base().color());
    QPainter painter(&m_Picture);
    painter.setFont(font());
    QtCanvas canvas(painter, rect());
    switch (m_eContent) {
    case Content::Empty:
        break;
    case Content::NoSignal:
        DrawNoSignal(canvas);
        break;
    case Content::Signal:
        m_pBlock->DrawBlock(canvas, 0.0, 0.0, 0, 0);
        DrawTitle(canvas, width(), m_Title.toStdString());
        break;
    }
}

void SignalImage::paintEvent(QPaintEvent* event) {
    if (m_Picture.size() != size() * devicePixelRatioF() ||
        m_Picture.devicePixelRatio() != devicePixelRatioF()) {
        Redraw();
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), m_Picture);
}

void SignalImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Redraw();
}
