// Canvas: the drawing surface that the plot of a Block draws on.
//
// The signal library knows nothing of a window system; a front end
// implements this interface over its own painter (the desktop program over
// QPainter). Coordinates are pixels of the surface. As in the classic GDI
// model a rectangle excludes its right and bottom edge and a line excludes
// its end point. Pen, brush and font persist between calls until changed.
//
// Thread safety: an implementation belongs to the thread that paints.
#pragma once

#include <cstdint>
#include <string>

// Colours as 0xRRGGBB.
using CanvasColor = std::uint32_t;
constexpr CanvasColor clBlack = 0x000000;
constexpr CanvasColor clGray = 0x808080;
constexpr CanvasColor clSilver = 0xC0C0C0;
constexpr CanvasColor clWhite = 0xFFFFFF;

enum class PenStyle { psSolid, psDot };
enum class BrushStyle { bsSolid, bsClear };

struct CanvasRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void SetPenColor(CanvasColor color) = 0;
    virtual void SetPenStyle(PenStyle style) = 0;
    virtual void SetPenWidth(std::int32_t width) = 0;
    virtual void SetBrushColor(CanvasColor color) = 0;
    virtual void SetBrushStyle(BrushStyle style) = 0;

    // Fills the rectangle with the brush.
    virtual void FillRect(const CanvasRect& rect) = 0;
    // Draws a 1-pixel border just inside the rectangle with the brush colour.
    virtual void FrameRect(const CanvasRect& rect) = 0;
    virtual void MoveTo(std::int32_t x, std::int32_t y) = 0;
    // Draws with the pen from the current position to (x, y), excluded, and
    // makes (x, y) the current position.
    virtual void LineTo(std::int32_t x, std::int32_t y) = 0;
    // Outlines with the pen and fills with the brush the ellipse inside the
    // bounding box; the current position does not change.
    virtual void Ellipse(const CanvasRect& box) = 0;
    // Writes text with its top-left corner at (x, y), on the brush when the
    // brush is solid.
    virtual void TextOut(std::int32_t x, std::int32_t y, const std::string& text) = 0;
    virtual std::int32_t TextWidth(const std::string& text) const = 0;
    virtual std::int32_t TextHeight(const std::string& text) const = 0;
    // The area that drawing reaches; for a picture, the whole picture.
    virtual CanvasRect ClipRect() const = 0;
};
