// ChannelMorph: a sound of several channels morphed channel by channel, as
// the stereo results of kelvane-cli (--stereo) and of the window (Morph >
// Stereo Result) are made.
//
// Bearer channel c is morphed with channel c of the modulation where the
// modulation has one, else with its first: a mono modulation serves every
// channel. The passes of all channels are reported as those of one morph:
// pass k of channel c as c (F + 1) + k, of C (F + 1) - 1 in all (C
// channels, F frames each), so that a progress bar runs once across. The
// first channel that does not complete ends the morph with its status and
// no result. The channels of a result are scaled as one: peak is their
// joint largest magnitude, as ResultPeak gives it, gathered while the
// frames were added, so that the balance between the channels survives.
//
// PatchChannels updates such a result after the curves changed: the
// frames whose values changed, morphed again channel by channel with the
// same pairing and the same count of passes (morph/MorphUpdate.h).
//
// Thread safety: as Morph; the inputs must not change while it runs.
#pragma once

#include "block/Block.h"
#include "block/SampleView.h"
#include "morph/Morph.h"
#include "morph/MorphUpdate.h"

#include <memory>
#include <optional>
#include <vector>

struct ChannelsOutcome {
    MorphStatus status = MorphStatus::Aborted;
    // When Completed: one result per bearer channel, in order.
    std::vector<std::unique_ptr<Block>> channels;
    // When Completed: the channels' joint peak; NaN when one of their values
    // is not a finite number (no scale fits it), 0 for silence.
    double peak = 0.0;
};

// bearer holds at least one channel, modulation at least one; the channels
// of each are of one length. The results' m_dDelta is delta.
ChannelsOutcome MorphChannels(const std::vector<SampleView>& bearer,
                              const std::vector<SampleView>& modulation, double delta,
                              const Block& balance, const Block& compression,
                              const MorphSettings& settings, const MorphProgress& progress = {});

struct ChannelsPatch {
    MorphStatus status = MorphStatus::Aborted;
    // When Completed: one patch per bearer channel, in order.
    std::vector<MorphPatch> patches;
};

// The patches that turn the result MorphChannels made of these sounds with
// balanceBefore and compressionBefore into the one it makes with balance
// and compression. Nothing when more than half of the frames changed: a new
// morph is then about as quick, and needs no writing in.
std::optional<ChannelsPatch> PatchChannels(const std::vector<SampleView>& bearer,
                                           const std::vector<SampleView>& modulation, double delta,
                                           const Block& balanceBefore,
                                           const Block& compressionBefore, const Block& balance,
                                           const Block& compression, const MorphSettings& settings,
                                           const MorphProgress& progress = {});
