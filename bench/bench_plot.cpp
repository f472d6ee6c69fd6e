// Times the waveform picture of a long sound on one thread: the picture of
// one hour at 96 kHz (345.6 M elements) from its min/max pyramid, as drawn
// for a new picture (load, resize), and a zoom step (the view halved around
// a point and drawn again); building the pyramid once per sound beside
// them. The canvas is a plain pixel buffer, so the figures are the plot's
// own work plus the pixels it sets. Arguments: picture width in pixels.
#include "plot/MinMaxPyramid.h"
#include "plot/SignalPlot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t kRate = 96000;
constexpr std::int64_t kHour = 3600 * kRate;

const Block& Hour() {
    static std::unique_ptr<Block> block;
    if (!block) {
        block = std::make_unique<Block>(static_cast<std::int32_t>(kHour));
        block->Delta() = 1.0 / kRate;
        double* p = block->Data();
        std::uint32_t state = 12345;
        for (std::int64_t i = 0; i < kHour; ++i) {
            state = state * 1664525u + 1013904223u;
            const double level = 1000.0 + 9000.0 * static_cast<double>((i / 480000) % 10) / 10.0;
            p[i] = level * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        }
    }
    return *block;
}

const MinMaxPyramid& HourPyramid() {
    static const MinMaxPyramid pyramid(Hour());
    return pyramid;
}

// A canvas that sets pixels of a 32-bit buffer; text is a fixed box.
class PixelCanvas : public Canvas {
public:
    PixelCanvas(int width, int height)
        : m_iWidth(width), m_iHeight(height), m_vPixels(static_cast<std::size_t>(width * height)) {}

    void SetPenColor(CanvasColor color) override { m_Pen = color; }
    void SetPenStyle(PenStyle) override {}
    void SetPenWidth(std::int32_t) override {}
    void SetBrushColor(CanvasColor color) override { m_Brush = color; }
    void SetBrushStyle(BrushStyle) override {}
    void FillRect(const CanvasRect& r) override {
        for (int y = std::max(0, r.top); y < std::min(m_iHeight, r.bottom); ++y) {
            std::fill(Row(y) + std::max(0, r.left), Row(y) + std::min(m_iWidth, r.right), m_Brush);
        }
    }
    void FrameRect(const CanvasRect&) override {}
    void MoveTo(std::int32_t x, std::int32_t y) override {
        m_iX = x;
        m_iY = y;
    }
    void LineTo(std::int32_t x, std::int32_t y) override {
        // The plot's strokes are vertical; others only move the pen.
        if (x == m_iX && x >= 0 && x < m_iWidth) {
            for (int r = std::max(0, std::min(y, m_iY)); r < std::min(m_iHeight, std::max(y, m_iY));
                 ++r) {
                Row(r)[x] = m_Pen;
            }
        }
        MoveTo(x, y);
    }
    void Ellipse(const CanvasRect&) override {}
    void TextOut(std::int32_t, std::int32_t, const std::string&) override {}
    std::int32_t TextWidth(const std::string& text) const override {
        return 7 * static_cast<std::int32_t>(text.size());
    }
    std::int32_t TextHeight(const std::string&) const override { return 13; }
    CanvasRect ClipRect() const override { return {0, 0, m_iWidth, m_iHeight}; }

private:
    CanvasColor* Row(int y) { return m_vPixels.data() + static_cast<std::size_t>(y) * m_iWidth; }

    int m_iWidth;
    int m_iHeight;
    std::vector<CanvasColor> m_vPixels;
    CanvasColor m_Pen = 0;
    CanvasColor m_Brush = 0;
    std::int32_t m_iX = 0;
    std::int32_t m_iY = 0;
};

void NewPictureOfAnHour(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const Block& hour = Hour();
    PlotOptions options;
    options.pPyramid = &HourPyramid();
    PixelCanvas canvas(width, 300);
    for (auto _ : state) {
        DrawSignal(hour, canvas, canvas.ClipRect(), 0.0, 0.0, options);
        benchmark::ClobberMemory();
    }
}

void ZoomStepInAnHour(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const Block& hour = Hour();
    PlotOptions options;
    options.pPyramid = &HourPyramid();
    PixelCanvas canvas(width, 300);
    // Halving the view around a point at 0.37 until a second is left, then
    // back out: every step one new picture.
    std::vector<std::pair<double, double>> views;
    double first = 0.0;
    double last = 1.0;
    while (last - first > 1.0 / 3600.0) {
        const double anchor = 0.37;
        first = anchor - (anchor - first) / 2.0;
        last = anchor + (last - anchor) / 2.0;
        views.emplace_back(first, last);
    }
    std::size_t step = 0;
    for (auto _ : state) {
        const auto& [f, l] = views[step++ % views.size()];
        options.view = FractionView(hour.GetSize(), f, l);
        DrawSignal(hour, canvas, canvas.ClipRect(), 0.0, 0.0, options);
        benchmark::ClobberMemory();
    }
}

void BuildPyramidOfAnHour(benchmark::State& state) {
    const Block& hour = Hour();
    for (auto _ : state) {
        MinMaxPyramid pyramid(hour);
        benchmark::DoNotOptimize(pyramid);
    }
}

} // namespace

BENCHMARK(NewPictureOfAnHour)->Arg(800)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomStepInAnHour)->Arg(800)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildPyramidOfAnHour)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
