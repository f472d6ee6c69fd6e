// Times ComputeSpectrogram and SpectrogramPixels on one thread for the
// window's cases: a minute of 44.1 kHz sound at each block size into a
// 1000 x 300 picture, the same on a high-DPI screen, a short sound into a
// wide picture (one frame per column) and a long sound (many frames per
// column). Arguments: seconds, block size, width, height.
#include "plot/Spectrogram.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <random>

namespace {

constexpr double kRate = 44100.0;

// A voice-like test sound: a gliding harmonic series in a little noise.
const Block& Sound(std::int64_t seconds) {
    static std::map<std::int64_t, std::unique_ptr<Block>> cache;
    std::unique_ptr<Block>& slot = cache[seconds];
    if (!slot) {
        const auto n = static_cast<std::int32_t>(seconds * static_cast<std::int64_t>(kRate));
        slot = std::make_unique<Block>(n);
        slot->Delta() = 1.0 / kRate;
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 0.01);
        double phase = 0.0;
        for (std::int32_t i = 0; i < n; ++i) {
            const double f0 = 120.0 + 40.0 * std::sin(2.0 * std::numbers::pi * 0.3 * i / kRate);
            phase += 2.0 * std::numbers::pi * f0 / kRate;
            double v = noise(rng);
            for (int k = 1; k <= 8; ++k) {
                v += std::sin(k * phase) / k;
            }
            slot->At(i) = v;
        }
    }
    return *slot;
}

void BM_Spectrogram(benchmark::State& state) {
    const Block& sound = Sound(state.range(0));
    const auto n = static_cast<std::int32_t>(state.range(1));
    const auto width = static_cast<std::int32_t>(state.range(2));
    const auto height = static_cast<std::int32_t>(state.range(3));
    for (auto _ : state) {
        std::optional<SpectrogramGrid> grid = ComputeSpectrogram(sound, n, width, height);
        benchmark::DoNotOptimize(grid->vDb.data());
    }
}

void BM_Pixels(benchmark::State& state) {
    const std::optional<SpectrogramGrid> grid =
        ComputeSpectrogram(Sound(60), 512, static_cast<std::int32_t>(state.range(0)),
                           static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        std::vector<std::uint32_t> pixels = SpectrogramPixels(*grid);
        benchmark::DoNotOptimize(pixels.data());
    }
}

} // namespace

BENCHMARK(BM_Spectrogram)
    ->Args({60, 512, 1000, 300})
    ->Args({60, 16, 1000, 300})
    ->Args({60, 4096, 1000, 300})
    ->Args({60, 65536, 1000, 300})
    ->Args({60, 512, 2000, 600})
    ->Args({1, 512, 4000, 1200})
    ->Args({1, 65536, 4000, 1200})
    ->Args({600, 512, 1000, 300})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels)->Args({1000, 300})->Args({4000, 1200})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
