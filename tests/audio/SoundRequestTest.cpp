// The loader's channel decisions, every one through the request alone:
// which channels a file keeps, which one serves a mono morph, who was asked
// and what is remembered afterwards, for our reader and for libsndfile.
#include "audio/SoundLoader.h"

#include "tests/audio/ScriptedQuestion.h"
#include "tests/audio/WavBytes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace wavbytes;

namespace {

// Frames whose channels differ: channel c of frame i holds 30 c + i.
Bytes Frames(std::uint16_t channels, std::uint16_t bits) {
    Bytes data;
    for (std::int16_t i = 0; i < 4; ++i) {
        for (std::int16_t c = 0; c < channels; ++c) {
            const auto v = static_cast<std::int16_t>(30 * c + i);
            data = data + (bits == 8 ? Bytes{static_cast<std::uint8_t>(v + 128)} : Samples16({v}));
        }
    }
    return SimpleWav(channels, 8000, bits, data);
}

constexpr std::int32_t kNoChooser = -9; // the question has no chooser of that kind

struct Case {
    const char* what;
    std::uint16_t channels;
    std::uint16_t bits = 16;
    bool viaLibsndfile = false;
    // The request.
    std::int32_t channel = -1;
    bool both = false;
    bool askWithBoth = false;
    std::optional<std::int32_t> named = std::nullopt;
    // The question: the remembered channel before, the two-channel answer
    // (ScriptedQuestion::kNoAnswer closes the dialog), the list's answer.
    std::int32_t remembered = 0;
    std::int32_t answer = kNoChooser;
    std::int32_t listAnswer = kNoChooser;
    // What follows.
    std::vector<std::int32_t> kept = {}; // none: refused
    std::int32_t picked = 0;
    std::size_t asked = 0;     // two-channel questions
    std::size_t listAsked = 0; // list questions
    std::int32_t rememberedAfter = 0;
    std::string error = "";  // the refusal's text, when it is refused
    std::string detail = ""; // and its detail
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {.what = "mono: channel 0, nothing asked, 0 remembered",
         .channels = 1,
         .remembered = 1,
         .answer = 1,
         .kept = {0}},
        {.what = "stereo: the answer",
         .channels = 2,
         .answer = 1,
         .kept = {1},
         .asked = 1,
         .rememberedAfter = 1},
        {.what = "stereo, the dialog closed: the remembered channel",
         .channels = 2,
         .remembered = 1,
         .answer = ScriptedQuestion::kNoAnswer,
         .kept = {1},
         .asked = 1,
         .rememberedAfter = 1},
        {.what = "stereo, nobody to ask: channel 0", .channels = 2, .remembered = 1, .kept = {0}},
        {.what = "stereo, channel named by the request",
         .channels = 2,
         .channel = 1,
         .answer = 0,
         .kept = {1},
         .rememberedAfter = 1},
        {.what = "stereo, an answer the file does not have",
         .channels = 2,
         .answer = 7,
         .asked = 1,
         .rememberedAfter = 7,
         .error = kUnsupportedFormatText,
         .detail = "no channel 8 in a 2-channel file"},
        {.what = "stereo, both kept unasked: the remembered one for mono",
         .channels = 2,
         .both = true,
         .remembered = 1,
         .answer = 0,
         .kept = {0, 1},
         .picked = 1,
         .rememberedAfter = 1},
        {.what = "stereo, both kept and asked",
         .channels = 2,
         .both = true,
         .askWithBoth = true,
         .remembered = 1,
         .answer = 0,
         .kept = {0, 1},
         .asked = 1},
        {.what = "stereo, both kept, channel named",
         .channels = 2,
         .channel = 1,
         .both = true,
         .answer = 0,
         .kept = {0, 1},
         .picked = 1,
         .rememberedAfter = 1},
        {.what = "stereo through libsndfile: the same question",
         .channels = 2,
         .viaLibsndfile = true,
         .answer = 1,
         .kept = {1},
         .asked = 1,
         .rememberedAfter = 1},
        {.what = "three 8-bit channels in our reader: the first, unasked",
         .channels = 3,
         .bits = 8,
         .remembered = 1,
         .listAnswer = 2,
         .kept = {0}},
        {.what = "three channels through libsndfile: the list's answer",
         .channels = 3,
         .viaLibsndfile = true,
         .listAnswer = 2,
         .kept = {2},
         .listAsked = 1},
        {.what = "three channels, the list closed",
         .channels = 3,
         .viaLibsndfile = true,
         .listAnswer = ChannelQuestion::kCancelled,
         .listAsked = 1,
         .error = "",
         .detail = "no channel chosen"},
        {.what = "three channels, nobody to ask",
         .channels = 3,
         .viaLibsndfile = true,
         .error = "x.wav is a 3-channel 16-bit WAV: choose a channel",
         .detail = "its channels are numbered 1 to 3"},
        {.what = "three channels, one named beforehand",
         .channels = 3,
         .viaLibsndfile = true,
         .named = 1,
         .listAnswer = 2,
         .kept = {1}},
        {.what = "three 8-bit channels, one named beforehand",
         .channels = 3,
         .bits = 8,
         .named = 2,
         .kept = {2}},
        {.what = "three channels, the request names one beyond them",
         .channels = 3,
         .channel = 3,
         .listAnswer = 0,
         .rememberedAfter = 3,
         .error = kUnsupportedFormatText,
         .detail = "no channel 4 in a 3-channel file"},
    };
    return cases;
}

TEST(SoundRequestTest, ChannelDecisions) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        ScriptedQuestion script;
        script.remembered = c.remembered;
        if (c.answer != kNoChooser) {
            script.answers = {c.answer};
        }
        if (c.listAnswer != kNoChooser) {
            script.listAnswers = {c.listAnswer};
        }
        SoundRequest request = script.Request();
        request.channel = c.channel;
        request.bothOfStereo = c.both;
        request.askWithBoth = c.askWithBoth;
        request.libsndfileOnly = c.viaLibsndfile;
        request.question.named = c.named;
        if (c.answer == kNoChooser) {
            request.question.chooseChannel = nullptr;
        }
        if (c.listAnswer == kNoChooser) {
            request.question.chooseAmong = nullptr;
        }
        const Bytes file = Frames(c.channels, c.bits);
        MemoryWaveSource source(file.data(), file.size());
        const Result<LoadedSound> loaded = LoadSoundFrom(source, "x.wav", request);

        EXPECT_EQ(script.questions.size(), c.asked);
        EXPECT_EQ(script.listQuestions.size(), c.listAsked);
        EXPECT_EQ(script.remembered, c.rememberedAfter);
        if (c.kept.empty()) {
            ASSERT_FALSE(loaded.ok());
            EXPECT_EQ(loaded.error().text, c.error);
            EXPECT_EQ(loaded.error().detail, c.detail);
            continue;
        }
        ASSERT_TRUE(loaded.ok()) << loaded.error().CliLine();
        const LoadedSound& sound = loaded.value();
        EXPECT_EQ(sound.fileChannels, c.kept);
        EXPECT_EQ(sound.picked, c.picked);
        // Each channel kept holds that channel of the file.
        for (std::size_t k = 0; k < c.kept.size(); ++k) {
            double first = 0.0;
            sound.channels[k].RawView().Take(0, 1, &first);
            EXPECT_EQ(first, (c.bits == 8 ? 256.0 : 1.0) * 30 * c.kept[k]);
        }
    }
}

// The question opens with the remembered channel, which carries the answer
// to the next load: the window's channel chooser between two loads.
TEST(SoundRequestTest, TheNextQuestionOpensWithTheLastAnswer) {
    ScriptedQuestion script;
    script.answers = {1, ScriptedQuestion::kNoAnswer};
    const Bytes stereo = Frames(2, 16);
    for (int load = 0; load < 2; ++load) {
        MemoryWaveSource source(stereo.data(), stereo.size());
        const Result<LoadedSound> loaded = LoadSoundFrom(source, "x.wav", script.Request());
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded.value().fileChannels, std::vector<std::int32_t>{1});
    }
    ASSERT_EQ(script.questions.size(), 2u);
    EXPECT_EQ(script.questions[0].previous, 0);
    EXPECT_EQ(script.questions[1].previous, 1);
}

} // namespace
