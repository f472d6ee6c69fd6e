// The frames of one offline morph, one at a time, with their own scratch
// space.
//
// MorphPlan holds what all frames of one morph share (the inputs, the frame
// geometry, the transforms' plans and the window) and is read-only while the
// frames are computed. A FrameMorpher belongs to one thread; Compute(k) gives
// frame k before the overlap-add, a function of k and the plan alone, so the
// result does not depend on which thread computes which frame. The inputs
// are SampleViews: a Block's doubles are read in place, a sound kept in its
// file's precision is taken frame by frame with its mean removed, which
// gives the same doubles (into the kernel's own buffers, so a view costs no
// memory). The magnitudes of the modulation stretch last read are kept, so
// consecutive frames that read the same position transform it once, and the
// modulation is taken a stretch and some more at a time, so that
// overlapping stretches share the taking.
#pragma once

#include "block/Block.h"
#include "block/SampleView.h"
#include "morph/FrameKernel.h"
#include "morph/MorphFrames.h"

#include <cstdint>
#include <memory>
#include <optional>

struct MorphPlan {
    MorphPlan(const SampleView& bearer, const SampleView& modulation, const Block& balance,
              const Block& compression, std::int32_t n1, std::int32_t n2,
              FFTPath path = FFTPath::Fastest,
              SpectrumPlacement placement = SpectrumPlacement::Bins, double rateRatio = 1.0);

    SampleView bearer;
    SampleView modulation;
    const Block& balance;
    const Block& compression;
    std::int32_t n1, n2, hop;
    SpectrumPlacement placement;
    double rateRatio; // the bearer's sample rate over the modulation's
    MorphFrames frames;
    FrameSize bearerSize;
    // The modulation's own, when its block size is not the bearer's.
    std::optional<FrameSize> modulationOwn;
    const FrameSize& modulationSize;
};

class FrameMorpher {
public:
    explicit FrameMorpher(const MorphPlan& plan);

    // Frame k (0 <= k < F) into out, N1 doubles, before the window: the
    // frame is out times the plan's window times gain. False when the
    // frame is silent (zeros; out unspecified).
    bool Compute(std::int32_t k, double* out, double& gain);

    // For the caller's overlap-add: the current frame (N1 doubles) and the
    // second half of the previous one (H doubles).
    double* Frame() { return m_Buffers.get(); }
    double* PreviousHalf() { return m_Buffers.get() + m_Plan.n1; }

    // The memory one FrameMorpher of these block sizes takes, about.
    static std::size_t ScratchBytes(std::int32_t n1, std::int32_t n2);

private:
    // The N2 values of the modulation from u, as doubles: in place for a
    // Block, else out of m_Taken, which holds a stretch of the modulation
    // taken once for all the stretches in it (consecutive stretches overlap).
    const double* Stretch(std::int32_t u);

    const MorphPlan& m_Plan;
    FrameKernel m_Kernel;
    std::int32_t m_iStretchAt = -1;      // position of the stretch analysed last
    std::unique_ptr<double[]> m_Buffers; // N1 + H
    std::unique_ptr<double[]> m_Taken;   // N2 + kTakenAhead, when the modulation is not a Block
    std::int32_t m_iTakenAt = 0, m_iTakenLength = 0; // what m_Taken holds
};
