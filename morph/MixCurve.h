// A mix function from a few breakpoints: what a command line can say about a
// curve that the window lets the user draw.
//
// Point i of the function (0 <= i < kMixSize) lies at t = i / (kMixSize - 1),
// so t = 0 is the bearer's start and t = 1 its end. Between two breakpoints
// the function is a straight line; before the first and after the last it
// keeps their values. The points' times must increase; callers check the
// user's points first (ranges, order, finiteness).
#pragma once

#include "block/Block.h"

#include <vector>

struct MixPoint {
    double t;
    double value;
};

// kMixSize values; points must not be empty.
Block MixFunctionFrom(const std::vector<MixPoint>& points);
