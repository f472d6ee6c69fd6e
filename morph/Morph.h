// The morph: imposes the modulation's short-time magnitude spectrum on the
// bearer, frame by frame, steered by the Balance and Compression functions,
// and the steps it is made of.
//
// Pure computation over Blocks and SampleViews (a sound kept in its file's
// precision, block/SampleView.h, read as the Block of it would be: the same
// result), free of any user interface. Frames are
// computed in parallel and overlap-added in pass order; each frame's
// computation does not depend on the thread that runs it, so the result is
// bit-identical for every thread count.
//
// Thread safety: Morph may run on any thread; its inputs must not change
// while it runs. The other functions work on the blocks they are given.
#pragma once

#include "block/Block.h"
#include "block/SampleView.h"
#include "block/ScaledSamples.h"
#include "fft/RealFFT.h"
#include "morph/Placement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Number of values of each mix function in a .mix file and on the command
// line, and the fewest the window's curves hold.
constexpr std::int32_t kMixSize = 1024;
// The most points a curve of the window holds: one per frame up to this
// (a frame every 256 samples of six hours at 44.1 kHz).
constexpr std::int32_t kMaxCurvePoints = std::int32_t{1} << 22;

// Block sizes the morph accepts: the powers of two from 16 to 65536.
constexpr std::int32_t kMinBlockSize = 16;
constexpr std::int32_t kMaxBlockSize = 65536;
constexpr bool IsMorphBlockSize(std::int32_t n) {
    return n >= kMinBlockSize && n <= kMaxBlockSize && (n & (n - 1)) == 0;
}

struct MorphSettings {
    std::int32_t bearerBlock = 512;     // N1, IsMorphBlockSize
    std::int32_t modulationBlock = 512; // N2, IsMorphBlockSize
    // 0: one per CPU the process may use; fewer where the threads' scratch
    // would pass both 32 MiB and about 2 bytes per bearer sample (many
    // threads with large blocks on a short bearer)
    int threads = 0;
    // The transforms' and the frame loops' instructions; the result is the
    // same on either (FFTPath::Baseline is there for the tests).
    FFTPath path = FFTPath::Fastest;
    // Where the modulation's magnitudes go on the bearer's bins
    // (morph/Placement.h). By frequency, equal block sizes at equal rates
    // give the bins' result, bit for bit.
    SpectrumPlacement placement = SpectrumPlacement::Bins;
    // Seconds per modulation sample, which the frequency placement reads; 0:
    // the bearer's.
    double modulationDelta = 0.0;
};

enum class MorphStatus {
    Completed,
    Aborted,         // the progress callback asked to stop
    ModulationEmpty, // the modulation is shorter than N2: nothing could be read
};

// Called for every pass k = 0 .. frames (F frames make F + 1 passes; the
// last one only adds in the second half of the last frame), in order, on the
// thread that runs Morph, before pass k goes into the result: pass 0 before
// any frame is computed, the others as the frames up to them are done.
// Returning false stops the morph. The calls come after every fraction of a
// millisecond of work (later when the machine is busy), and a stop ends the
// morph within a few milliseconds.
using MorphProgress = std::function<bool(std::int32_t pass, std::int32_t frames)>;

struct MorphOutcome {
    MorphStatus status = MorphStatus::Aborted;
    std::unique_ptr<Block> result; // when Completed: as long as the bearer, with its m_dDelta
    // When Completed: the extremes of the result's values, gathered as the
    // frames were added, so that scaling it needs no pass of its own.
    ValueExtremes extremes;
};

// bearer and modulation are time blocks; balance and compression hold at
// least one value each (1.0 to 5.0 in the editors; kMixSize from a .mix
// file, as many as the bearer has frames in the window), read frame by
// frame (MorphFrames::MixIndex). The block sizes must satisfy
// IsMorphBlockSize; callers check user input first. A bearer frame without
// variation (digital silence) gives a silent frame: it has no phases to
// carry the modulation.
MorphOutcome Morph(const Block& bearer, const Block& modulation, const Block& balance,
                   const Block& compression, const MorphSettings& settings,
                   const MorphProgress& progress = {});
// The same on views; the result's m_dDelta is delta.
MorphOutcome Morph(const SampleView& bearer, const SampleView& modulation, double delta,
                   const Block& balance, const Block& compression, const MorphSettings& settings,
                   const MorphProgress& progress = {});

// The largest power of any bin of any whole n2-block of the modulation;
// 0 when there is no whole block or none has any variation. n2 is a power of
// two, at least 2. The blocks are shared out over threads (0: one per CPU
// the process may use); the level is the same for every thread count.
double AnalyzeModulation(const Block& modulation, std::int32_t n2, int threads = 1);
double AnalyzeModulation(const SampleView& modulation, std::int32_t n2, int threads = 1);
// The points a curve of the window needs for a bearer of bearerLength
// samples at block size n1: one per frame, at least kMixSize, at most
// kMaxCurvePoints.
std::int32_t CurvePointsFor(std::int32_t bearerLength, std::int32_t n1);

// Whether AnalyzeModulation gives a level above 0, without its transforms:
// some whole n2-block holds two different values. (A block that varies
// keeps a value other than 0 once its mean is removed, and a transform of
// such values on the scale of 16-bit samples has a bin of some power.)
// Stops at the first such block.
bool ModulationVaries(const SampleView& modulation, std::int32_t n2);

// The block scaled to full-range 16-bit samples (the largest magnitude maps
// to 32767 or -32768, values truncated toward zero); nothing for a silent or
// empty block, and for one that holds an infinite value or NaN (a morph
// steered by huge mix values can overflow).
std::optional<std::vector<std::int16_t>> BlockToSamples(const Block& block);
// Whether every element is a finite number.
bool IsFiniteEverywhere(const Block& block);

// Steps of the morph.

// Fills window (N elements, a power of two, at least 2) with the periodic
// Hann window 0.5 - 0.5 cos(2 pi n / N), made by an inverse FFT.
void MakeHannWindow(Block& window);
// Writes shape onto grid: bin for bin when shape is at least as long, else
// spread at every (grid / shape)-th element with straight lines between
// (FillGaps). grid is zeroed first.
void PlaceSpectrum(const Block& shape, Block& grid);
// (value - 1) * 0.25: 0 for a mix value of 1.0, 1 for 5.0.
double MixWeight(double value);
// block becomes 1 + factor * (block / m - 1), with m its mean over its default
// range, or factor * block + 1 when m is 0; returns m. The block must not be
// empty.
double ScaleContrast(Block& block, double factor);
