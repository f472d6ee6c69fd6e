// The loops of a morph frame around its transforms: taking a frame of a
// sound with its mean removed, the mean of a stretch, the magnitudes, the
// reshape, the window and the overlap-add with the extremes of what it
// makes.
//
// Each loop exists for AVX-512, for AVX2 and for the baseline x86-64
// processor (SSE2); the frame code picks the set that goes with its FFT
// plan's path (FrameLoopsFor), so that a forced baseline plan runs the
// baseline loops too. Every set does the same operations in the same order,
// with no fused multiply-add: sums in 16 interleaved partial sums added up
// in a fixed order, every other value element by element, so they give the
// same bits (the morph's tests compare them). Other processors and
// compilers get the baseline loops.
//
// Pure functions over the arrays they are given; any thread.
#pragma once

#include "block/SampleView.h"
#include "block/ScaledSamples.h"

#include <cstdint>

// ScaleContrast's map of one value b of a block with mean m, as it applies
// to a whole block: b * (1 / m) + -1 when m is not 0, then * factor + 1.
struct Contrast {
    Contrast(double m, double f)
        : scale(m != 0.0 ? 1.0 / m : 1.0), shift(m != 0.0 ? -1.0 : 0.0), factor(f) {}
    double operator()(double b) const { return (b * scale + shift) * factor + 1.0; }
    double scale, shift, factor;
};

// The extremes of the samples a chunk of frames makes, in lanes, gathered
// over several calls; ToValues gives what ValueExtremes::Add would have
// found for them (the extremes do not depend on the order they come in).
struct LaneExtremes {
    static constexpr int kLanes = 16;
    alignas(64) double hi[kLanes];
    alignas(64) double lo[kLanes];
    alignas(64) double zero[kLanes]; // the sums of v * 0: 0 while all are finite
    bool any = false;

    LaneExtremes();
    ValueExtremes ToValues() const;
};

struct FrameLoops {
    // Values first .. first + n - 1 of the view into out; whether they are
    // all equal (IsConstant of them).
    bool (*take)(const SampleView& view, std::int32_t first, std::int32_t n, double* out);
    // Whether n doubles vary (not IsConstant), and their Sum when they do.
    bool (*sumIfVaries)(const double* x, std::int32_t n, double& sum);
    // IsConstant of n doubles.
    bool (*isConstant)(const double* x, std::int32_t n);
    // Magnitudes of the packed spectrum x of 2h points into mag (which may
    // be x); returns their sum, as Magnitudes in SpectrumLoops.h.
    double (*magnitudes)(const double* x, std::int32_t h, double* mag);
    // The bins of the packed spectrum x of 2h points, whose magnitudes are a,
    // get the magnitudes contrast(a) * placed and keep their phases; a bin of
    // magnitude 0 gets phase 0.
    void (*reshape)(double* x, std::int32_t h, const double* a, const double* placed,
                    const Contrast& contrast);
    // The same with placed[j] = shape(j < keep ? mag[j] : 0), keep <= h.
    void (*reshapeShaped)(double* x, std::int32_t h, const double* a, const double* mag,
                          std::int32_t keep, const Contrast& shape, const Contrast& contrast);
    // out[i] = x[i] * w[i] * gain.
    void (*window)(const double* x, const double* w, double gain, std::int32_t n, double* out);
    // out[i] = x[i] * w[i] * gain + prev[i], whose extremes go into e.
    void (*windowAdd)(const double* x, const double* w, double gain, const double* prev,
                      std::int32_t n, double* out, LaneExtremes& e);
};

enum class LoopPath {
    Baseline, // two doubles to a vector: SSE2, which every x86-64 processor has
    Avx2,     // four
    Avx512,   // eight: twice the square roots and divisions of AVX2 where the
              // processor has the width
};

// The loops of one path; null where this processor or this build has none.
const FrameLoops* FrameLoopsOn(LoopPath path);
// The loops that go with an FFT plan of vectors of width doubles
// (RealFFT::VectorWidth): the baseline ones for 2; for 4 AVX-512's where the
// processor has it, else AVX2's.
const FrameLoops& FrameLoopsFor(std::int32_t width);
