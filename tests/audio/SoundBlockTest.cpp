// Loading a sound file into a Block: one channel, mean removed, spacing
// 1 / rate; fewer than 2 samples give no block and no message.
#include "audio/SoundBlock.h"

#include "audio/WaveReader.h"
#include "tests/audio/ScriptedWaveUser.h"
#include "tests/audio/WavBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace wavbytes;

namespace {

class SoundBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChannelToUse = 0;
        path = (std::filesystem::temp_directory_path() /
                ("kelvane-sound-" + std::to_string(::getpid()) + ".wav"))
                   .string();
    }
    void TearDown() override { std::filesystem::remove(path); }
    std::string path;
    ScriptedWaveUser user;
    ScopedWaveUser installed{user};
};

TEST_F(SoundBlockTest, SamplesWithTheirMeanRemoved) {
    user.answers = {1};
    WriteFile(path, SimpleWav(2, 8000, 16, Samples16({0, 10, 0, 20, 0, 60})));
    std::int32_t rate = 0;
    const auto block = ReadSoundBlock(path, rate);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->GetSize(), 3);
    EXPECT_DOUBLE_EQ(block->At(0), -20.0);
    EXPECT_DOUBLE_EQ(block->At(1), -10.0);
    EXPECT_DOUBLE_EQ(block->At(2), 30.0);
    EXPECT_DOUBLE_EQ(block->Delta(), 1.0 / 8000);
    EXPECT_EQ(block->Domain(), dmTime);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(user.questions.size(), 1u); // asked, as the window asks
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(SoundBlockTest, FewerThanTwoSamplesGiveNothingSilently) {
    for (const Bytes& data : {Samples16({5}), Bytes{0x01}}) {
        SCOPED_TRACE(data.size());
        WriteFile(path, SimpleWav(1, 22050, 16, data));
        std::int32_t rate = 0;
        EXPECT_EQ(ReadSoundBlock(path, rate), nullptr);
        EXPECT_EQ(rate, 22050);
        EXPECT_TRUE(user.messages.empty());
    }
}

TEST_F(SoundBlockTest, ReaderFailureIsReportedOnce) {
    WriteFile(path, SimpleWav(1, 22050, 24, Bytes(30, 0)));
    std::int32_t rate = -1;
    EXPECT_EQ(ReadSoundBlock(path, rate), nullptr);
    EXPECT_EQ(rate, -1);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Unexpected kind of data - format is not supported!");
}

} // namespace
