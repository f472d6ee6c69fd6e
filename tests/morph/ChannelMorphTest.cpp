// A sound morphed channel by channel: each bearer channel with the
// modulation channel of its number (or the only one), bit for bit the morph
// of that pair; the passes of all channels as one count; the joint peak;
// and a stop or a refusal that leaves no result. A changed curve's patches
// make the old result the new one, bit for bit.
#include "morph/ChannelMorph.h"

#include "tests/morph/MorphFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool SameBits(const Block& a, const Block& b) {
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.Data(), b.Data(), sizeof(double) * a.GetSize()) == 0;
}

class ChannelMorphTest : public ::testing::Test {
protected:
    ChannelMorphTest() {
        // The right channel louder, so that the joint peak is the right's.
        right *= 3.0;
        settings.bearerBlock = 256;
        settings.modulationBlock = 512;
        settings.threads = 2;
    }
    std::unique_ptr<Block> Alone(const Block& bearer, const Block& modulation) const {
        return Morph(bearer, modulation, balance, compression, settings).result;
    }

    Block left = ChordSound(6000, 1);
    Block right = ChordSound(6000, 5);
    Block modLeft = VoiceLikeSound(9000, false, 2);
    Block modRight = VoiceLikeSound(9000, false, 7);
    Block balance = MixCurve([](double x) { return 1.0 + 4.0 * x; });
    Block compression = ConstantMix(3.5);
    MorphSettings settings;
};

TEST_F(ChannelMorphTest, EachChannelWithItsModulationChannel) {
    struct Case {
        const char* what;
        std::vector<const Block*> modulation;
        const Block* rightWith; // the modulation the right channel is morphed with
    } cases[] = {
        {"a stereo modulation: the same channel", {&modLeft, &modRight}, &modRight},
        {"a mono modulation serves both", {&modLeft}, &modLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SampleView> modulation;
        for (const Block* m : c.modulation) {
            modulation.push_back(SampleView::Of(*m));
        }
        const ChannelsOutcome outcome =
            MorphChannels({SampleView::Of(left), SampleView::Of(right)}, modulation, left.Delta(),
                          balance, compression, settings);
        ASSERT_EQ(outcome.status, MorphStatus::Completed);
        ASSERT_EQ(outcome.channels.size(), 2u);
        const std::unique_ptr<Block> expectLeft = Alone(left, modLeft);
        const std::unique_ptr<Block> expectRight = Alone(right, *c.rightWith);
        EXPECT_TRUE(SameBits(*outcome.channels[0], *expectLeft));
        EXPECT_TRUE(SameBits(*outcome.channels[1], *expectRight));
        EXPECT_EQ(outcome.channels[1]->Delta(), left.Delta());
        // One scale for both: the peak of the louder channel.
        EXPECT_EQ(outcome.peak, ResultPeak({expectLeft.get(), expectRight.get()}));
        EXPECT_EQ(outcome.peak, Peak(*expectRight));
    }
}

TEST_F(ChannelMorphTest, PassesOfBothChannelsCountAsOneMorph) {
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    const ChannelsOutcome outcome = MorphChannels(
        {SampleView::Of(left), SampleView::Of(right)}, {SampleView::Of(modLeft)}, left.Delta(),
        balance, compression, settings, [&](std::int32_t pass, std::int32_t frames) {
            calls.emplace_back(pass, frames);
            return true;
        });
    ASSERT_EQ(outcome.status, MorphStatus::Completed);
    // F frames make F + 1 passes a channel: 2 (F + 1) passes in all.
    const std::int32_t passes = 6000 / 128 - 1 + 1;
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(2 * passes));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i], std::make_pair(static_cast<std::int32_t>(i), 2 * passes - 1));
    }
}

TEST_F(ChannelMorphTest, AStopOrARefusalLeavesNoResult) {
    // Stopped in the right channel: nothing, not even the left.
    const ChannelsOutcome stopped = MorphChannels(
        {SampleView::Of(left), SampleView::Of(right)}, {SampleView::Of(modLeft)}, left.Delta(),
        balance, compression, settings,
        [](std::int32_t pass, std::int32_t frames) { return pass < (frames + 1) / 2 + 3; });
    EXPECT_EQ(stopped.status, MorphStatus::Aborted);
    EXPECT_TRUE(stopped.channels.empty());
    // A modulation shorter than its block.
    const Block shortModulation = VoiceLikeSound(300);
    const ChannelsOutcome refused =
        MorphChannels({SampleView::Of(left)}, {SampleView::Of(shortModulation)}, left.Delta(),
                      balance, compression, settings);
    EXPECT_EQ(refused.status, MorphStatus::ModulationEmpty);
    EXPECT_TRUE(refused.channels.empty());
}

TEST_F(ChannelMorphTest, AValueThatIsNoNumberLeavesThePeakNaN) {
    // Mix values so large that the morph overflows to infinity.
    const Block huge = ConstantMix(1e300);
    const ChannelsOutcome outcome =
        MorphChannels({SampleView::Of(left), SampleView::Of(right)}, {SampleView::Of(modLeft)},
                      left.Delta(), huge, huge, settings);
    ASSERT_EQ(outcome.status, MorphStatus::Completed);
    EXPECT_TRUE(std::isnan(outcome.peak));
}

TEST_F(ChannelMorphTest, PatchesMakeTheOldResultTheNewOne) {
    const std::vector<SampleView> bearer{SampleView::Of(left), SampleView::Of(right)};
    const std::vector<SampleView> modulation{SampleView::Of(modLeft)};
    ChannelsOutcome old =
        MorphChannels(bearer, modulation, left.Delta(), balance, compression, settings);
    ASSERT_EQ(old.status, MorphStatus::Completed);
    // A stroke over a few points, which one frame of the 45 reads.
    Block stroked(balance);
    for (std::int32_t i = 500; i < 520; ++i) {
        stroked.At(i) = 5.0;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    const std::optional<ChannelsPatch> patched =
        PatchChannels(bearer, modulation, left.Delta(), balance, compression, stroked, compression,
                      settings, [&](std::int32_t pass, std::int32_t passes) {
                          calls.emplace_back(pass, passes);
                          return true;
                      });
    ASSERT_TRUE(patched);
    ASSERT_EQ(patched->status, MorphStatus::Completed);
    ASSERT_EQ(patched->patches.size(), 2u);
    // The passes of both channels run once across.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, calls.back().second);
    const ChannelsOutcome fresh =
        MorphChannels(bearer, modulation, left.Delta(), stroked, compression, settings);
    ASSERT_EQ(fresh.status, MorphStatus::Completed);
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(SameBits(*old.channels[c], *fresh.channels[c]));
        PieceExtremes pieces(*old.channels[c]);
        ApplyPatch(patched->patches[c], *old.channels[c], pieces);
        EXPECT_TRUE(SameBits(*old.channels[c], *fresh.channels[c]));
    }
    // Most frames changed: a new morph instead.
    EXPECT_FALSE(PatchChannels(bearer, modulation, left.Delta(), balance, compression,
                               ConstantMix(1.5), compression, settings));
}

} // namespace
