// How a modulation shape of n values goes onto a grid of m bearer bins. Used
// by PlaceSpectrum on a shape block and by the frame loop, which computes the
// shape's values on the fly instead of storing all n of them.
#pragma once

#include "block/Block.h"

#include <algorithm>
#include <cstdint>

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
