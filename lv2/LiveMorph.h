// The morph in real time, for the plugin: the bearer and the modulation
// arrive together, and frame k (bearer samples k H .. k H + N1 - 1) is
// morphed with the modulation stretch that starts at the same sample, by the
// offline morph's own frame computation (morph/FrameKernel.h). The frames
// are overlap-added as the offline morph adds them; output sample s is
// result sample s - Latency(), where Latency() = max(N1, N2) - 1 is the
// least delay at which the last sample a frame needs has arrived.
//
// Channels: one or two bearers, each morphed with the sidechain of its
// number, or all with the one sidechain there is.
//
// Level: the morph's own (each frame's Balance mix of the bearer frame's and
// the modulation stretch's levels); the output stage (lv2/OutputStage.h)
// adds Output Gain, the auto level, the ceiling, the mix with the bearer and
// the bypass. A frame whose bearer or modulation has no variation is silent.
// Input samples that are not finite numbers are taken as silence.
//
// Controls: Balance and Compression are read as each frame is computed, so a
// change shows from the next frame on, cross-faded by the frames' windows. A
// change of block size starts the new sizes on the input history, as if they
// had run from the start, and cross-fades to them; a further change waits
// for the fade to end. A change of the placement (frequency-true or by
// bins) goes the same way.
//
// Real-time rules: the constructor allocates everything, for every pair of
// block sizes; Reset and Process allocate nothing, take no lock and make no
// system call. One thread at a time.
#pragma once

#include "lv2/LiveControls.h"
#include "lv2/OutputStage.h"
#include "morph/FrameKernel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class LiveMorph {
public:
    static constexpr std::int32_t kMinBlock = 64;
    static constexpr std::int32_t kMaxBlock = 8192;
    static constexpr int kMaxChannels = OutputStage::kMaxChannels;

    // channels: 1 or 2; sidechains: channels or 1; sampleRate sets the
    // output stage's times and the fades.
    LiveMorph(int channels, int sidechains, double sampleRate);

    // The block size nearest to value (in octaves) from kMinBlock to kMaxBlock.
    static std::int32_t BlockSizeFor(double value);

    // A new stream: empty history, no frames, no fades. The next Process
    // takes its controls as they are, without fading to them.
    void Reset();

    // n samples of every channel: bearer[c] and modulation[c] (c below the
    // number of sidechains) in, out[c] out. An output may be the same buffer
    // as an input.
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
        bool frequencyTrue = false;
        std::int64_t next = 0;     // the next frame to compute
        std::int64_t readFrom = 0; // the first result sample this lane outputs
        std::vector<std::unique_ptr<FrameKernel>> kernels; // one per sidechain
        std::vector<std::unique_ptr<double[]>> sums;       // the overlap-add, a ring per channel
        std::int64_t Due() const { return next * hop + std::max(n1, n2); }
    };

    const FrameSize& Size(std::int32_t n) const;
    void StartLane(Lane& lane, const LiveControls& controls);
    void ComputeDueFrames(Lane& lane, const LiveControls& controls);
    void Emit(std::uint32_t count);

    const int m_iChannels, m_iSidechains;
    const double m_dFadeStep;                        // per sample, for the lane fade
    std::vector<std::unique_ptr<FrameSize>> m_Sizes; // kMinBlock .. kMaxBlock
    std::vector<History> m_Bearer, m_Modulation;
    std::unique_ptr<double[]> m_Frame; // a frame before it is added
    // A segment's morph and the bearer aligned with it, per channel, and the
    // sidechain's squares at the same time.
    std::array<std::unique_ptr<double[]>, kMaxChannels> m_Wet, m_Dry;
    std::unique_ptr<double[]> m_Side;
    OutputStage m_Output;
    std::array<Lane, 2> m_Lanes;
    int m_iCurrent = 0;       // the lane faded to
    bool m_bFading = false;   // the other lane fades out
    double m_dLaneFade = 1.0; // the current lane's weight
    std::int64_t m_iPos = 0;  // samples received
    bool m_bStarted = false;
};
