// SignalPlot: the block plot for sounds of any length and for a part of
// them seen closer.
//
// DrawSignal draws as Block::DrawBlock does (white label strips, silver plot
// area, a curve of the elements), with three additions a long sound or a
// zoomed picture needs:
//  - a MinMaxPyramid of the block answers the column extremes and the
//    automatic range, so the picture of an hour of sound costs about as much
//    as that of a second; the picture is the same as without it;
//  - a view: the fractional element positions shown at the left and the
//    right edge of the rectangle, so that pictures of blocks of different
//    lengths line up at any zoom; without one the whole block is drawn
//    exactly as DrawBlock draws it;
//  - an underlay, drawn onto the plot area before the zero line and the
//    curve (the sound behind a mix function).
// The automatic range always spans the whole block, so that zooming does
// not rescale the picture.
//
// DrawEnvelope draws only the per-column span of a sound's elements in one
// colour, for an underlay. Thread safety: as DrawBlock, pure over the block.
#pragma once

#include "block/Block.h"
#include "plot/Canvas.h"
#include "plot/MinMaxPyramid.h"

#include <cstdint>
#include <functional>
#include <optional>

// Element positions at the left edge and at the right edge of the picture.
struct PlotView {
    double dFirst = 0.0;
    double dLast = 0.0;
};

// The view of the part first ... last (fractions 0 ... 1 of the whole) of
// a block of n elements: fraction f is element position f * (n - 1).
PlotView FractionView(std::int32_t n, double first, double last);

using PlotUnderlay = std::function<void(Canvas& canvas, const CanvasRect& plotArea)>;

struct PlotOptions {
    const MinMaxPyramid* pPyramid = nullptr; // built from the block drawn
    std::optional<PlotView> view;            // none: the whole block
    PlotUnderlay underlay;
};

// yMin == yMax asks for an automatic range, as in DrawBlock.
void DrawSignal(const Block& block, Canvas& canvas, const CanvasRect& rect, double yMin,
                double yMax, const PlotOptions& options);

// The span of the elements in each column of area under view, between
// -peak and +peak of the whole block (peak: its largest magnitude), in
// colour; nothing for a silent block.
void DrawEnvelope(const Block& block, const MinMaxPyramid* pyramid, Canvas& canvas,
                  const CanvasRect& area, const PlotView& view, CanvasColor colour);
