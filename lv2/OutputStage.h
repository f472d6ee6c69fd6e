// The last stage of the live morph, sample by sample: from the morph (wet)
// and the bearer aligned with it (dry) to the outputs.
//
//   wet x Output Gain x auto level -> ceiling -> mix with dry -> bypass
//
// Output Gain is smoothed; Auto Level, the ceiling (Limiter), Mix and
// Enabled fade over 20 ms. Mix 0 and Enabled off give the dry exactly; with
// Auto Level and the ceiling off and Mix at 1, the output is wet x Output
// Gain. The auto level and the ceiling follow the signal while they are off
// too, so that they are ready when turned on. No sample leaves that is not a
// finite float: a morph too loud to be one gives silence.
//
// Real-time: no allocation, one thread at a time.
#pragma once

#include "lv2/AutoLevel.h"
#include "lv2/Ceiling.h"
#include "lv2/LiveControls.h"

#include <cstdint>

class OutputStage {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr double kFadeSeconds = 0.02;

    OutputStage(int channels, double sampleRate);

    // The next Process takes its controls as they are, without fading.
    void Reset();

    // The morph has begun its frames at new block sizes or another
    // placement (a lane), heard once they have replaced the old ones after
    // the lanes' fade: the auto level starts again then.
    void LaneStarted(std::int32_t bearerBlock, std::int32_t modulationBlock);

    // count samples of every channel, from wet[c] and dry[c] to out[c] from
    // offset on; side: the sidechain's squares at the time of the dry,
    // averaged over its channels.
    void Process(const LiveControls& controls, const double* const* wet, const double* const* dry,
                 const double* side, float* const* out, std::uint32_t offset, std::uint32_t count);

private:
    // A control's value and the value it moves to.
    struct Smoothed {
        double value = 0.0, target = 0.0;
    };

    const int m_iChannels;
    const double m_dFadeStep; // per sample
    const double m_dSmooth;   // the gain's one-pole coefficient
    const std::int32_t m_iFadeSamples;
    AutoLevel m_Level;
    Ceiling m_Ceiling;
    bool m_bStarted = false;
    LiveControls m_Last; // the controls of the last Process
    Smoothed m_Gain, m_Auto, m_Limiter, m_Mix, m_Enabled;
};
