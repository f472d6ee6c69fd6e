// One frame of the morph at a time, with its own scratch space.
//
// MorphPlan holds what all frames of one morph share (the inputs, the frame
// geometry, the transforms' plans and the window) and is read-only while the
// frames are computed. A FrameMorpher belongs to one thread; Compute(k) gives
// frame k before the overlap-add, a function of k and the plan alone, so the
// result does not depend on which thread computes which frame.
//
// A frame is the straightforward sequence of block steps (bearer frame to
// polar form, modulation stretch to magnitudes, ScaleContrast of both,
// PlaceSpectrum, FromPolar, inverse FFT, window, gain) fused into a few passes
// over the spectrum; it equals that sequence up to rounding. The magnitudes of
// the modulation stretch last read are kept, so consecutive frames that read
// the same position transform it once. Nothing is allocated per frame.
#pragma once

#include "block/Block.h"
#include "block/RealFFT.h"
#include "morph/MorphFrames.h"

#include <cstdint>
#include <memory>

struct MorphPlan {
    MorphPlan(const Block& bearer, const Block& modulation, const Block& balance,
              const Block& compression, std::int32_t n1, std::int32_t n2);

    const Block& bearer;
    const Block& modulation;
    const Block& balance;
    const Block& compression;
    std::int32_t n1, n2, hop;
    MorphFrames frames;
    RealFFT bearerFFT;
    RealFFT modulationFFT;
    Block window;      // N1, MakeHannWindow
    std::int32_t keep; // modulation magnitudes a frame needs: min(H, N2 / 2)
};

class FrameMorpher {
public:
    explicit FrameMorpher(const MorphPlan& plan);

    // Frame k (0 <= k < F) into out, N1 doubles.
    void Compute(std::int32_t k, double* out);

    // Two frame buffers for the caller's overlap-add (the current and the
    // previous frame), N1 doubles each.
    double* Buffer(int i) { return m_Buffers.get() + static_cast<std::size_t>(i) * m_Plan.n1; }

private:
    // The magnitudes of the modulation stretch at u and their mean.
    void AnalyzeStretch(std::int32_t u);

    const MorphPlan& m_Plan;
    FFTWork m_Work;
    Block m_Stretch; // N2: the modulation stretch, then its spectrum
    // The arrays are left uninitialised; each is written before it is read,
    // and the pages of a thread that gets no frame are never touched.
    std::unique_ptr<double[]> m_Magnitude; // keep: its lowest magnitudes
    double m_dStretchMean = 0.0;           // m_M, the mean of all N2 / 2 magnitudes
    std::int32_t m_iStretchAt = -1;        // position of the stretch analysed last
    Block m_Placed;                        // H: the placed shape
    std::unique_ptr<double[]> m_BearerMag; // H: the bearer frame's magnitudes
    std::unique_ptr<double[]> m_Buffers;   // 2 N1
};
