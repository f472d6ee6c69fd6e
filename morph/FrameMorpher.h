// The frames of one offline morph, one at a time, with their own scratch
// space.
//
// MorphPlan holds what all frames of one morph share (the inputs, the frame
// geometry, the transforms' plans and the window) and is read-only while the
// frames are computed. A FrameMorpher belongs to one thread; Compute(k) gives
// frame k before the overlap-add, a function of k and the plan alone, so the
// result does not depend on which thread computes which frame. The
// magnitudes of the modulation stretch last read are kept, so consecutive
// frames that read the same position transform it once.
#pragma once

#include "block/Block.h"
#include "morph/FrameKernel.h"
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
    FrameSize bearerSize;
    FrameSize modulationSize;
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
    const MorphPlan& m_Plan;
    FrameKernel m_Kernel;
    std::int32_t m_iStretchAt = -1;      // position of the stretch analysed last
    std::unique_ptr<double[]> m_Buffers; // 2 N1
};
