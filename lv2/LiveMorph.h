// The morph in real time, for the plugin: the bearer and the modulation
// arrive together, and frame k (bearer samples k H .. k H + N1 - 1) is
// morphed with the modulation stretch that starts at the same sample, by the
// offline morph's own frame computation (morph/FrameKernel.h). The frames
// are overlap-added as the offline morph adds them; output sample s is
// result sample s - Latency(), where Latency() = max(N1, N2) - 1 is the
// least delay at which the last sample a frame needs has arrived.
//
// Level: the morph's own (each frame's Balance mix of the bearer frame's and
// the modulation stretch's levels), times Output Gain, optionally through a
// soft limiter at 0 dBFS. A frame whose bearer or modulation has no variation
// is silent.
//
// Controls: Balance and Compression are read as each frame is computed, so a
// change shows from the next frame on, cross-faded by the frames' windows.
// Output Gain is smoothed; Enabled (bypass: the bearer, delayed by the
// latency) and the limiter fade in and out. A change of block size starts the
// new sizes on the input history, as if they had run from the start, and
// cross-fades to them; a further change waits for the fade to end.
//
// Real-time rules: the constructor allocates everything, for every pair of
// block sizes; Reset and Process allocate nothing, take no lock and make no
// system call. One thread at a time.
#pragma once

#include "morph/FrameKernel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct LiveControls {
    double balance = 3.0;            // 1 .. 5
    double compression = 3.0;        // 1 .. 5
    std::int32_t bearerBlock = 1024; // powers of two, kMinBlock .. kMaxBlock
    std::int32_t modulationBlock = 1024;
    double gainDb = 0.0;
    bool limiter = false;
    bool enabled = true;
};

class LiveMorph {
public:
    static constexpr std::int32_t kMinBlock = 64;
    static constexpr std::int32_t kMaxBlock = 8192;
    static constexpr int kMaxChannels = 2;

    // channels: 1 or 2; sampleRate sets the fade times only.
    LiveMorph(int channels, double sampleRate);

    // The block size nearest to value (in octaves) from kMinBlock to kMaxBlock.
    static std::int32_t BlockSizeFor(double value);

    // A new stream: empty history, no frames, no fades. The next Process
    // takes its controls as they are, without fading to them.
    void Reset();

    // n samples of every channel: bearer[c] and modulation[c] in, out[c] out.
    // An output may be the same buffer as an input.
    void Process(const LiveControls& controls, const float* const* bearer,
                 const float* const* modulation, float* const* out, std::uint32_t n);

    // The current delay in samples: that of the sizes faded to.
    std::int32_t Latency() const;

private:
    // Input history of one signal: each sample is stored twice, so that the
    // last kHistory samples lie contiguously from any of them.
    class History {
    public:
        History();
        void Clear();
        void Put(std::int64_t pos, double v);
        const double* From(std::int64_t pos) const;
        double At(std::int64_t pos) const;

    private:
        std::unique_ptr<double[]> m_Data;
    };

    // The frames of one pair of block sizes, every channel.
    struct Lane {
        std::int32_t n1 = 0, n2 = 0, hop = 0, latency = 0;
        std::int64_t next = 0;     // the next frame to compute
        std::int64_t readFrom = 0; // the first result sample this lane outputs
        std::vector<std::unique_ptr<FrameKernel>> kernels;
        std::vector<std::unique_ptr<double[]>> sums; // the overlap-add, a ring per channel
        std::int64_t Due() const { return next * hop + std::max(n1, n2); }
    };

    const FrameSize& Size(std::int32_t n) const;
    void StartLane(Lane& lane, std::int32_t n1, std::int32_t n2, const LiveControls& controls);
    void ComputeDueFrames(Lane& lane, const LiveControls& controls);
    void Emit(float* const* out, std::uint32_t offset, std::uint32_t count);

    const int m_iChannels;
    const double m_dFadeStep;                        // per sample, for the fades
    const double m_dSmooth;                          // the gain's one-pole coefficient
    std::vector<std::unique_ptr<FrameSize>> m_Sizes; // kMinBlock .. kMaxBlock
    std::vector<History> m_Bearer, m_Modulation;
    std::unique_ptr<double[]> m_Frame; // a frame before it is added
    std::array<Lane, 2> m_Lanes;
    int m_iCurrent = 0;       // the lane faded to
    bool m_bFading = false;   // the other lane fades out
    double m_dLaneFade = 1.0; // the current lane's weight
    std::int64_t m_iPos = 0;  // samples received
    bool m_bStarted = false;
    double m_dGain = 1.0, m_dGainTarget = 1.0;
    double m_dEnabled = 1.0, m_dEnabledTarget = 1.0;
    double m_dLimiter = 0.0, m_dLimiterTarget = 0.0;
};
