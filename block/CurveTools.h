// CurveTools: the edits of a mix function besides free drawing, as pure
// functions over its Block: a straight line between two points, one value
// over a range, a smoothing of a range, and the snapping of a value to a
// grid. Index ranges are inclusive and are held inside the block; a block
// of no elements is left alone. No Qt; any thread, one block per caller.
#pragma once

#include "block/Block.h"

#include <cstdint>

// Elements from k0 to k1 (either order) on the straight line from value v0
// at k0 to v1 at k1; element k1 is exactly v1, element k0 exactly v0 (v1
// when they are one element).
void DrawCurveLine(Block& curve, std::int32_t k0, double v0, std::int32_t k1, double v1);
// Elements first ... last set to value.
void SetCurveValue(Block& curve, std::int32_t first, std::int32_t last, double value);
// Each element of first ... last becomes the mean of the elements within
// radius of it (fewer at the block's ends), all read before any is written;
// elements outside the range are read but never changed.
void SmoothCurve(Block& curve, std::int32_t first, std::int32_t last, std::int32_t radius = 4);
// value rounded to the nearest multiple of step (step > 0), else unchanged.
double SnapValue(double value, double step);
