#include "morph/ChannelMorph.h"

#include "block/BlockAssert.h"
#include "morph/MorphFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The modulation channel that bearer channel c is morphed with.
const SampleView& ModulationFor(const std::vector<SampleView>& modulation, std::int32_t c) {
    const auto index = static_cast<std::size_t>(c);
    return modulation[index < modulation.size() ? index : 0];
}

// Channel c's passes as those of one morph of all channels: pass k of F
// frames as c (F + 1) + k, of C (F + 1) - 1 in all.
MorphProgress ChannelProgress(const MorphProgress& progress, std::int32_t c,
                              std::int32_t channels) {
    if (!progress) {
        return {};
    }
    return [&progress, c, channels](std::int32_t pass, std::int32_t frames) {
        return progress(c * (frames + 1) + pass, channels * (frames + 1) - 1);
    };
}

} // namespace

ChannelsOutcome MorphChannels(const std::vector<SampleView>& bearer,
                              const std::vector<SampleView>& modulation, double delta,
                              const Block& balance, const Block& compression,
                              const MorphSettings& settings, const MorphProgress& progress) {
    BLOCK_ASSERT(!bearer.empty() && !modulation.empty());
    const auto channels = static_cast<std::int32_t>(bearer.size());
    ChannelsOutcome outcome;
    for (std::int32_t c = 0; c < channels; ++c) {
        MorphOutcome morphed =
            Morph(bearer[static_cast<std::size_t>(c)], ModulationFor(modulation, c), delta, balance,
                  compression, settings, ChannelProgress(progress, c, channels));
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

std::optional<ChannelsPatch> PatchChannels(const std::vector<SampleView>& bearer,
                                           const std::vector<SampleView>& modulation, double delta,
                                           const Block& balanceBefore,
                                           const Block& compressionBefore, const Block& balance,
                                           const Block& compression, const MorphSettings& settings,
                                           const MorphProgress& progress) {
    BLOCK_ASSERT(!bearer.empty() && !modulation.empty());
    const MorphFrames frames(bearer.front().length, modulation.front().length, settings.bearerBlock,
                             settings.modulationBlock);
    const std::vector<FrameSpan> spans =
        ChangedFrames(frames, balanceBefore, compressionBefore, balance, compression);
    if (2 * FrameCount(spans) > std::max(frames.frames, 0)) {
        return std::nullopt;
    }
    const auto channels = static_cast<std::int32_t>(bearer.size());
    ChannelsPatch outcome;
    for (std::int32_t c = 0; c < channels; ++c) {
        MorphPatch& patch = outcome.patches.emplace_back();
        const MorphStatus status = MorphPatchFor(
            bearer[static_cast<std::size_t>(c)], ModulationFor(modulation, c), delta, balance,
            compression, settings, spans, patch, ChannelProgress(progress, c, channels));
        if (status != MorphStatus::Completed) {
            return ChannelsPatch{status, {}};
        }
    }
    outcome.status = MorphStatus::Completed;
    return outcome;
}
