// CurveEditor: draws a mix function with the left mouse button.
//
// Binds a Block (not owned) to the PaintBox it is drawn in (not owned) and
// turns presses and drags into values: the index is n * X / (box width + 1),
// the value runs linearly from the top of the range at the plot area's top
// row to the bottom of the range at its bottom row, and positions outside the
// box are held at its edges. A fast drag is joined to the previous position
// by a straight line; a press, and the position after one left of the box,
// start afresh, on a box of any width. Only the columns touched are
// repainted (on a box wider than the function has points, with the lines
// to the points beside them).
//
// The mapping uses the box's logical size, the size its owner's mouse
// coordinates are in.
//
// Zoomed in (SetView: the element positions at the box's left and right
// edges), a position writes the element nearest to it among those shown,
// so a stroke changes only the indices it covers; the whole box is
// repainted. UI thread only.
#pragma once

#include "plot/PlotBox.h"
#include "plot/SignalPlot.h"

#include <cstdint>
#include <optional>

class Block;
class PaintBox;

class CurveEditor {
public:
    explicit CurveEditor(Block* pBlock);

    void SetPaintBox(PaintBox* pPaintBox);
    void SetRange(double dMin, double dMax);
    void GetRange(double& dMin, double& dMax) const;

    // X, Y: a mouse position in the box's client coordinates; bDown: a press
    // of the left button. (-1, -1) is the release. Returns true when the
    // call wrote into the function.
    bool HandleMouse(std::int32_t X, std::int32_t Y, bool bDown);

    static void Clamp(std::int32_t& value, std::int32_t lo, std::int32_t hi);

    // None: the whole function across the box.
    void SetView(std::optional<PlotView> view) { m_View = view; }
    const std::optional<PlotView>& View() const { return m_View; }
    // The element a position in the box writes, as HandleMouse maps it.
    std::int32_t IndexAt(std::int32_t X) const;
    // The value a row writes (snapped when a snap step is set).
    double ValueAt(std::int32_t Y) const;
    // Values written are rounded to multiples of step (0: not at all) and
    // kept inside the range.
    void SetSnap(double step) { m_dSnap = step; }
    // The element and value written last, by a stroke or a tool; none yet.
    struct Point {
        std::int32_t index = 0;
        double value = 0.0;
    };
    const std::optional<Point>& LastPoint() const { return m_LastPoint; }
    void SetLastPoint(std::optional<Point> point) { m_LastPoint = point; }

private:
    // The box's geometry as the pointer meets it; needs the paint box.
    PlotBox Box() const;

    Block* m_pBlock;
    PaintBox* m_pPaintBox = nullptr;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    bool m_bDown = false;
    std::int32_t m_iLastX = -1;
    std::optional<PlotView> m_View;
    double m_dSnap = 0.0;
    std::optional<Point> m_LastPoint;
};
