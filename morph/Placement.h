// How a modulation spectrum goes onto the bearer's bins. By bins, as the
// morph always has: a shape of n values onto a grid of m bearer bins, bin
// for bin or spread (PlaceShape, used by PlaceSpectrum on a shape block and
// by the frame loop, which computes the shape's values on the fly instead of
// storing all n of them). By frequency, as an option: every bearer bin reads
// the modulation's magnitudes at its own frequency (PlaceByFrequency).
//
// Pure functions; any thread.
#pragma once

#include "block/Block.h"

#include <algorithm>
#include <cstdint>

// Where the modulation's magnitudes go on the bearer's bins.
enum class SpectrumPlacement {
    // Bin i of the modulation on bin i of the bearer, spread over every
    // (H / N2)-th bin when the modulation has fewer: a formant moves by the
    // ratio of the block sizes (and of the sample rates).
    Bins,
    // Bearer bin j, at j / N1 of the bearer's rate, takes the modulation's
    // magnitude at that frequency: a formant stays where it is.
    Frequency,
};

// value(i) gives shape element i, 0 <= i < n.
template <typename Value>
void PlaceShape(std::int32_t n, const Value& value, Block& grid) {
    const std::int32_t m = grid.GetSize();
    double* g = grid.Data();
    if (n < m) {
        // Spread: every r-th bin, then straight lines across the zeros between.
        std::fill(g, g + m, 0.0);
        const std::int32_t r = m / n;
        for (std::int32_t i = 0; i < n; ++i) {
            g[i * r] = value(i);
        }
        grid.FillGaps();
    } else {
        for (std::int32_t j = 0; j < m; ++j) {
            g[j] = value(j);
        }
    }
}

// The modulation bins per bearer bin of the frequency placement:
// (N2 / N1) (bearer rate / modulation rate), exactly 1 for equal block sizes
// at equal rates.
double BinsPerBearerBin(std::int32_t n1, std::int32_t n2, double rateRatio);

// The frequency placement of the n magnitudes mag (bins 0 .. n - 1 of the
// modulation's spectrum) onto m bearer bins out, ratio = BinsPerBearerBin:
// bearer bin j reads the modulation's spectrum at bin x = j ratio. Where the
// modulation's bins are coarser (ratio < 1) the magnitude is interpolated on
// a straight line between the bins on either side of x; where they are finer
// (ratio > 1) it is the mean over the stretch x - ratio / 2 .. x + ratio / 2
// that bearer bin covers, each modulation bin i covering i - 1/2 .. i + 1/2
// (partly covered bins count by their part). With ratio 1 bin j takes bin
// j. Bin 0, the constant and the Nyquist term together, takes bin 0. The
// spectrum is 0 from bin n on: bearer bins above the modulation's band get 0.
// Deterministic: the same bits on every processor and thread.
void PlaceByFrequency(const double* mag, std::int32_t n, double ratio, double* out, std::int32_t m);
