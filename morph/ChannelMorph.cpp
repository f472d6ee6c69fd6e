#include "morph/ChannelMorph.h"

#include "block/BlockAssert.h"
#include "morph/MorphFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

ChannelsOutcome MorphChannels(const std::vector<SampleView>& bearer,
                              const std::vector<SampleView>& modulation, double delta,
                              const Block& balance, const Block& compression,
                              const MorphSettings& settings, const MorphProgress& progress) {
    BLOCK_ASSERT(!bearer.empty() && !modulation.empty());
    const auto channels = static_cast<std::int32_t>(bearer.size());
    const MorphFrames frames(bearer.front().length, modulation.front().length, settings.bearerBlock,
                             settings.modulationBlock);
    const std::int32_t passes = std::max(frames.frames, 0) + 1;
    ChannelsOutcome outcome;
    for (std::int32_t c = 0; c < channels; ++c) {
        const auto index = static_cast<std::size_t>(c);
        const SampleView& mod = modulation[index < modulation.size() ? index : 0];
        MorphProgress channelProgress;
        if (progress) {
            channelProgress = [&, c](std::int32_t pass, std::int32_t) {
                return progress(c * passes + pass, channels * passes - 1);
            };
        }
        MorphOutcome morphed =
            Morph(bearer[index], mod, delta, balance, compression, settings, channelProgress);
        if (morphed.status != MorphStatus::Completed) {
            return {morphed.status, {}, 0.0};
        }
        // A value that is not finite leaves the joint peak NaN.
        const double peak = morphed.extremes.Peak();
        if (!std::isnan(outcome.peak)) {
            outcome.peak = std::isnan(peak) ? peak : std::max(outcome.peak, peak);
        }
        outcome.channels.push_back(std::move(morphed.result));
    }
    outcome.status = MorphStatus::Completed;
    return outcome;
}
