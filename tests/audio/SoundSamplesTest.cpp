// An input played back at its own level: rounded, held in the 16-bit range,
// never scaled; its rate from the block's spacing.
#include "audio/SoundSamples.h"

#include "audio/SoundBlock.h"
#include "audio/WaveWriter.h"
#include "tests/audio/ScriptedQuestion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

Block MakeBlock(const std::vector<double>& values, double delta) {
    Block block(static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        block.At(static_cast<std::int32_t>(i)) = values[i];
    }
    block.Delta() = delta;
    return block;
}

TEST(SoundSamplesTest, RoundsAndClampsWithoutScaling) {
    const Block block = MakeBlock(
        {0.0, 0.4, 0.5, -0.5, -1.6, 1000.49, 32766.6, 32767.4, 40000.0, -32768.4, -32769.0, -1e9},
        1.0 / 44100);
    EXPECT_EQ(SoundSamples(block), (std::vector<std::int16_t>{0, 0, 1, -1, -2, 1000, 32767, 32767,
                                                              32767, -32768, -32768, -32768}));
}

TEST(SoundSamplesTest, RateIsTheNearestIntegerToTheInverseSpacing) {
    EXPECT_EQ(SoundRate(MakeBlock({0.0, 1.0}, 1.0 / 44100)), 44100);
    EXPECT_EQ(SoundRate(MakeBlock({0.0, 1.0}, 1.0 / 22050)), 22050);
    EXPECT_EQ(SoundRate(MakeBlock({0.0, 1.0}, 1.0 / 7999.6)), 8000);
}

// The load removed the file's mean, here -1/8 of a step; the rounding takes it
// back, so the file's own samples play.
TEST(SoundSamplesTest, LoadedFileComesBackAsItWas) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kelvane-samples-" + std::to_string(::getpid()) + ".wav"))
                                 .string();
    const std::vector<std::int16_t> samples = {-32768, 32767, 0, -12345, 12345, 1, -1, 0};
    ASSERT_TRUE(
        WriteWave(path, samples.data(), static_cast<std::int32_t>(samples.size()), 1, 22050));
    ScriptedQuestion user;
    std::int32_t rate = 0;
    const auto block = ReadSoundBlock(path, rate, nullptr, user.Asking());
    std::filesystem::remove(path);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(SoundSamples(*block), samples);
    EXPECT_EQ(SoundRate(*block), 22050);
}

} // namespace
