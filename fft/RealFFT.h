// The real FFT of the signal library, as a plan: ForwardFFT and InverseFFT
// (fft/BLOFFT.h) run on it, and hot loops such as the morph's frame loop
// use it directly.
//
// Forward gives the packed spectrum of BLOFFT.h (element 0 the DC term,
// 1 .. h-1 the real parts, h the Nyquist term, h+1 .. N-1 the imaginary
// parts, all times 2 / sqrt(N)); Inverse is its exact inverse up to rounding.
// Tables are built once per plan; a transform allocates nothing.
//
// Contract: N is a power of two, at least 2 (asserted). A plan is immutable
// after construction and may be shared by any number of threads; each thread
// passes its own FFTWork, of at least the plan's size. Data pointers hold N
// doubles and need no particular alignment.
//
// Paths: the butterflies run on vectors of four doubles (AVX2) where the
// processor has them and of two (SSE2, the x86-64 baseline) elsewhere, the
// choice made when the plan is built. Both paths do the same operations in
// the same order, without fused multiply-adds, so they give bit-identical
// results; FFTPath::Baseline picks the narrow one on any machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class FFTPath {
    Fastest,  // the widest vectors this processor has
    Baseline, // two-double vectors, which every x86-64 processor has
};

// Scratch space for transforms of up to MaxSize() real points; one per thread.
class FFTWork {
public:
    explicit FFTWork(std::int32_t maxSize);
    std::int32_t MaxSize() const { return m_iMaxSize; }

private:
    friend struct RealFFTKernels;
    double* Array(int i); // the four complex work arrays: re, im of two buffers

    std::int32_t m_iMaxSize;
    std::int32_t m_iPitch = 0;
    // Left uninitialised: every array is written before it is read, and a
    // thread that never transforms never touches its pages.
    std::unique_ptr<double[]> m_Buffer;
};

class RealFFT {
public:
    explicit RealFFT(std::int32_t n, FFTPath path = FFTPath::Fastest);
    std::int32_t Size() const { return m_iSize; }
    // Doubles per vector of the path chosen: 4 on AVX2, 2 on the baseline.
    // Loops around the transform that pick their path by it run on the
    // same instructions as the transform.
    std::int32_t VectorWidth() const { return m_iWidth; }

    // Real samples to the packed spectrum, in place or from in to data. The
    // transform from in reads each sample plus add, as a loop of in[i] + add
    // before it would give them; the default adds nothing (x + -0.0 is x for
    // every x, also for zeros of either sign).
    void Forward(double* data, FFTWork& work) const { Forward(data, data, work); }
    void Forward(const double* in, double* data, FFTWork& work, double add = -0.0) const;
    // Packed spectrum to real samples, each multiplied by scale (1 gives the
    // exact inverse of Forward).
    void Inverse(double* data, FFTWork& work, double scale = 1.0) const;

    // Where the logical index i of a complex work array of n points lies:
    // large arrays carry a few unused doubles after each quarter (see
    // RealFFT.cpp).
    struct Layout {
        std::int32_t quarter = 1;      // indices per quarter (n itself when unpadded)
        std::int32_t quarterShift = 0; // log2 of quarter
        std::int32_t pad = 0;          // unused doubles after each quarter
        std::int32_t length = 0;       // doubles an array of n points needs

        static constexpr std::int32_t kPaddedFrom = 64; // complex points
        static constexpr std::int32_t kPad = 8;         // one cache line

        // Arrays of kPaddedFrom points or more are padded after each quarter.
        static constexpr Layout For(std::int32_t n) {
            Layout lay;
            lay.quarter = n >= kPaddedFrom ? n / 4 : n;
            lay.pad = n >= kPaddedFrom ? kPad : 0;
            while ((1 << lay.quarterShift) < lay.quarter) {
                ++lay.quarterShift;
            }
            lay.length = n + 3 * lay.pad;
            return lay;
        }
        constexpr std::int32_t At(std::int32_t i) const { return i + (i >> quarterShift) * pad; }
    };

private:
    friend struct RealFFTKernels;

    // One pass over the complex work arrays. Radix4 is one radix-4 stage
    // (s, m); Tail16 and Tail32 the stage (s, 16) or (s, 32) with the
    // twiddle-free last stage of 4 or 8 points after it.
    struct Pass {
        enum Kind : std::uint8_t { Radix4, Tail16, Tail32 };
        Kind kind;
        std::int32_t stride;  // s: sub-transforms interleaved so far
        std::int32_t length;  // m: length of each sub-transform
        std::size_t twiddles; // offset of stage (s, m)'s table in m_Twiddles
    };
    // The passes of a plan of n complex points, none for n <= 32; a
    // function of n alone, so that sizes with kernels of their own have it
    // at compile time. 16 passes hold the stages of any n below 2^31.
    struct PassPlan {
        std::array<Pass, 16> passes{};
        std::int32_t count = 0;
    };
    static constexpr PassPlan PlanPasses(std::int32_t n);
    using ForwardKernel = void (*)(const RealFFT&, const double*, double*, FFTWork&, double);
    using InverseKernel = void (*)(const RealFFT&, double*, FFTWork&, double);

    std::int32_t m_iSize; // N
    std::int32_t m_iHalf; // n = N / 2, the complex length
    Layout m_Layout;
    PassPlan m_Passes;
    std::vector<double> m_Twiddles; // per radix-4 stage: w1, w2, w3 (re then im), m/4 each
    std::int32_t m_iWidth;          // doubles per vector of the chosen kernels
    std::vector<double> m_SplitCos; // cos(2 pi k / N), k = 1 .. n/2, in SplitAt's order
    std::vector<double> m_SplitSin; // sin(2 pi k / N), the same
    double m_dSplitScale;           // 1 / sqrt N
    double m_dEdgeScale;            // 2 / sqrt N
    double m_dInverseDivisor;       // 2 sqrt N
    double m_dInverseFactor;        // 1 / (2 sqrt N)
    ForwardKernel m_pForward;
    InverseKernel m_pInverse;
};
