// The plugin's controls as the live morph reads them at each run: plain
// values, already within their ranges.
#pragma once

#include <cstdint>

struct LiveControls {
    double balance = 3.0;            // 1 .. 5
    double compression = 3.0;        // 1 .. 5
    std::int32_t bearerBlock = 1024; // powers of two, 64 .. 8192
    std::int32_t modulationBlock = 1024;
    double gainDb = 0.0;
    bool autoLevel = true;
    bool limiter = true; // the output ceiling
    double mix = 1.0;    // 0 the bearer alone .. 1 the morph alone
    // The modulation's spectrum placed by frequency, not by bins
    // (morph/Placement.h).
    bool frequencyTrue = false;
    bool enabled = true;
};
