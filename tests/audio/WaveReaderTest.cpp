// The WAV reader on hand-made files: what it accepts, what it refuses with
// which message, and the channel question.
#include "audio/WaveReader.h"

#include "audio/SoundLoader.h"
#include "tests/audio/ScriptedQuestion.h"
#include "tests/audio/SparseWav.h"
#include "tests/audio/WavBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace wavbytes;

namespace {

// Only a name to be shown: the bytes come from memory and no such file is opened. kCanNotLoad
// contains it, while kUnsupported is the same text for every file.
const std::string kName = "x.wav";
const std::string kCanNotLoad = "Can not load x.wav";
const std::string kUnsupported = "Unexpected kind of data - format is not supported!";

struct ReadResult {
    std::optional<std::vector<std::int16_t>> samples;
    std::int32_t count = -7; // sentinels: a failed read must leave them alone
    std::int32_t rate = -7;
    std::int32_t channel = -1;
    ScriptedQuestion user;
};

void ReadBytes(const Bytes& bytes, ReadResult& r) {
    MemoryWaveSource source(bytes.data(), bytes.size());
    FileError error;
    r.samples = ReadWaveFrom(source, kName, r.count, r.rate, r.channel, &error, r.user.Asking());
    r.user.Record(error);
}

class WaveReaderTest : public ::testing::Test {};

// A file that reads: the samples, the rate, and no message.
struct GoodCase {
    const char* what;
    Bytes file;
    std::vector<std::int16_t> samples;
    std::int32_t rate;
};

// Four samples with both ends of the 16-bit range and both signs, so a swapped byte or a lost sign
// shows at once.
const Bytes kMono4 = Samples16({1, -2, 32767, -32768});
const std::vector<std::int16_t> kMono4Values = {1, -2, 32767, -32768};

std::vector<GoodCase> GoodCases() {
    const Bytes fmt16 = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
    const Bytes data = Chunk("data", kMono4);
    const Bytes listInfo =
        Chunk("LIST", Text("INFO") + Chunk("ICMT", Text("metadata: data data\0")));
    const Bytes cue =
        Chunk("cue ", Le32(1) + Le32(1) + Le32(0) + Text("data") + Le32(0) + Le32(0) + Le32(2));
    return {
        {"canonical 16-bit mono", SimpleWav(1, 44100, 16, kMono4), kMono4Values, 44100},
        {"18-byte fmt record", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 16, true)), data}),
         kMono4Values, 44100},
        {"8-bit bytes 0x00 0x80 0xFF",
         SimpleWav(1, 8000, 8, {0x00, 0x80, 0xFF}),
         {-32768, 0, 32512},
         8000},
        // Bits that are no whole bytes fill the bytes that hold them, at the top.
        {"4 bits fill a byte", SimpleWav(1, 8000, 4, {0x00, 0x80, 0xF0}), {-32768, 0, 28672}, 8000},
        {"12 bits fill two bytes",
         SimpleWav(1, 8000, 12, Samples16({0x1230, -0x7FF0})),
         {0x1230, -0x7FF0},
         8000},
        {"LIST chunk whose text says data, before fmt", Riff({listInfo, fmt16, data}), kMono4Values,
         44100},
        {"cue chunk naming data between fmt and data", Riff({fmt16, cue, data}), kMono4Values,
         44100},
        {"data before fmt, fmt of 16 bytes ends the file", Riff({data, fmt16}), kMono4Values,
         44100},
        {"odd-sized chunk padded to even", Riff({fmt16, Chunk("junk", Text("abc")), data}),
         kMono4Values, 44100},
        {"chunks after the data", Riff({fmt16, data, listInfo}), kMono4Values, 44100},
        {"data beyond the first 10000 bytes", Riff({fmt16, Chunk("JUNK", Bytes(12000, 'd')), data}),
         kMono4Values, 44100},
        {"extensible PCM", Riff({Chunk("fmt ", ExtensibleFmtBody(1, 48000, 16, 1)), data}),
         kMono4Values, 48000},
        // The sizes of a chunk before fmt and of the data from the ds64
        // chunk's table; the chunk after the data is no sample.
        {"RF64 with a ds64 table",
         Text("RF64") + Le32(0xFFFFFFFF) + Text("WAVE") +
             Chunk("ds64",
                   Le64(0) + Le64(kMono4.size()) + Le64(4) + Le32(1) + Text("JUNK") + Le64(6)) +
             Text("JUNK") + Le32(0xFFFFFFFF) + Bytes(6, 'd') + fmt16 + Text("data") +
             Le32(0xFFFFFFFF) + kMono4 + listInfo,
         kMono4Values, 44100},
        {"declared size past the end: the frames present",
         Riff({fmt16, Chunk("data", kMono4, 1000)}), kMono4Values, 44100},
        {"0xFFFFFFFF: the frames present", Riff({fmt16, Chunk("data", kMono4, 0xFFFFFFFF)}),
         kMono4Values, 44100},
        {"0x80000000: the frames present", Riff({fmt16, Chunk("data", kMono4, 0x80000000)}),
         kMono4Values, 44100},
        {"RF64 whose ds64 chunk was never filled in: to the end",
         Text("RF64") + Le32(0xFFFFFFFF) + Text("WAVE") +
             Chunk("ds64", Le64(0) + Le64(0) + Le64(0) + Le32(0)) + fmt16 + Text("data") +
             Le32(0xFFFFFFFF) + kMono4,
         kMono4Values, 44100},
        {"incomplete last frame dropped", SimpleWav(1, 44100, 16, kMono4 + Bytes{0x55}),
         kMono4Values, 44100},
        {"data smaller than one frame", SimpleWav(1, 22050, 16, {0x55}), {}, 22050},
        {"3-channel 8-bit: the first channel",
         SimpleWav(3, 11025, 8, {0x00, 1, 2, 0xFF, 3, 4}),
         {-32768, 32512},
         11025},
        {"4-channel 8-bit: the first channel",
         SimpleWav(4, 11025, 8, {0x80, 1, 2, 3, 0x81, 4, 5, 6, 7}),
         {0, 256},
         11025},
        // Broken chunk lists fall back to the search of the first 10000 bytes.
        {"no RIFF header", fmt16 + data, kMono4Values, 44100},
        {"chunk size running past the end before fmt",
         Riff({Chunk("LIST", Text("INFO"), 0x7FFFFFF0)}) + fmt16 + data, kMono4Values, 44100},
        {"RIFF without a data chunk but a tag in its text",
         Riff({fmt16, Chunk("ICMT", Text("data") + Le32(4) + Samples16({7, 8}))}),
         {7, 8},
         44100},
    };
}

TEST_F(WaveReaderTest, ReadsWhatTheFileHolds) {
    for (const GoodCase& c : GoodCases()) {
        SCOPED_TRACE(c.what);
        ReadResult r;
        ReadBytes(c.file, r);
        ASSERT_TRUE(r.samples.has_value());
        EXPECT_EQ(*r.samples, c.samples);
        EXPECT_EQ(r.count, static_cast<std::int32_t>(c.samples.size()));
        EXPECT_EQ(r.rate, c.rate);
        EXPECT_EQ(r.channel, 0);
        EXPECT_TRUE(r.user.messages.empty());
        EXPECT_TRUE(r.user.questions.empty());
    }
}

// The search sees a tag only when it and its size field lie inside the
// first 10000 bytes.
TEST_F(WaveReaderTest, FallbackSearchStopsAtTenThousandBytes) {
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 8000, 16));
    // Without a RIFF header; the data tag at offset `at`, then its size and
    // two samples, padded so the file is longer than the searched bytes.
    auto fileWithDataAt = [&](std::size_t at) {
        // The fmt chunk is 24 bytes long and the filler makes up the rest, so the tag begins
        // exactly at the offset asked for: 9000 means 8976 bytes of 'x'.
        Bytes b = fmt + Bytes(at - fmt.size(), 'x') + Text("data") + Le32(4) + Samples16({5, 6});
        return b + Bytes(20000 - b.size(), 0);
    };
    struct Case {
        std::size_t at;
        // Tag and size field take 8 bytes together. At 9992 they end exactly at 10000 and are
        // found; at 9993 the last byte of the size lies outside. At 9996 the tag itself still
        // fits, but its size does not.
        bool found;
    } cases[] = {{9000, true}, {9992, true}, {9993, false}, {9996, false}, {10000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        ReadResult r;
        ReadBytes(fileWithDataAt(c.at), r);
        if (c.found) {
            ASSERT_TRUE(r.samples.has_value());
            EXPECT_EQ(*r.samples, (std::vector<std::int16_t>{5, 6}));
        } else {
            EXPECT_FALSE(r.samples.has_value());
            ASSERT_EQ(r.user.messages.size(), 1u);
            EXPECT_EQ(r.user.messages[0].text, kCanNotLoad);
        }
    }
}

TEST(FindTagTest, FirstOffsetByteByByte) {
    const Bytes b = Text("xxdatadata");
    // The result is the offset just behind the tag: the first "data" begins at 2, so 6 is
    // returned. The second also begins within the 7 positions and would give 10, so the first one
    // wins.
    EXPECT_EQ(FindTag(b.data(), "data", 7), 6);
    EXPECT_EQ(FindTag(b.data(), "dddd", 7), 0);
    EXPECT_EQ(FindTag(b.data(), "data", 3), 6); // begins at count - 1
    // Two positions, 0 and 1, are tried and the tag begins at 2. Zero stands for not found, which
    // is clear because a match at the very start would already give 4.
    EXPECT_EQ(FindTag(b.data(), "data", 2), 0);
    // The tag does match at offset 0 here, but a count of 0 or less leaves no position to try.
    EXPECT_EQ(FindTag(b.data(), "xxda", 0), 0);
    EXPECT_EQ(FindTag(b.data(), "xxda", -5), 0);
}

// A file that is refused, and the one message it gets.
struct BadCase {
    const char* what;
    Bytes file;
    std::string message;
};

std::vector<BadCase> BadCases() {
    const Bytes data = Chunk("data", kMono4);
    auto fmt = [](std::uint16_t tag, std::uint16_t ch, std::uint32_t rate, std::uint16_t bits) {
        return Chunk("fmt ", FmtBody(tag, ch, rate, bits));
    };
    return {
        {"empty file", {}, kCanNotLoad},
        {"data chunk of 0 bytes", SimpleWav(1, 44100, 16, {}), kCanNotLoad},
        {"declared size with nothing behind it",
         Riff({fmt(1, 1, 44100, 16), Chunk("data", {}, 100)}), kCanNotLoad},
        {"no data chunk", Riff({fmt(1, 1, 44100, 16)}), kCanNotLoad},
        {"no fmt chunk", Riff({data}), kCanNotLoad},
        {"fmt chunk of 14 bytes", Riff({Chunk("fmt ", Bytes(14, 1)), data}), kCanNotLoad},
        {"format record cut by the end of the file",
         Text("data") + Le32(4) + Samples16({1, 2}) + Text("fmt ") + Le32(16) + Bytes(10, 1),
         kCanNotLoad},
        {"24-bit", Riff({fmt(1, 1, 44100, 24), data}), kUnsupported},
        {"32-bit", Riff({fmt(1, 1, 44100, 32), data}), kUnsupported},
        {"20-bit", Riff({fmt(1, 1, 44100, 20), data}), kUnsupported},
        {"0-bit", Riff({fmt(1, 1, 44100, 0), data}), kUnsupported},
        {"16-bit with 3 channels", Riff({fmt(1, 3, 44100, 16), data}), kUnsupported},
        {"8-bit with 5 channels", Riff({fmt(1, 5, 44100, 8), data}), kUnsupported},
        {"no channels", Riff({fmt(1, 0, 44100, 16), data}), kUnsupported},
        {"ADPCM", Riff({fmt(2, 1, 44100, 4), data}), kUnsupported},
        {"float", Riff({fmt(3, 1, 44100, 16), data}), kUnsupported},
        {"A-law", Riff({fmt(6, 1, 8000, 8), data}), kUnsupported},
        {"mu-law", Riff({fmt(7, 1, 8000, 8), data}), kUnsupported},
        {"extensible float", Riff({Chunk("fmt ", ExtensibleFmtBody(1, 8000, 16, 3)), data}),
         kUnsupported},
        {"extensible without its sub-format", Riff({fmt(0xFFFE, 1, 8000, 16), data}), kUnsupported},
        {"sample rate 0", Riff({fmt(1, 1, 0, 16), data}), kUnsupported},
        {"sample rate above INT32_MAX", Riff({fmt(1, 1, 0x80000000, 16), data}), kUnsupported},
    };
}

TEST_F(WaveReaderTest, RefusesWithOneMessage) {
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.what);
        ReadResult r;
        ReadBytes(c.file, r);
        EXPECT_FALSE(r.samples.has_value());
        // A refused read must leave the caller's count and rate as they were, which the sentinels
        // make visible.
        EXPECT_EQ(r.count, -7);
        EXPECT_EQ(r.rate, -7);
        ASSERT_EQ(r.user.messages.size(), 1u);
        EXPECT_EQ(r.user.messages[0].text, c.message);
        EXPECT_EQ(r.user.messages[0].title, "Error");
    }
}

TEST_F(WaveReaderTest, TruncatedHeaderAtEveryLength) {
    // A canonical file with 3 samples, cut after every byte.
    const Bytes full = SimpleWav(1, 44100, 16, Samples16({10, 20, 30}));
    // The end is included, so the complete file of 50 bytes is tried too.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        ReadResult r;
        ReadBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), r);
        // The header is 12 bytes of RIFF, 24 of fmt and 8 of data header, 44 together. With
        // nothing behind it there is no data, and the file is refused just like a shorter one.
        if (n <= 44) {
            EXPECT_FALSE(r.samples.has_value());
            ASSERT_EQ(r.user.messages.size(), 1u);
            EXPECT_EQ(r.user.messages[0].text, kCanNotLoad);
        } else {
            ASSERT_TRUE(r.samples.has_value());
            // A half sample at the end does not count: 45 bytes give 0 frames, 46 and 47 give 1,
            // and 50 give all 3. At 45 the read still succeeds, with an empty sound.
            EXPECT_EQ(r.count, static_cast<std::int32_t>((n - 44) / 2));
            EXPECT_TRUE(r.user.messages.empty());
        }
    }
}

TEST_F(WaveReaderTest, MemoryFollowsTheFileNotTheDeclaredSize) {
    // 50 bytes declaring 4 GB of 8-bit data: 6 frames.
    const Bytes file =
        Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 8)), Chunk("data", Bytes(6, 0x80), 0xFFFFFFF0)});
    ASSERT_EQ(file.size(), 50u);
    ReadResult r;
    ReadBytes(file, r);
    ASSERT_TRUE(r.samples.has_value());
    EXPECT_EQ(r.count, 6);
    // The capacity shows what was allocated: room for the 6 frames that are there, not for the
    // roughly 4 GB declared. Reserving by the declared size would let a tiny file use up the
    // memory.
    EXPECT_EQ(r.samples->capacity(), 6u);
}

// Stereo: the question, its answer, and the remembered channel.
const Bytes kStereo = SimpleWav(2, 44100, 16, Samples16({1, 2, 3, 4, 5, 6}));
const Bytes kMono = SimpleWav(1, 44100, 16, Samples16({9, 9}));

TEST_F(WaveReaderTest, StereoAnswerPicksTheChannel) {
    struct Case {
        std::int32_t answer;
        std::vector<std::int16_t> samples;
    } cases[] = {{0, {1, 3, 5}}, {1, {2, 4, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ReadResult r;
        r.user.answers = {c.answer};
        ReadBytes(kStereo, r);
        ASSERT_TRUE(r.samples.has_value());
        EXPECT_EQ(*r.samples, c.samples);
        EXPECT_EQ(r.channel, c.answer);
        EXPECT_EQ(r.user.remembered, c.answer);
        ASSERT_EQ(r.user.questions.size(), 1u);
        EXPECT_EQ(r.user.questions[0].fileName, kName);
    }
}

// Sample data of several hundred kilobytes is read in pieces; every channel
// of every layout comes out whole across the pieces' boundaries.
TEST_F(WaveReaderTest, LongDataEveryFrameOfTheChosenChannel) {
    struct Case {
        std::uint16_t channels, bits;
        std::int32_t channel;
    } cases[] = {{1, 16, 0}, {2, 16, 1}, {1, 8, 0}, {2, 8, 1}, {3, 8, 2}, {4, 8, 3}};
    // An odd number of frames, so the data does not end on a round boundary. The layouts come to
    // between 150001 and 600004 bytes.
    const std::int32_t frames = 150001;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        const std::int32_t bytesPerSample = c.bits / 8;
        Bytes data(static_cast<std::size_t>(frames) * c.channels * bytesPerSample);
        std::vector<std::int16_t> want;
        for (std::int32_t i = 0; i < frames; ++i) {
            for (std::int32_t ch = 0; ch < c.channels; ++ch) {
                // The largest product, 150000 * 7919, is about 1.19e9 and fits in 32 bits; the
                // cast keeps the low 16. Neighbouring channels differ by 25 in the low byte, so a
                // wrong channel is noticed even with 8 bits.
                const auto v = static_cast<std::uint16_t>(i * 7919 + ch * 104729);
                std::uint8_t* p =
                    data.data() + (static_cast<std::size_t>(i) * c.channels + ch) * bytesPerSample;
                p[0] = static_cast<std::uint8_t>(v);
                if (bytesPerSample == 2) {
                    p[1] = static_cast<std::uint8_t>(v >> 8);
                }
                if (ch == c.channel) {
                    // The expected values are built with the same rule the reader must follow:
                    // 16-bit samples as they are, 8-bit ones as (byte - 128) * 256, so a byte of
                    // 129 gives 256.
                    want.push_back(bytesPerSample == 2
                                       ? static_cast<std::int16_t>(v)
                                       : static_cast<std::int16_t>((p[0] - 128) * 256));
                }
            }
        }
        ReadResult r;
        // Naming the channel beforehand avoids the question, so the stereo cases need no scripted
        // answer.
        r.channel = c.channel;
        ReadBytes(SimpleWav(c.channels, 44100, c.bits, data), r);
        ASSERT_TRUE(r.samples.has_value());
        EXPECT_EQ(r.count, frames);
        EXPECT_TRUE(*r.samples == want);
    }
}

TEST_F(WaveReaderTest, TheDialogOpensWithTheLastAnswer) {
    ScriptedQuestion user;
    user.answers = {1, ScriptedQuestion::kNoAnswer, 0};
    auto read = [&user](const Bytes& b) {
        MemoryWaveSource source(b.data(), b.size());
        std::int32_t count = 0, rate = 0, channel = -1;
        return ReadWaveFrom(source, kName, count, rate, channel, nullptr, user.Asking());
    };
    ASSERT_TRUE(read(kStereo));
    // Closed without an answer: the remembered Right is used.
    auto second = read(kStereo);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (std::vector<std::int16_t>{2, 4, 6}));
    // A mono file resets the remembered channel to 0.
    ASSERT_TRUE(read(kMono));
    EXPECT_EQ(user.remembered, 0);
    ASSERT_TRUE(read(kStereo));
    ASSERT_EQ(user.questions.size(), 3u);
    EXPECT_EQ(user.questions[0].previous, 0);
    EXPECT_EQ(user.questions[1].previous, 1);
    EXPECT_EQ(user.questions[2].previous, 0);
}

TEST_F(WaveReaderTest, QuestionComesBeforeTheFormatCheck) {
    ReadResult r;
    r.user.answers = {1};
    // Two channels of 24 bits: the channel count raises the question, and only after the answer is
    // the width refused. Twelve bytes are two whole frames, so missing data is not the reason.
    ReadBytes(Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 24)), Chunk("data", Bytes(12, 0))}), r);
    EXPECT_FALSE(r.samples.has_value());
    EXPECT_EQ(r.user.questions.size(), 1u);
    ASSERT_EQ(r.user.messages.size(), 1u);
    EXPECT_EQ(r.user.messages[0].text, kUnsupported);
    EXPECT_EQ(r.channel, 1); // the decision is passed back even so
    EXPECT_EQ(r.count, -7);
}

TEST_F(WaveReaderTest, WithoutAChooserTakesChannelZeroSilently) {
    std::int32_t remembered = 1;
    ChannelQuestion nobody;
    nobody.remembered = &remembered;
    MemoryWaveSource source(kStereo.data(), kStereo.size());
    std::int32_t count = 0, rate = 0, channel = -1;
    auto samples = ReadWaveFrom(source, kName, count, rate, channel, nullptr, nobody);
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, (std::vector<std::int16_t>{1, 3, 5}));
    EXPECT_EQ(channel, 0);
    const Bytes bad = SimpleWav(1, 8000, 24, Bytes(6, 0));
    MemoryWaveSource badSource(bad.data(), bad.size());
    EXPECT_FALSE(ReadWaveFrom(badSource, kName, count, rate, channel));
}

TEST_F(WaveReaderTest, ChannelNamedByTheCaller) {
    struct Case {
        std::int32_t channel;
        bool ok;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        ReadResult r;
        r.channel = c.channel;
        ReadBytes(kStereo, r);
        EXPECT_TRUE(r.user.questions.empty());
        EXPECT_EQ(r.user.remembered, c.channel);
        EXPECT_EQ(r.samples.has_value(), c.ok);
        if (!c.ok) {
            ASSERT_EQ(r.user.messages.size(), 1u);
            EXPECT_EQ(r.user.messages[0].text, kUnsupported);
        }
    }
}

TEST_F(WaveReaderTest, AnswerOutsideTheFileIsRefused) {
    ReadResult r;
    // An answer beyond the file's channels is neither clamped nor replaced by channel 0; the read
    // fails with the message for an unsupported format.
    r.user.answers = {7};
    ReadBytes(kStereo, r);
    EXPECT_FALSE(r.samples.has_value());
    ASSERT_EQ(r.user.messages.size(), 1u);
    EXPECT_EQ(r.user.messages[0].text, kUnsupported);
}

// Files on disk: the same reader behind a file source.
class WaveFileTest : public WaveReaderTest {
protected:
    void SetUp() override {
        // This override replaces the base version, so it has to call it, or the remembered channel
        // would not be reset.
        WaveReaderTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("kelvane-reader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(WaveFileTest, ReadsAFileAndItsHeader) {
    const std::string path = (dir / "a.wav").string();
    WriteFile(path, Riff({Chunk("LIST", Text("INFOdata")), Chunk("fmt ", FmtBody(1, 1, 8000, 16)),
                          Chunk("data", kMono4)}));
    ScriptedQuestion user;
    std::int32_t count = 0, rate = 0, channel = -1;
    auto samples = ReadWave(path, count, rate, channel, nullptr, user.Asking());
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, kMono4Values);
    EXPECT_EQ(rate, 8000);

    WaveFormat format;
    std::int64_t offset = 0;
    EXPECT_EQ(ReadWaveHeader(path, format, &offset), 8);
    EXPECT_EQ(offset, 12 + 16 + 24 + 8);
    EXPECT_EQ(format.iSamplesPerSec, 8000u);
    EXPECT_EQ(format.iBitsPerSample, 16);
    EXPECT_EQ(ReadWaveHeader((dir / "none.wav").string(), format, nullptr), 0);
    EXPECT_TRUE(user.messages.empty());
}

// A socket file where the file was, made by binding one; false when the
// path is too long for a socket's address.
bool MakeSocketFile(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return made;
}

TEST_F(WaveFileTest, WhatCannotBeOpened) {
    const std::string fifo = (dir / "fifo.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = (dir / "s.wav").string();
    const bool haveSocket = MakeSocketFile(socket);
    // A folder, a missing file, a pipe without a writer (which must not
    // block the reader), a socket and a device: each says what it is, the
    // same from every reading function.
    struct Case {
        std::string path;
        std::string detail;
    } cases[] = {{dir.string(), "Is a directory"},
                 {(dir / "missing.wav").string(), "No such file or directory"},
                 {fifo, "not a regular file (a pipe)"},
                 {socket, "not a regular file (a socket)"},
                 {"/dev/null", "not a regular file (a character device)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path == socket && !haveSocket) {
            continue;
        }
        ScriptedQuestion user;
        std::int32_t count = 0, rate = 0, channel = -1;
        FileError error;
        EXPECT_FALSE(ReadWave(c.path, count, rate, channel, &error, user.Asking()));
        user.Record(error);
        ASSERT_EQ(user.messages.size(), 1u);
        EXPECT_EQ(user.messages[0].text, "Can not load " + c.path);
        EXPECT_EQ(error.detail, c.detail);
        WaveLayout layout;
        EXPECT_FALSE(InspectWave(c.path, layout));
        const Result<LoadedSound> loaded = LoadSound(c.path);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().CliLine(), "Can not load " + c.path + ": " + c.detail);
        const Result<SoundInfo> inspected = InspectSound(c.path);
        ASSERT_FALSE(inspected.ok());
        EXPECT_EQ(inspected.error().CliLine(), loaded.error().CliLine());
    }
}

// Gigabytes of samples in sparse files: the sizes past INT32_MAX of a RIFF
// file's unsigned field and of an RF64 file's ds64 chunk are taken whole,
// the last frames are read from where they lie, and what is too long for
// the program's sample counts is refused whole before any memory is
// reserved for it.
TEST_F(WaveFileTest, GigabytesAreTakenWholeOrRefusedWhole) {
    struct Case {
        const char* what;
        Bytes head;
        std::uint64_t data;
        std::int64_t frames;
        bool rf64;
    } cases[] = {
        {"3 GiB RIFF", BigRiffHeader(), kBigRiffData, kBigRiffFrames, false},
        {"4.5 GiB RF64", BigRf64Header(), kBigRf64Data, kBigRf64Frames, true},
    };
    const std::string path = (dir / "big.wav").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!WriteSparseFile(path, c.head, c.head.size() + c.data, kBigTail)) {
            GTEST_SKIP() << "the file system here keeps no sparse files";
        }
        FileWaveSource source(path);
        WaveLayout layout;
        ASSERT_TRUE(LocateWave(source, layout));
        EXPECT_TRUE(layout.bChunkWalk);
        EXPECT_EQ(layout.bRf64, c.rf64);
        EXPECT_EQ(layout.iDataOffset, c.head.size());
        EXPECT_EQ(layout.iDataSize, c.data);
        EXPECT_EQ(FrameCount(layout), c.frames);

        std::vector<std::int16_t> last(4);
        std::int16_t* const out = last.data();
        const std::int32_t first = 0;
        ASSERT_TRUE(ReadWaveFrames(source, layout, c.frames - 4, 4, std::span(&first, 1),
                                   std::span(&out, 1)));
        EXPECT_EQ(last, (std::vector<std::int16_t>{1, -2, 3, -4}));

        const Result<SoundInfo> info = InspectSound(path);
        if (!c.rf64) {
            ASSERT_TRUE(info.ok()) << info.error().CliLine();
            EXPECT_EQ(info.value().frames, c.frames);
            EXPECT_EQ(info.value().container, "WAV");
            // A load of a million frames at most: refused with the count.
            SoundRequest limited;
            limited.maxFrames = 1'000'000;
            const Result<LoadedSound> loaded = LoadSound(path, limited);
            ASSERT_FALSE(loaded.ok());
            EXPECT_EQ(loaded.error().text,
                      path + " holds 1.6 billion frames; Kelvane takes at most 1000000 frames");
        } else {
            ASSERT_FALSE(info.ok());
            EXPECT_EQ(info.error().text,
                      path + " holds 2.4 billion frames; Kelvane takes at most 2147483647 frames");
            EXPECT_EQ(info.error().detail, "2415919104 frames, 15 h 13 min 03 s at 44100 Hz");
            const Result<LoadedSound> loaded = LoadSound(path);
            ASSERT_FALSE(loaded.ok());
            EXPECT_EQ(loaded.error().CliLine(), info.error().CliLine());
            std::int32_t count = -7, rate = -7, channel = -1;
            FileError error;
            EXPECT_FALSE(ReadWave(path, count, rate, channel, &error));
            EXPECT_EQ(error.CliLine(), info.error().CliLine());
            EXPECT_EQ(count, -7);
        }
        std::filesystem::remove(path);
    }
}

TEST_F(WaveFileTest, EmptyNameShowsNothing) {
    ScriptedQuestion user;
    std::int32_t count = 0, rate = 0, channel = -1;
    FileError error;
    EXPECT_FALSE(ReadWave("", count, rate, channel, &error, user.Asking()));
    user.Record(error);
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(WaveFileTest, InspectSeesWhatReadWaveReadsWithoutAsking) {
    const std::string path = (dir / "s.wav").string();
    WriteFile(path, kStereo);
    ScriptedQuestion user;
    WaveLayout layout;
    ASSERT_TRUE(InspectWave(path, layout));
    EXPECT_EQ(layout.format.iChannels, 2);
    EXPECT_EQ(FrameCount(layout), 3);
    EXPECT_TRUE(layout.bChunkWalk);

    WriteFile(path, SimpleWav(1, 8000, 24, Bytes(6, 0)));
    FileError error;
    EXPECT_FALSE(InspectWave(path, layout, &error));
    user.Record(error);
    EXPECT_EQ(error.detail,
              "format is not supported: 24-bit samples; " + std::string(kWaveFormatsRead));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, kUnsupported);
}

} // namespace
