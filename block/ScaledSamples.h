// Blocks as samples of a file or of the player, as the morph's result is
// made into them: the channels scaled with one factor, so that the largest
// magnitude of all of them maps to full scale and a stereo result keeps its
// balance.
//
// 16-bit samples are value * 32768 / peak truncated toward zero, 32768
// stored as 32767 (BlockToSamples' rule); 24-bit samples the same at
// 8388608; floats value / peak, so the peak is 1.0. Pure functions; any
// thread, also several at once on distinct ranges.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <vector>

// The largest magnitude of the channels' values: |min| when it is larger
// than max, else max; 0 for silence or no values, NaN when a value is
// infinite or NaN (such a result has no scale). Parts of each channel on
// threads (0: one per CPU); the same for any count.
double ResultPeak(const std::vector<const Block*>& channels, int threads = 1);

// The extremes of one channel's values, gathered range by range in any
// order, and what ResultPeak makes of them.
struct ValueExtremes {
    double max = 0.0, min = 0.0;
    bool any = false;   // some value was added
    bool finite = true; // every value added is finite

    void Add(const double* x, std::int32_t n);
    void Add(const ValueExtremes& other);
    // |min| when it is larger than max, else max; 0 without values, NaN when
    // a value is not finite.
    double Peak() const;
};

// Frames first .. first + count - 1 of the channels (all of one length),
// interleaved, with a finite peak > 0 from ResultPeak (a peak too small for
// full scale / peak divides instead).
void ScaleResult16(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                   std::int32_t count, std::int16_t* out);
void ScaleResult24(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                   std::int32_t count, std::int32_t* out);
void ScaleResultFloat(const std::vector<const Block*>& channels, double peak, std::int64_t first,
                      std::int32_t count, float* out);
