// The computation of one morph frame from a bearer frame and a modulation
// stretch, shared by the offline morph (FrameMorpher) and the live plugin.
//
// A frame is the straightforward sequence of block steps (bearer frame to
// polar form, modulation stretch to magnitudes, ScaleContrast of both,
// PlaceSpectrum, FromPolar, inverse FFT, window, gain) fused into a few passes
// over the spectrum; it equals that sequence up to rounding.
//
// FrameSize holds what every frame of one block size shares (the transform's
// plan and the Hann window); it is immutable and may be shared by any number
// of threads. A FrameKernel belongs to one thread: it holds the scratch space
// for block sizes up to those it was made for, and works with any pair of
// FrameSizes within them (Use). Nothing is allocated per frame or by Use.
#pragma once

#include "block/Block.h"
#include "block/SampleView.h"
#include "fft/RealFFT.h"
#include "morph/FrameLoops.h"
#include "morph/Placement.h"

#include <cstdint>
#include <memory>
#include <vector>

struct FrameSize {
    // n: a power of two, at least 2. path: the transform's (FFTPath), which
    // the frame loops follow (morph/FrameLoops.h).
    explicit FrameSize(std::int32_t n, FFTPath path = FFTPath::Fastest);

    std::int32_t n;
    RealFFT fft;
    Block window; // n values, MakeHannWindow's
    const FrameLoops& loops;
};

class FrameKernel {
public:
    // Scratch for bearer blocks up to maxN1 and modulation blocks up to maxN2;
    // with everySize false, for bearer blocks of maxN1 alone (less memory).
    FrameKernel(std::int32_t maxN1, std::int32_t maxN2, bool everySize = true);

    // The block sizes of the frames that follow; both must outlive their use
    // and lie within the kernel's sizes. placement: where the modulation's
    // magnitudes go on the bearer's bins; rateRatio: the bearer's sample
    // rate over the modulation's, which the frequency placement reads.
    // Forgets the stretch analysed last.
    void Use(const FrameSize& bearer, const FrameSize& modulation,
             SpectrumPlacement placement = SpectrumPlacement::Bins, double rateRatio = 1.0);

    // Analyses N2 modulation samples: the shape and level the frames that
    // follow impose, until the next call.
    void AnalyzeStretch(const double* stretch);
    // True when the stretch analysed last had no variation (digital silence,
    // also with an offset): it has no shape and no level.
    bool StretchIsSilent() const { return m_dStretchMean == 0.0; }

    // The frame of N1 bearer samples, before the overlap-add, into out
    // (N1 doubles, which may hold the frame), with the mix functions' values
    // balance and compression (1 to 5). A bearer frame without variation
    // gives zeros.
    void Compute(const double* frame, double balance, double compression, double* out);
    // The same for the N1 values of view from first, before the window: out
    // gets the frame that Compute would multiply by the window and by gain.
    // False for a bearer frame without variation (out unspecified), whose
    // frame is zeros.
    bool ComputeUnwindowed(const SampleView& view, std::int32_t first, double balance,
                           double compression, double* out, double& gain);

private:
    const FrameSize* m_pBearer = nullptr;
    const FrameSize* m_pModulation = nullptr;
    // Modulation magnitudes a frame needs: min(H, N2 / 2) by bins, H by
    // frequency, where they are placed as the stretch is analysed.
    std::int32_t m_iKeep = 0;
    // Modulation bins per bearer bin when placed by frequency, else 0 (also
    // where the bins are the frequencies, as for equal block sizes at equal
    // rates: the same placement).
    double m_dBinsPerBin = 0.0;
    FFTWork m_Work;
    // The arrays are left uninitialised; each is written before it is read,
    // and the pages of a thread that gets no frame are never touched.
    std::unique_ptr<double[]> m_Stretch;   // N2: the modulation stretch, then its spectrum
    std::unique_ptr<double[]> m_Magnitude; // keep: its lowest magnitudes, or those placed
    double m_dStretchMean = 0.0;           // m_M, the mean of all N2 / 2 magnitudes
    std::vector<Block> m_Placed;           // H: the placed shape, one per hop size
    Block* m_pPlaced = nullptr;            // the one of the current N1
    std::unique_ptr<double[]> m_BearerMag; // H: the bearer frame's magnitudes
};
