// FrequencyScale: where a frequency sits on the height of a spectrogram,
// on a linear scale (0 Hz at the bottom, Nyquist at the top, as the
// spectrogram is computed) or a logarithmic one (from the lowest frequency
// a block of the picture's size resolves, at least 10 Hz, to Nyquist), and
// the round frequencies that label the logarithmic one.
//
// Positions are fractions 0 (bottom edge) ... 1 (top edge). Pure; no Qt.
#pragma once

#include "plot/Spectrogram.h"

#include <cstdint>
#include <vector>

struct FrequencyScale {
    double dNyquist = 0.0;
    bool bLog = false;
    double dLowest = 0.0; // the log scale's bottom

    static FrequencyScale For(double dSampleRate, std::int32_t iBlockSize, bool bLog);

    double FrequencyAt(double position) const;
    double PositionOf(double dHz) const;
    // The device row, counted from the top, that holds dHz on iHeight rows.
    std::int32_t RowOf(double dHz, std::int32_t iHeight) const;
};

// Labels 1, 2, 5 times powers of ten above the lowest frequency, at least
// iMinSpacing rows apart and iMinSpacing / 2 rows below the top.
std::vector<FrequencyLabel> LogFrequencyLabels(std::int32_t iHeight, const FrequencyScale& scale,
                                               std::int32_t iMinSpacing);
