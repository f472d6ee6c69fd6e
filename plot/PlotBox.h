// PlotBox: where the plot of a Block puts its parts inside a box, and which
// element and value lie under a point of it: the one geometry that the
// drawing (DrawBlock, DrawSignal) and the curve editor share.
//
// A box of height H keeps a label strip of S = text height + 4 rows at its
// top and at its bottom; the plot area between them holds P = H - 2 S rows,
// over which the values run linearly from the top of the range (row S) to
// its bottom (row H - S). Across a box of width W, column X lies over
// element n X / D of n, D = W + 1.
//
// The editor measures the whole box; the window paints the curve into a
// rectangle one row shorter (box height - 1), so the pointer and the drawn
// curve may differ by that row. A value type; no Qt.
#pragma once

#include "plot/Canvas.h"

#include <cstdint>

struct PlotBox {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t strip = 0; // S

    // The strip of a font whose text is textHeight high.
    static constexpr std::int32_t Strip(std::int32_t textHeight) { return textHeight + 4; }
    static PlotBox Of(std::int32_t width, std::int32_t height, std::int32_t textHeight) {
        return {width, height, Strip(textHeight)};
    }
    static PlotBox Of(const CanvasRect& rect, std::int32_t textHeight) {
        return Of(rect.Width(), rect.Height(), textHeight);
    }

    std::int32_t PlotHeight() const { return height - 2 * strip; }   // P
    std::int64_t Columns() const { return std::int64_t{width} + 1; } // D
    // The plot area of rect, a rectangle of this box's size.
    CanvasRect PlotArea(const CanvasRect& rect) const {
        return {rect.left, rect.top + strip, rect.right, rect.bottom - strip};
    }
    // The element under column x of n elements: n x / D, toward zero and
    // not held inside 0 ... n - 1.
    std::int64_t ElementAt(std::int32_t n, std::int32_t x) const {
        return std::int64_t{n} * x / Columns();
    }
    // The row y held inside the plot area, S ... H - S (S in a box too low
    // for a plot area).
    std::int32_t HeldRow(std::int32_t y) const {
        return y < strip ? strip : y > height - strip ? height - strip : y;
    }
    // The value under row y (held inside the plot area) for the range
    // yMin ... yMax, yMax at the top.
    double ValueAt(std::int32_t y, double yMin, double yMax) const {
        return yMax - (yMax - yMin) / PlotHeight() * (HeldRow(y) - strip);
    }
};
