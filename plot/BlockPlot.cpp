// The plot of a Block: a curve of its elements inside a rectangle of a
// Canvas, with white label strips above and below a silver plot area.
#include "block/Block.h"
#include "block/BlockAssert.h"
#include "plot/Canvas.h"
#include "plot/PlotBox.h"
#include "plot/SignalPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pixel coordinates are truncated toward zero. Values far outside an
// explicit range (a hand-made .mix file can hold any finite number) are held
// well beyond any surface first, so the conversion to an integer stays defined.
std::int32_t ToPixel(double value) {
    constexpr double kLimit = 1.0e7;
    if (!(value > -kLimit)) {
        return static_cast<std::int32_t>(-kLimit);
    }
    if (value > kLimit) {
        return static_cast<std::int32_t>(kLimit);
    }
    return static_cast<std::int32_t>(value);
}

// An element index from a position, held inside lo ... hi.
std::int32_t ToIndex(double position, std::int32_t lo, std::int32_t hi) {
    if (!(position > lo)) {
        return lo;
    }
    if (position >= hi) {
        return hi;
    }
    return static_cast<std::int32_t>(position);
}

// Below this many index steps the single-precision column arithmetic the
// pictures have always used is exact enough; above it a column boundary
// would drift by whole elements, so the long ones are computed in double.
constexpr std::int64_t kFloatSteps = std::int64_t{1} << 24;

// The last element of column c (and the first of column c + 1) when
// elements kd ... kf are spread over W columns.
std::int32_t ColumnLast(std::int32_t c, std::int32_t kd, std::int32_t kf, std::int32_t W,
                        float sx) {
    const std::int64_t steps = std::int64_t{kf} - kd;
    const double offset = steps < kFloatSteps
                              ? static_cast<float>(c + 1) / sx + 0.5
                              : static_cast<double>(c + 1) * static_cast<double>(steps) / W + 0.5;
    return ToIndex(kd + std::floor(offset), kd, kf);
}

// General format, 15 significant digits, no trailing zeros: 5 reads "5".
std::string RangeLabel(double value, const char* unit) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return std::string(text) + unit;
}

// The extremes of a range, from the pyramid when there is one.
struct RangeFinder {
    const Block& block;
    const MinMaxPyramid* pPyramid;

    ValueRange operator()(std::int32_t kd, std::int32_t kf) const {
        if (pPyramid != nullptr && pPyramid->Size() == block.GetSize()) {
            return pPyramid->Find(block, kd, kf);
        }
        const Extremes e = block.FindExtremes(kd, kf);
        return {e.dMax, e.dMin};
    }
};

// One stroke from the row of the largest to the row of the smallest value,
// at least one pixel long.
template <typename Row>
void ColumnStroke(Canvas& canvas, std::int32_t x, const ValueRange& range, const Row& row) {
    const std::int32_t top = row(range.dMax);
    std::int32_t bottom = row(range.dMin);
    if (top == bottom) {
        bottom = top + 1;
    }
    canvas.MoveTo(x, top);
    canvas.LineTo(x, bottom);
}

// The next point of a polyline, the first one moved to; a marker circles
// each point when asked.
void PolylinePoint(Canvas& canvas, std::int32_t x, std::int32_t y, bool first, bool marker) {
    if (first) {
        canvas.MoveTo(x, y);
    } else {
        canvas.LineTo(x, y);
    }
    if (marker) {
        canvas.Ellipse({x - 2, y - 2, x + 2, y + 2});
    }
}

// The curve of elements kd ... kf spread over the whole width.
template <typename Row>
void WholeCurve(const Block& block, Canvas& canvas, const CanvasRect& plot, std::int32_t kd,
                std::int32_t kf, const RangeFinder& find, const Row& row) {
    const std::int32_t W = plot.Width();
    // The scales are single precision, as the pictures have always been drawn.
    const float sx = static_cast<float>(W) / static_cast<float>(kf - kd);
    const bool bMarkers = sx > 3.0f;
    const std::int64_t N = std::int64_t{kf} - kd + 1;
    if (N < W) {
        for (std::int32_t k = kd; k <= kf; ++k) {
            PolylinePoint(canvas, ToPixel((k - kd) * sx + plot.left), row(block.At(k)), k == kd,
                          bMarkers);
        }
        return;
    }
    std::int32_t first = kd;
    for (std::int32_t c = 0; c < W; ++c) {
        const std::int32_t last = ColumnLast(c, kd, kf, W, sx);
        ColumnStroke(canvas, plot.left + c, find(first, last), row);
        first = last;
    }
}

// The curve of the element positions view.dFirst ... view.dLast, which may
// reach beyond the block on either side.
template <typename Row>
void ViewCurve(const Block& block, Canvas& canvas, const CanvasRect& plot, const PlotView& view,
               const RangeFinder& find, const Row& row, bool markers = true) {
    const std::int32_t W = plot.Width();
    const std::int32_t last = block.GetSize() - 1;
    const double span = view.dLast - view.dFirst;
    if (W <= 0 || !(span > 0.0)) {
        return;
    }
    const double sx = W / span;
    if (span >= W) {
        // As in the whole picture: neighbouring columns share their boundary.
        std::int32_t first = ToIndex(std::round(view.dFirst), 0, last);
        for (std::int32_t c = 0; c < W; ++c) {
            const double end = view.dFirst + (c + 1) / sx;
            const std::int32_t to = ToIndex(std::round(end), 0, last);
            if (end >= 0.0 && view.dFirst + c / sx <= last) {
                ColumnStroke(canvas, plot.left + c, find(first, to), row);
            }
            first = to;
        }
        return;
    }
    // Fewer elements than columns: a line through them, from the one left
    // of the picture to the one right of it.
    const bool bMarkers = markers && sx > 3.0;
    const std::int32_t from = ToIndex(std::floor(view.dFirst), 0, last);
    const std::int32_t to = ToIndex(std::ceil(view.dLast), 0, last);
    for (std::int32_t k = from; k <= to; ++k) {
        PolylinePoint(canvas, ToPixel(std::floor((k - view.dFirst) * sx) + plot.left),
                      row(block.At(k)), k == from, bMarkers);
    }
}

struct PlotCall {
    std::int32_t kd = 0;
    std::int32_t kf = -1;
    double yMin = 0.0;
    double yMax = 0.0;
    std::int32_t nGridX = 0;
    std::int32_t nGridY = 0;
    bool bLog = false;
    const MinMaxPyramid* pPyramid = nullptr;
    const PlotView* pView = nullptr;
    const PlotUnderlay* pUnderlay = nullptr;
};

void Plot(const Block& block, Canvas& canvas, const CanvasRect& rect, PlotCall call) {
    BLOCK_ASSERT(block.GetSize());
    std::int32_t kd = call.kd;
    std::int32_t kf = call.kf < 0 ? block.LastIndex() : call.kf;
    BLOCK_ASSERT(kd < kf);
    double yMin = call.yMin;
    double yMax = call.yMax;
    const RangeFinder find{block, call.pPyramid};

    canvas.SetBrushColor(clWhite);
    canvas.SetBrushStyle(BrushStyle::bsSolid);
    canvas.FillRect(rect);
    canvas.SetPenColor(clBlack);

    const PlotBox box = PlotBox::Of(rect, canvas.TextHeight("0"));
    const std::int32_t W = box.width;
    const std::int32_t S = box.strip;
    const std::int32_t P = box.PlotHeight();
    const CanvasRect plot = box.PlotArea(rect);

    canvas.SetBrushColor(clSilver);
    if (call.nGridX != 0 || call.nGridY != 0) {
        canvas.FrameRect(plot);
        canvas.SetBrushColor(clWhite);
    } else {
        canvas.FillRect(plot);
    }
    if (call.pUnderlay != nullptr && *call.pUnderlay) {
        (*call.pUnderlay)(canvas, plot);
        // The underlay may use any tools; the plot's own come back.
        canvas.SetBrushStyle(BrushStyle::bsSolid);
        canvas.SetBrushColor(call.nGridX != 0 || call.nGridY != 0 ? clWhite : clSilver);
        canvas.SetPenStyle(PenStyle::psSolid);
        canvas.SetPenColor(clBlack);
    }

    const bool bAuto = yMin == yMax;
    if (bAuto) {
        const ValueRange e = find(0, block.LastIndex());
        yMax = e.dMax;
        yMin = e.dMin;
    }

    canvas.SetPenColor(clGray);
    canvas.SetPenStyle(PenStyle::psDot);
    for (std::int32_t i = 1; i < call.nGridY; ++i) {
        const std::int32_t y = plot.top + ToPixel(static_cast<double>(P) / call.nGridY * i);
        canvas.MoveTo(plot.left, y);
        canvas.LineTo(plot.right, y);
    }
    for (std::int32_t j = 1; j < call.nGridX; ++j) {
        const std::int32_t x = plot.left + ToPixel(static_cast<double>(W) / call.nGridX * j);
        canvas.MoveTo(x, plot.top);
        canvas.LineTo(x, plot.bottom);
    }
    canvas.SetPenStyle(PenStyle::psSolid);
    canvas.SetPenColor(clBlack);

    if (yMax != yMin) {
        float sy = static_cast<float>(P / (yMax - yMin));
        if (yMax * yMin < 0) {
            canvas.SetPenColor(clGray);
            if (bAuto) {
                yMax = std::max(std::fabs(yMin), std::fabs(yMax));
                yMin = -yMax;
                sy = static_cast<float>(P / (yMax - yMin));
            }
            const std::int32_t y0 = plot.top + ToPixel(yMax * sy);
            canvas.MoveTo(plot.left, y0);
            canvas.LineTo(plot.right, y0);
            canvas.SetPenColor(clBlack);
        }
        const auto row = [&](double v) { return ToPixel((yMax - v) * sy + plot.top); };
        if (call.pView != nullptr) {
            ViewCurve(block, canvas, plot, *call.pView, find, row);
        } else {
            WholeCurve(block, canvas, plot, kd, kf, find, row);
        }
    }

    canvas.SetBrushColor(clWhite);
    canvas.FillRect({rect.left, rect.top, rect.right, rect.top + S});
    canvas.FillRect({rect.left, rect.bottom - S + 1, rect.right, rect.bottom});

    if (!bAuto) {
        if (call.bLog) {
            yMin = std::pow(10.0, yMin);
            yMax = std::pow(10.0, yMax);
        }
        canvas.TextOut(rect.left + 5, rect.top + 2, RangeLabel(yMax, block.Unit()));
        canvas.TextOut(rect.left + 5, rect.bottom - S + 2, RangeLabel(yMin, block.Unit()));
    }
}

} // namespace

void Block::DrawBlock(Canvas& canvas, const CanvasRect& rect, std::int32_t kd, std::int32_t kf,
                      double yMin, double yMax, std::int32_t nGridX, std::int32_t nGridY,
                      bool bLog) const {
    PlotCall call;
    call.kd = kd;
    call.kf = kf;
    call.yMin = yMin;
    call.yMax = yMax;
    call.nGridX = nGridX;
    call.nGridY = nGridY;
    call.bLog = bLog;
    Plot(*this, canvas, rect, call);
}

void Block::DrawBlock(Canvas& canvas, std::int32_t kd, std::int32_t kf, double yMin, double yMax,
                      std::int32_t nGridX, std::int32_t nGridY) const {
    DrawBlock(canvas, canvas.ClipRect(), kd, kf, yMin, yMax, nGridX, nGridY, false);
}

void Block::DrawBlock(Canvas& canvas, double yMin, double yMax, std::int32_t nGridX,
                      std::int32_t nGridY) const {
    DrawBlock(canvas, 0, -1, yMin, yMax, nGridX, nGridY);
}

PlotView FractionView(std::int32_t n, double first, double last) {
    const double steps = n > 1 ? n - 1 : 1;
    return {first * steps, last * steps};
}

void DrawSignal(const Block& block, Canvas& canvas, const CanvasRect& rect, double yMin,
                double yMax, const PlotOptions& options) {
    PlotCall call;
    call.yMin = yMin;
    call.yMax = yMax;
    call.pPyramid = options.pPyramid;
    call.pView = options.view ? &*options.view : nullptr;
    call.pUnderlay = &options.underlay;
    Plot(block, canvas, rect, call);
}

void DrawEnvelope(const Block& block, const MinMaxPyramid* pyramid, Canvas& canvas,
                  const CanvasRect& area, const PlotView& view, CanvasColor colour) {
    if (block.GetSize() < 2 || area.Width() <= 0 || area.Height() <= 0) {
        return;
    }
    const RangeFinder find{block, pyramid};
    const ValueRange whole = find(0, block.GetSize() - 1);
    const double peak = std::max(std::fabs(whole.dMax), std::fabs(whole.dMin));
    if (!(peak > 0.0) || !std::isfinite(peak)) {
        return;
    }
    const double sy = area.Height() / (2.0 * peak);
    const auto row = [&](double v) { return ToPixel((peak - v) * sy + area.top); };
    canvas.SetPenStyle(PenStyle::psSolid);
    canvas.SetPenColor(colour);
    ViewCurve(block, canvas, area, view, find, row, false);
}
