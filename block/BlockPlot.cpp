// The plot of a Block: a curve of its elements inside a rectangle of a
// Canvas, with white label strips above and below a silver plot area.
#include "block/Block.h"
#include "block/BlockAssert.h"
#include "block/Canvas.h"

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

// General format, 15 significant digits, no trailing zeros: 5 reads "5".
std::string RangeLabel(double value, const char* unit) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return std::string(text) + unit;
}

} // namespace

void Block::DrawBlock(Canvas& canvas, const CanvasRect& rect, std::int32_t kd, std::int32_t kf,
                      double yMin, double yMax, std::int32_t nGridX, std::int32_t nGridY,
                      bool bLog) const {
    BLOCK_ASSERT(m_iSize);
    if (kf < 0) {
        kf = LastIndex();
    }
    BLOCK_ASSERT(kd < kf);

    canvas.SetBrushColor(clWhite);
    canvas.SetBrushStyle(BrushStyle::bsSolid);
    canvas.FillRect(rect);
    canvas.SetPenColor(clBlack);

    const std::int32_t W = rect.Width();
    const std::int32_t H = rect.Height();
    const std::int32_t S = canvas.TextHeight("0") + 4;
    const std::int32_t P = H - 2 * S;
    const CanvasRect plot{rect.left, rect.top + S, rect.right, rect.bottom - S};

    canvas.SetBrushColor(clSilver);
    if (nGridX != 0 || nGridY != 0) {
        canvas.FrameRect(plot);
        canvas.SetBrushColor(clWhite);
    } else {
        canvas.FillRect(plot);
    }

    const bool bAuto = yMin == yMax;
    if (bAuto) {
        const Extremes e = FindExtremes(0, -1);
        yMax = e.dMax;
        yMin = e.dMin;
    }

    canvas.SetPenColor(clGray);
    canvas.SetPenStyle(PenStyle::psDot);
    for (std::int32_t i = 1; i < nGridY; ++i) {
        const std::int32_t y = plot.top + ToPixel(static_cast<double>(P) / nGridY * i);
        canvas.MoveTo(plot.left, y);
        canvas.LineTo(plot.right, y);
    }
    for (std::int32_t j = 1; j < nGridX; ++j) {
        const std::int32_t x = plot.left + ToPixel(static_cast<double>(W) / nGridX * j);
        canvas.MoveTo(x, plot.top);
        canvas.LineTo(x, plot.bottom);
    }
    canvas.SetPenStyle(PenStyle::psSolid);
    canvas.SetPenColor(clBlack);

    if (yMax != yMin) {
        // The scales are single precision, as the pictures have always been drawn.
        const float sx = static_cast<float>(W) / static_cast<float>(kf - kd);
        float sy = static_cast<float>(P / (yMax - yMin));
        const bool bMarkers = sx > 3.0f;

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

        const std::int32_t N = kf - kd + 1;
        if (N < W) {
            for (std::int32_t k = kd; k <= kf; ++k) {
                const std::int32_t x = ToPixel((k - kd) * sx + plot.left);
                const std::int32_t y = row(At(k));
                if (k == kd) {
                    canvas.MoveTo(x, y);
                } else {
                    canvas.LineTo(x, y);
                }
                if (bMarkers) {
                    canvas.Ellipse({x - 2, y - 2, x + 2, y + 2});
                }
            }
        } else {
            std::int32_t first = kd;
            for (std::int32_t c = 0; c < W; ++c) {
                const std::int32_t last =
                    std::min(kf, kd + ToPixel(static_cast<float>(c + 1) / sx + 0.5));
                const Extremes e = FindExtremes(first, last);
                const std::int32_t top = row(e.dMax);
                std::int32_t bottom = row(e.dMin);
                if (top == bottom) {
                    bottom = top + 1;
                }
                canvas.MoveTo(plot.left + c, top);
                canvas.LineTo(plot.left + c, bottom);
                first = last;
            }
        }
    }

    canvas.SetBrushColor(clWhite);
    canvas.FillRect({rect.left, rect.top, rect.right, rect.top + S});
    canvas.FillRect({rect.left, rect.bottom - S + 1, rect.right, rect.bottom});

    if (!bAuto) {
        if (bLog) {
            yMin = std::pow(10.0, yMin);
            yMax = std::pow(10.0, yMax);
        }
        canvas.TextOut(rect.left + 5, rect.top + 2, RangeLabel(yMax, m_szUnit));
        canvas.TextOut(rect.left + 5, rect.bottom - S + 2, RangeLabel(yMin, m_szUnit));
    }
}

void Block::DrawBlock(Canvas& canvas, std::int32_t kd, std::int32_t kf, double yMin, double yMax,
                      std::int32_t nGridX, std::int32_t nGridY) const {
    DrawBlock(canvas, canvas.ClipRect(), kd, kf, yMin, yMax, nGridX, nGridY, false);
}

void Block::DrawBlock(Canvas& canvas, double yMin, double yMax, std::int32_t nGridX,
                      std::int32_t nGridY) const {
    DrawBlock(canvas, 0, -1, yMin, yMax, nGridX, nGridY);
}
