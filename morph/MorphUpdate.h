// MorphUpdate: a morph's result brought up to date with other mix
// functions by morphing again only the frames whose mix values changed.
//
// Frame k of a morph depends on the sounds, the block sizes and the two mix
// values it reads (MorphFrames::MixIndex), nothing else; result sample
// k H + i is frame k's sample i plus frame k - 1's sample H + i. So when
// only the curves change, the frames that read other values than before
// (ChangedFrames) make new samples where their windows lie (SamplesOf), and
// every other sample stays as it was. MorphPatchFor computes those samples
// as Morph computes them, with the frames beside each span that share its
// samples, so that a result with the patch applied equals, bit for bit, a
// morph of the new curves. ApplyPatch writes it in and gathers the
// extremes of the pieces it touched again (PieceExtremes), so that the
// result's scale is known without a pass over it.
//
// Pure functions over Blocks; MorphPatchFor runs on any thread (threads of
// its own as Morph's) and reads only its inputs, never the result.
#pragma once

#include "block/Block.h"
#include "block/PieceExtremes.h"
#include "block/SampleView.h"
#include "morph/Morph.h"
#include "morph/MorphFrames.h"

#include <cstdint>
#include <vector>

// Frames first ... last, both included.
struct FrameSpan {
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool operator==(const FrameSpan&) const = default;
};

// Samples first ... end - 1.
struct SampleSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t Length() const { return end - first; }
};

// The frames that read other values from balance and compression than
// from the curves before (compared bit for bit; the curves may differ in
// their number of points), in order. Spans fewer than kJoinFrames apart
// are joined: morphing the frames between costs less than another span.
inline constexpr std::int32_t kJoinFrames = 16;
std::vector<FrameSpan> ChangedFrames(const MorphFrames& frames, const Block& balanceBefore,
                                     const Block& compressionBefore, const Block& balance,
                                     const Block& compression);
// How many frames the spans hold.
std::int64_t FrameCount(const std::vector<FrameSpan>& spans);

// The samples the windows of frames span.first ... span.last cover:
// first H ... (last + 2) H - 1.
SampleSpan SamplesOf(const MorphFrames& frames, const FrameSpan& span);

// Samples first ... first + count - 1 of a result, values[from] on: the
// frames' output as made (unfilled, laid out for huge pages, as a result),
// of which the ends not in the patch are not copied.
struct PatchPart {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int32_t from = 0;
    Block values;
    const double* Values() const { return values.Data() + from; }
};
struct MorphPatch {
    std::vector<PatchPart> parts; // in order, apart from each other
};

// The samples of spans (from ChangedFrames) of the morph of these inputs,
// part i holding SamplesOf(spans[i]): what Morph would write there. The
// passes of all spans are reported as those of one morph (progress as in
// Morph; stopping leaves patch empty). ModulationEmpty as Morph; delta is
// the bearer's, as Morph takes it.
MorphStatus MorphPatchFor(const SampleView& bearer, const SampleView& modulation, double delta,
                          const Block& balance, const Block& compression,
                          const MorphSettings& settings, const std::vector<FrameSpan>& spans,
                          MorphPatch& patch, const MorphProgress& progress = {});

// Writes patch into result (made by Morph of the same sounds and block
// sizes) and updates the extremes of the pieces it changed.
void ApplyPatch(const MorphPatch& patch, Block& result, PieceExtremes& pieces);
