// The named steps of the morph and the conversion of its result to samples.
#include "block/BLOFFT.h"
#include "morph/Morph.h"
#include "morph/Placement.h"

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
    if (block.GetSize() == 0) {
        return std::nullopt;
    }
    const Extremes ex = block.FindExtremes();
    const double peak = std::fabs(ex.dMin) > ex.dMax ? std::fabs(ex.dMin) : ex.dMax;
    if (peak == 0.0) {
        return std::nullopt;
    }
    const double scale = 32768.0 / peak;
    const double* b = block.Data();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(block.GetSize()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // |b| <= peak, so the product lies in -32768 .. 32768; only a
        // positive peak reaches 32768, which 16 bits store as 32767.
        const auto v = static_cast<std::int32_t>(b[i] * scale);
        samples[i] = static_cast<std::int16_t>(v > 32767 ? 32767 : v);
    }
    return samples;
}
