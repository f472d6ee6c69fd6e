// Where the morph's frames lie: the frame count and, for frame k, the bearer
// samples it covers, the modulation stretch it reads and the mix-function
// index it uses.
//
// For a bearer of L1 samples, a modulation of L2 samples and block sizes N1
// and N2: H = N1 / 2, F = L1 / H - 1 frames (F + 1 passes), frame k covers
// bearer samples k H .. k H + N1 - 1, reads the modulation from
// u_k = k * step truncated, step = (L2 - N2) / F as a double, and reads a
// mix function of M points at v_k = k * M / F (M = kMixSize for the .mix
// file's functions; M = F reads point k). An integer formula for u_k would
// differ by one sample in some frames, so the double step is kept.
// All products are formed without 32-bit overflow. A value type.
#pragma once

#include <cstdint>

struct MorphFrames {
    std::int32_t hop = 0;    // H
    std::int32_t frames = 0; // F; 0 or less when the bearer is shorter than N1
    double step = 0.0;       // modulation advance per frame; 0 unless F >= 1

    MorphFrames(std::int32_t bearerLength, std::int32_t modulationLength, std::int32_t n1,
                std::int32_t n2);

    // For 0 <= k < frames; ReadPosition also needs modulationLength >= n2.
    std::int32_t ReadPosition(std::int32_t k) const;
    // The point frame k reads of a mix function of points values.
    std::int32_t MixIndex(std::int32_t k, std::int32_t points) const;
};
