#include "ui/QtCanvas.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

QColor ToQColor(CanvasColor color) {
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

QtCanvas::QtCanvas(QPainter& painter, const QRect& area) : m_Painter(painter), m_Area(area) {
    m_Painter.setRenderHint(QPainter::Antialiasing, false);
    m_Painter.setRenderHint(QPainter::TextAntialiasing, true);
}

void QtCanvas::SetPenColor(CanvasColor color) {
    m_PenColor = ToQColor(color);
}
void QtCanvas::SetPenStyle(PenStyle style) {
    m_ePenStyle = style;
}
void QtCanvas::SetPenWidth(std::int32_t width) {
    m_iPenWidth = std::max<std::int32_t>(1, width);
}
void QtCanvas::SetBrushColor(CanvasColor color) {
    m_BrushColor = ToQColor(color);
}
void QtCanvas::SetBrushStyle(BrushStyle style) {
    m_eBrushStyle = style;
}

QBrush QtCanvas::CurrentBrush() const {
    return m_eBrushStyle == BrushStyle::bsSolid ? QBrush(m_BrushColor) : QBrush(Qt::NoBrush);
}

void QtCanvas::ApplyPen() {
    QPen pen(m_PenColor);
    pen.setWidth(m_iPenWidth);
    pen.setStyle(m_ePenStyle == PenStyle::psDot ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    m_Painter.setPen(pen);
}

void QtCanvas::FillRect(const CanvasRect& rect) {
    if (m_eBrushStyle == BrushStyle::bsSolid && rect.right > rect.left && rect.bottom > rect.top) {
        m_Painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), m_BrushColor);
    }
}

void QtCanvas::FrameRect(const CanvasRect& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    const int w = rect.Width();
    const int h = rect.Height();
    m_Painter.fillRect(QRect(rect.left, rect.top, w, 1), m_BrushColor);
    m_Painter.fillRect(QRect(rect.left, rect.bottom - 1, w, 1), m_BrushColor);
    m_Painter.fillRect(QRect(rect.left, rect.top, 1, h), m_BrushColor);
    m_Painter.fillRect(QRect(rect.right - 1, rect.top, 1, h), m_BrushColor);
}

void QtCanvas::MoveTo(std::int32_t x, std::int32_t y) {
    m_Pos = QPoint(x, y);
}

void QtCanvas::LineTo(std::int32_t x, std::int32_t y) {
    const QPoint from = m_Pos;
    const QPoint to(x, y);
    m_Pos = to;
    if (from == to) {
        return;
    }
    const bool solidThin = m_ePenStyle == PenStyle::psSolid && m_iPenWidth == 1;
    if (solidThin && (from.x() == to.x() || from.y() == to.y())) {
        // Straight runs as exact pixel spans, the end point excluded.
        const int x0 = std::min(from.x(), to.x() + (to.x() < from.x() ? 1 : 0));
        const int y0 = std::min(from.y(), to.y() + (to.y() < from.y() ? 1 : 0));
        const int w = from.x() == to.x() ? 1 : std::abs(to.x() - from.x());
        const int h = from.y() == to.y() ? 1 : std::abs(to.y() - from.y());
        m_Painter.fillRect(QRect(x0, y0, w, h), m_PenColor);
        return;
    }
    // Through the pixel centres, so that a 1-pixel pen covers whole device
    // pixels at any device pixel ratio.
    ApplyPen();
    m_Painter.setBrush(Qt::NoBrush);
    m_Painter.drawLine(QPointF(from) + QPointF(0.5, 0.5), QPointF(to) + QPointF(0.5, 0.5));
}

void QtCanvas::Ellipse(const CanvasRect& box) {
    if (box.right <= box.left || box.bottom <= box.top) {
        return;
    }
    ApplyPen();
    m_Painter.setBrush(CurrentBrush());
    m_Painter.drawEllipse(
        QRectF(box.left + 0.5, box.top + 0.5, box.Width() - 1.0, box.Height() - 1.0));
}

void QtCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) {
    const QString s = QString::fromStdString(text);
    const QFontMetrics metrics(m_Painter.font());
    if (m_eBrushStyle == BrushStyle::bsSolid) {
        m_Painter.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()),
                           m_BrushColor);
    }
    m_Painter.setPen(Qt::black);
    m_Painter.drawText(QPoint(x, y + metrics.ascent()), s);
}

std::int32_t QtCanvas::TextWidth(const std::string& text) const {
    return QFontMetrics(m_Painter.font()).horizontalAdvance(QString::fromStdString(text));
}

std::int32_t QtCanvas::TextHeight(const std::string&) const {
    return CanvasTextHeight(m_Painter.font());
}

std::int32_t CanvasTextHeight(const QFont& font) {
    return QFontMetrics(font).height();
}

CanvasRect QtCanvas::ClipRect() const {
    return {m_Area.left(), m_Area.top(), m_Area.left() + m_Area.width(),
            m_Area.top() + m_Area.height()};
}
