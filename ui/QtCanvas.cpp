/*
 * Draws the Canvas calls on a QPainter. The setters only store pen and brush values here; each
 * drawing call reads them and passes them on, so a change affects later drawing only. Lines and
 * frames are built from filled rectangles rather than the painter's pen, which Ellipse and TextOut
 * set for themselves. MoveTo and LineTo share the current position, so successive LineTo calls
 * continue one path.
 */
#include "ui/QtCanvas.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 gives 255, 128, 0. Higher
// bits are ignored and the result is opaque.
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
    // At least 1, since LineTo uses the width as the thickness of its rectangles, and zero would
    // paint nothing.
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

// The frame is one pixel thick and lies inside the rectangle, whose right and bottom edges are
// excluded. It takes the brush's colour, whatever the brush style or the pen.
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
    // Stored before any drawing, so the position moves even when start and end coincide and
    // nothing is painted.
    m_Pos = QPoint(x, y);
    // Bresenham from the start point up to the end point, excluded. Pixels
    // in a row (or a column) go out as one span of whole logical pixels, so
    // that lines stay crisp at any device pixel ratio.
    const int dx = std::abs(x - from.x());
    const int dy = std::abs(y - from.y());
    const int stepX = x < from.x() ? -1 : 1;
    const int stepY = y < from.y() ? -1 : 1;
    const bool xMajor = dx >= dy;
    // One pixel per step of the longer axis; stopping at this count leaves out the end point,
    // which a following LineTo then paints as its start.
    const int steps = xMajor ? dx : dy;
    const int w = m_iPenWidth;
    // Width 3 gives offset 1, one pixel on either side of the line; width 2 gives 0, so the extra
    // pixel goes below or to the right.
    const int offset = (w - 1) / 2;
    const bool dotted = m_ePenStyle == PenStyle::psDot;

    int px = from.x();
    int py = from.y();
    // Starting at half the major length centres the minor steps. From (0,0) to (5,2) the error
    // starts at 2, and the spans are x 0-1 on row 0, 2-3 on row 1 and 4 on row 2.
    int error = (xMajor ? dx : dy) / 2;
    int runStart = xMajor ? px : py;
    int runLength = 0;
    const auto flush = [&](int fixed) {
        if (runLength == 0) {
            return;
        }
        // A span drawn leftward or upward starts at its far end: start 10, length 3, step -1 gives
        // 8.
        const int lo = std::min(runStart, runStart + (runLength - 1) * (xMajor ? stepX : stepY));
        if (xMajor) {
            m_Painter.fillRect(QRect(lo, fixed - offset, runLength, w), m_PenColor);
        } else {
            m_Painter.fillRect(QRect(fixed - offset, lo, w, runLength), m_PenColor);
        }
        runLength = 0;
    };
    for (int i = 0; i < steps; ++i) {
        // Dots are the even steps, counted anew for each LineTo; the odd ones end the span, so
        // each dot is one pixel long.
        const bool on = !dotted || i % 2 == 0;
        if (on) {
            if (runLength == 0) {
                runStart = xMajor ? px : py;
            }
            ++runLength;
        } else {
            flush(xMajor ? py : px);
        }
        // Advance along the major axis; a minor step ends the current span.
        error -= xMajor ? dy : dx;
        if (xMajor) {
            px += stepX;
        } else {
            py += stepY;
        }
        if (error < 0) {
            // The flush must come before the minor step: the collected pixels still belong to the
            // old row or column.
            flush(xMajor ? py : px);
            error += xMajor ? dx : dy;
            if (xMajor) {
                py += stepY;
            } else {
                px += stepX;
            }
        }
    }
    // The last span has no minor step after it to paint it.
    flush(xMajor ? py : px);
}

void QtCanvas::Ellipse(const CanvasRect& box) {
    if (box.right <= box.left || box.bottom <= box.top) {
        return;
    }
    ApplyPen();
    m_Painter.setBrush(CurrentBrush());
    // A QRect ellipse with a 1-pixel pen covers the box's pixels, right and
    // bottom edges excluded.
    m_Painter.drawEllipse(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1));
}

void QtCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) {
    const QString s = QString::fromStdString(text);
    const QFontMetrics metrics(m_Painter.font());
    if (m_eBrushStyle == BrushStyle::bsSolid) {
        m_Painter.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()),
                           m_BrushColor);
    }
    // Text is black whatever SetPenColor was given. y is the top of the line, while drawText wants
    // the baseline, hence the ascent.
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
    // Right and bottom are one past the last pixel, as the drawing calls expect: left 10 and width
    // 100 give 110, where QRect::right() would say 109.
    return {m_Area.left(), m_Area.top(), m_Area.left() + m_Area.width(),
            m_Area.top() + m_Area.height()};
}
