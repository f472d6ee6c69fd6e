// Loading a sound file into a Block: one channel, mean removed, spacing
// 1 / rate; fewer than 2 samples give no block and no message.
#include "audio/SoundBlock.h"

#include "audio/WaveReader.h"
#include "tests/audio/ScriptedQuestion.h"
#include "tests/audio/WavBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace wavbytes;

namespace {

class SoundBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() /
                ("kelvane-sound-" + std::to_string(::getpid()) + ".wav"))
                   .string();
    }
    void TearDown() override { std::filesystem::remove(path); }
    // The load as the window makes it: a failure's message goes to user.messages.
    std::unique_ptr<Block> Load(const std::string& fileName, std::int32_t& rate) {
        FileError error;
        std::unique_ptr<Block> block = ReadSoundBlock(fileName, rate, &error, user.Asking());
        user.Record(error);
        return block;
    }

    std::string path;
    ScriptedQuestion user;
};

TEST_F(SoundBlockTest, SamplesWithTheirMeanRemoved) {
    user.answers = {1};
    WriteFile(path, SimpleWav(2, 8000, 16, Samples16({0, 10, 0, 20, 0, 60})));
    std::int32_t rate = 0;
    const auto block = Load(path, rate);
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

// The loader takes the mean in one pass of its own; the block is bit for bit
// the samples with RemoveMean applied, whatever the samples.
TEST_F(SoundBlockTest, BitForBitTheSamplesWithRemoveMean) {
    std::vector<std::int16_t> noise(100003);
    std::uint32_t state = 12345;
    for (std::int16_t& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(state >> 16);
    }
    const std::vector<std::vector<std::int16_t>> sounds = {
        {1, 2, 4},                               // mean 7/3, no short binary fraction
        {32767, -32768, 32767},                  // the extremes
        {-5, -5, -5, -5},                        // constant: exact zeros
        noise,                                   // long enough for the order of the sum to matter
        std::vector<std::int16_t>(70000, 32767), // the largest sum of its length
    };
    for (const auto& sound : sounds) {
        SCOPED_TRACE(sound.size());
        Bytes data;
        for (std::int16_t v : sound) {
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
        WriteFile(path, SimpleWav(1, 44100, 16, data));
        std::int32_t rate = 0;
        const auto block = Load(path, rate);
        ASSERT_NE(block, nullptr);
        Block want(static_cast<std::int32_t>(sound.size()));
        for (std::size_t i = 0; i < sound.size(); ++i) {
            want.Data()[i] = sound[i];
        }
        want.RemoveMean();
        ASSERT_EQ(block->GetSize(), want.GetSize());
        EXPECT_EQ(std::memcmp(block->Data(), want.Data(), sizeof(double) * sound.size()), 0);
    }
}

TEST_F(SoundBlockTest, FewerThanTwoSamplesGiveNothingSilently) {
    for (const Bytes& data : {Samples16({5}), Bytes{0x01}}) {
        SCOPED_TRACE(data.size());
        WriteFile(path, SimpleWav(1, 22050, 16, data));
        std::int32_t rate = 0;
        EXPECT_EQ(Load(path, rate), nullptr);
        EXPECT_EQ(rate, 22050);
        EXPECT_TRUE(user.messages.empty());
    }
}

TEST_F(SoundBlockTest, ReaderFailureIsReportedOnce) {
    WriteFile(path,
              Riff({Chunk("fmt ", FmtBody(0x1234, 1, 22050, 16)), Chunk("data", Bytes(30, 0))}));
    std::int32_t rate = -1;
    EXPECT_EQ(Load(path, rate), nullptr);
    EXPECT_EQ(rate, -1);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text,
              path + " is a mono WAV file of format tag 4660, not integer PCM: format is not "
                     "supported");
}

} // namespace
