// CurveTools: the edits of a mix function besides free drawing, as pure
// functions over its Block: a straight line between two points, one value
// over a range, a smoothing of a range, the snapping of a value to a grid,
// a curve at another number of points, and the part of a curve an edit
// changed (for undo). Index ranges are inclusive and are held inside the
// block; a block of no elements is left alone. No Qt; any thread, one block
// per caller.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <utility>
#include <vector>

// Elements from k0 to k1 (either order) on the straight line from value v0
// at k0 to v1 at k1; element k1 is exactly v1, element k0 exactly v0 (v1
// when they are one element).
void DrawCurveLine(Block& curve, std::int32_t k0, double v0, std::int32_t k1, double v1);
// Elements first ... last set to value.
void SetCurveValue(Block& curve, std::int32_t first, std::int32_t last, double value);
// Each element of first ... last becomes the mean of the elements within
// radius of it (fewer at the block's ends), all read before any is written;
// elements outside the range are read but never changed. A large radius
// takes a running sum (the means then differ from the sums element by
// element in their last bits, and stay within the values averaged).
void SmoothCurve(Block& curve, std::int32_t first, std::int32_t last, std::int32_t radius = 4);
// value rounded to the nearest multiple of step (step > 0), else unchanged.
double SnapValue(double value, double step);

// The curve at points values (points >= 1), point j of n standing for the
// span j / n ... (j + 1) / n of the time it covers, as the morph reads it.
// Finer, each point is repeated over the new points that begin in its span
// (new j takes old j n / points, rounded down): a morph reading the new
// curve one point per frame reads what it read from the old. Coarser, each
// new point takes the first old point that begins in its span (old
// i n / points, rounded up), so that a curve made finer and coarse again
// is the curve it was. The block's other fields are a new block's.
Block ResampleCurve(const Block& curve, std::int32_t points);

// A part of a curve's values: the curve holds size values, of which
// first ... first + values.size() - 1 are these.
struct CurvePart {
    std::int32_t size = 0;
    std::int32_t first = 0;
    std::vector<double> values;
    bool operator==(const CurvePart&) const = default;
};
// What an edit changed from before to after: the values before and after
// of the span from the first to the last value that differ (all of both
// when their sizes differ); two empty parts of the one size when nothing
// differs.
std::pair<CurvePart, CurvePart> CurveChange(const std::vector<double>& before,
                                            const std::vector<double>& after);
// Puts part into curve, which is first made part.size long (values kept
// as far as they go) when it is not.
void PutCurvePart(Block& curve, const CurvePart& part);
