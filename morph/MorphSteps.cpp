// The named steps of the morph and the conversion of its result to samples.
#include "block/ScaledSamples.h"
#include "fft/BLOFFT.h"
#include "morph/Morph.h"
#include "morph/Placement.h"
#include "system/HugePages.h"

#include <algorithm>
#include <cmath>

void MakeHannWindow(Block& window) {
    window.Fill(0.0);
    window.At(0) = 1.0;
    window.At(1) = -0.5;
    InverseFFT(window);
    window *= 1.0 / window.FindExtremes().dMax;
}

void PlaceSpectrum(const Block& shape, Block& grid) {
    const double* s = shape.Data();
    PlaceShape(
        shape.GetSize(), [s](std::int32_t i) { return s[i]; }, grid);
}

double MixWeight(double value) {
    return (value - 1.0) * 0.25;
}

double ScaleContrast(Block& block, double factor) {
    const double m = block.Mean();
    if (m != 0.0) {
        block *= 1.0 / m;
        block += -1.0;
    }
    block *= factor;
    block += 1.0;
    return m;
}

std::optional<std::vector<std::int16_t>> BlockToSamples(const Block& block) {
    const std::int32_t n = block.GetSize();
    const double peak = ResultPeak({&block});
    // A result with an infinite or undefined value has no scale.
    if (!(peak > 0.0)) {
        return std::nullopt;
    }
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(n));
    AdviseHugePages(samples.data(), sizeof(std::int16_t) * static_cast<std::size_t>(n));
    samples.resize(static_cast<std::size_t>(n));
    ScaleResult16({&block}, peak, 0, n, samples.data());
    return samples;
}

bool IsFiniteEverywhere(const Block& block) {
    const double* x = block.Data();
    return std::all_of(x, x + block.GetSize(), [](double v) { return std::isfinite(v); });
}
