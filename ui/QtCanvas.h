// QtCanvas: the signal library's Canvas over a QPainter.
//
// Coordinates are the painter's logical pixels; on a high-DPI surface the
// painter scales them, and lines, fills and text come out at the device's
// resolution. Drawing is aliased so that one logical pixel covers whole
// device pixels. The canvas does not own the painter; it lives for one paint.
#pragma once

#include "plot/Canvas.h"

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>

class QtCanvas : public Canvas {
public:
    // area is what ClipRect reports: the picture or the box being painted.
    QtCanvas(QPainter& painter, const QRect& area);

    void SetPenColor(CanvasColor color) override;
    void SetPenStyle(PenStyle style) override;
    void SetPenWidth(std::int32_t width) override;
    void SetBrushColor(CanvasColor color) override;
    void SetBrushStyle(BrushStyle style) override;

    void FillRect(const CanvasRect& rect) override;
    void FrameRect(const CanvasRect& rect) override;
    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void Ellipse(const CanvasRect& box) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::string& text) override;
    std::int32_t TextWidth(const std::string& text) const override;
    std::int32_t TextHeight(const std::string& text) const override;
    CanvasRect ClipRect() const override;

private:
    void ApplyPen();
    QBrush CurrentBrush() const;

    QPainter& m_Painter;
    QRect m_Area;
    QColor m_PenColor{Qt::black};
    PenStyle m_ePenStyle = PenStyle::psSolid;
    std::int32_t m_iPenWidth = 1;
    QColor m_BrushColor{Qt::white};
    BrushStyle m_eBrushStyle = BrushStyle::bsSolid;
    QPoint m_Pos;
};

QColor ToQColor(CanvasColor color);
// The height of a line of text in font, as TextHeight reports it for any text.
std::int32_t CanvasTextHeight(const QFont& font);
