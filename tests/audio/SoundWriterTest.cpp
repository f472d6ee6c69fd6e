// Writing 24-bit, float, FLAC and AIFF files: what sox and our loader read
// back is what was written, within each format's precision; 16-bit WAV is
// our canonical file; a failed write keeps the old file and says why.
#include "audio/SoundWriter.h"

#include "audio/SoundLoader.h"
#include "audio/WaveWriter.h"
#include "tests/audio/SoundFiles.h"
#include "tests/audio/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace soundfiles;
namespace fs = std::filesystem;

namespace {

// A two-channel test sound at full scale 1.0: a sweep left, noise right,
// with both extremes.
std::vector<double> TestValues(std::int64_t frames) {
    std::vector<double> v;
    // A constant seed makes the noise the same on every run. The multiplication wraps modulo 2^32,
    // which is defined for unsigned numbers.
    std::uint32_t x = 99;
    for (std::int64_t i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        // The phase grows with the square of i, so the pitch rises steadily. The square is taken
        // in 64 bits: with 400000 frames it reaches 1.6e11, far past 32 bits.
        v.push_back(std::sin(0.001 * static_cast<double>(i * i) / 50.0) * 0.9);
        // The upper 24 bits give 0 to 16777215; divided by 2^23 and lowered by 1 they run from
        // -1.0 to just below 1.0. For example 8388608 gives 0.0. Each value thus lies exactly on a
        // 24-bit step.
        v.push_back(static_cast<double>(x >> 8) / (1 << 23) - 1.0);
    }
    // The largest and smallest 24-bit samples, 8388607 and -8388608, put in the first frame so
    // that every format has to carry both ends. At least one frame is needed for this.
    v[0] = 1.0 - 1.0 / 8388608.0;
    v[1] = -1.0;
    return v;
}

// The values as the encoding's samples, as a FrameSource gives them.
SoundOutput OutputOf(const std::vector<double>& v, SampleEncoding encoding, std::int32_t rate) {
    const std::int64_t frames = static_cast<std::int64_t>(v.size()) / 2;
    // The source keeps a reference to v, not a copy, so the vector has to outlive the returned
    // SoundOutput; the tests keep it in a local variable. Positions are counted in frames, hence 2
    // * first + i for interleaved values.
    return {2, rate, frames, [&v, encoding](std::int64_t first, std::int32_t n, void* out) {
                for (std::int64_t i = 0; i < 2 * n; ++i) {
                    const double x = v[static_cast<std::size_t>(2 * first + i)];
                    switch (encoding) {
                    case SampleEncoding::Pcm16:
                        // Rounding down keeps the top value in range: 1 - 2^-23 times 32768 is
                        // 32767.996, which becomes 32767, while rounding to nearest would give
                        // 32768 and not fit. The price is an error of up to one step.
                        static_cast<std::int16_t*>(out)[i] =
                            static_cast<std::int16_t>(std::floor(x * 32768.0));
                        break;
                    case SampleEncoding::Pcm24:
                        // A 24-bit sample travels in an int32 as its plain value, between -8388608
                        // and 8388607, and is not shifted up to fill the 32 bits.
                        static_cast<std::int32_t*>(out)[i] =
                            static_cast<std::int32_t>(std::floor(x * 8388608.0));
                        break;
                    case SampleEncoding::Float32:
                        static_cast<float*>(out)[i] = static_cast<float>(x);
                        break;
                    }
                }
            }};
}

// What sox reads of path, as floats, after its effects (such as a trim).
std::vector<float> SoxFloats(const std::string& path, const std::string& effects = "") {
    const std::string raw = path + ".raw";
    if (!Sox(path + " -t f32 " + raw + " " + effects)) {
        return {};
    }
    std::vector<float> v(FileSize(raw) / sizeof(float));
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    const std::size_t got = std::fread(v.data(), sizeof(float), v.size(), f);
    std::fclose(f);
    v.resize(got);
    return v;
}

class SoundWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kelvane-soundwriter-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> Entries() const { return wavbytes::FolderEntries(dir); }
    fs::path dir;
};

TEST_F(SoundWriterTest, WhatIsWrittenReadsBack) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    const std::vector<double> values = TestValues(50000);
    struct Case {
        const char* file;
        OutputFormat format;
        double precision; // of a value at full scale 1.0
        const char* soxBits;
    } cases[] = {
        {"a.wav", {SoundContainer::Wav, SampleEncoding::Pcm24}, 1.0 / 8388608, "24"},
        {"b.wav", {SoundContainer::Wav, SampleEncoding::Float32}, 6e-8, "32"},
        {"c.flac", {SoundContainer::Flac, SampleEncoding::Pcm16}, 1.0 / 32768, "16"},
        {"d.flac", {SoundContainer::Flac, SampleEncoding::Pcm24}, 1.0 / 8388608, "24"},
        {"e.aiff", {SoundContainer::Aiff, SampleEncoding::Pcm16}, 1.0 / 32768, "16"},
        {"f.aif", {SoundContainer::Aiff, SampleEncoding::Pcm24}, 1.0 / 8388608, "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ContainerForName(c.file), c.format.container);
        const Result<void> written =
            WriteSoundFile(Path(c.file), c.format, OutputOf(values, c.format.encoding, 44100));
        ASSERT_TRUE(written.ok()) << written.error().CliLine();
        // sox: the values, its idea of the bits, the rate.
        const std::vector<float> sox = SoxFloats(Path(c.file));
        ASSERT_EQ(sox.size(), values.size());
        for (std::size_t i = 0; i < sox.size(); ++i) {
            ASSERT_NEAR(sox[i], values[i], c.precision) << i;
        }
        EXPECT_EQ(std::system(("test \"$(soxi -b " + Path(c.file) + ")\" = " + c.soxBits).c_str()),
                  0);
        // ... and no warning about the header.
        EXPECT_EQ(std::system(("test -z \"$(soxi " + Path(c.file) + " 2>&1 >/dev/null)\"").c_str()),
                  0);
        // Our loader: the same values on the 16-bit scale.
        const Result<LoadedSound> loaded = LoadSound(Path(c.file), SoundRequest{-1, true});
        ASSERT_TRUE(loaded.ok()) << loaded.error().CliLine();
        ASSERT_EQ(loaded.value().Length(), 50000);
        EXPECT_EQ(loaded.value().sampleRate, 44100);
        std::vector<double> right(50000);
        loaded.value().channels[1].RawView().Take(0, 50000, right.data());
        for (std::size_t i = 0; i < right.size(); ++i) {
            ASSERT_NEAR(right[i] / 32768.0, values[2 * i + 1], c.precision) << i;
        }
    }
    EXPECT_EQ(Entries().size(), 12u); // the files and sox's raw copies, no temporary file
}

// FLAC is encoded in pieces of whole 4096-frame blocks on several threads
// (on 4 threads here, pieces of 5 blocks) and the frames renumbered: a sound
// of many pieces, not a whole number of blocks, decodes to every sample (a
// frame whose checksums were wrong would be dropped), the reference tool's
// test (flac -t: every frame's checksums and numbers) passes, and a seek
// into a later piece, which finds its place by the frames' numbers, lands
// on the right sample.
TEST_F(SoundWriterTest, FlacInPiecesDecodesAndSeeks) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    constexpr std::int64_t kPiece = 131072;
    constexpr std::int64_t kFrames = 2 * kPiece + 1234;
    const std::vector<double> values = TestValues(kFrames);
    for (const SampleEncoding encoding : {SampleEncoding::Pcm16, SampleEncoding::Pcm24}) {
        const double full = encoding == SampleEncoding::Pcm16 ? 32768.0 : 8388608.0;
        SCOPED_TRACE(full);
        SoundOutput output = OutputOf(values, encoding, 44100);
        output.threads = 4;
        const std::string path = Path("pieces.flac");
        ASSERT_TRUE(WriteSoundFile(path, {SoundContainer::Flac, encoding}, output).ok());
        if (HaveFlacTool()) {
            EXPECT_EQ(std::system(("flac -t -s " + path + " 2>/dev/null").c_str()), 0);
        }
        const Result<LoadedSound> loaded = LoadSound(path, SoundRequest{-1, true});
        ASSERT_TRUE(loaded.ok()) << loaded.error().CliLine();
        ASSERT_EQ(loaded.value().Length(), kFrames);
        for (int c = 0; c < 2; ++c) {
            std::vector<double> got(static_cast<std::size_t>(kFrames));
            loaded.value().channels[static_cast<std::size_t>(c)].RawView().Take(
                0, static_cast<std::int32_t>(kFrames), got.data());
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i] / 32768.0 * full, std::floor(values[2 * i + c] * full)) << i;
            }
        }
        constexpr std::int64_t kFrom = kPiece + 5000;
        const std::vector<float> tail = SoxFloats(path, "trim " + std::to_string(kFrom) + "s");
        ASSERT_EQ(tail.size(), 2 * static_cast<std::size_t>(kFrames - kFrom));
        for (std::size_t i = 0; i < tail.size(); ++i) {
            ASSERT_EQ(tail[i] * full, std::floor(values[2 * kFrom + i] * full)) << i;
        }
    }
}

TEST_F(SoundWriterTest, FlacIntoAPipeHoldsTheSameSound) {
    const std::vector<double> values = TestValues(50000);
    SoundOutput output = OutputOf(values, SampleEncoding::Pcm24, 44100);
    output.threads = 4;
    const std::string fifo = Path("pipe.flac");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // What comes out of the pipe, kept in a file.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        std::ofstream kept(Path("kept.flac"), std::ios::binary);
        kept << in.rdbuf();
    });
    const Result<void> written =
        WriteSoundFile(fifo, {SoundContainer::Flac, SampleEncoding::Pcm24}, output);
    reader.join();
    ASSERT_TRUE(written.ok()) << written.error().CliLine();
    ASSERT_TRUE(
        WriteSoundFile(Path("file.flac"), {SoundContainer::Flac, SampleEncoding::Pcm24}, output)
            .ok());
    const Result<LoadedSound> fromPipe = LoadSound(Path("kept.flac"), SoundRequest{-1, true});
    const Result<LoadedSound> fromFile = LoadSound(Path("file.flac"), SoundRequest{-1, true});
    ASSERT_TRUE(fromPipe.ok()) << fromPipe.error().CliLine();
    ASSERT_TRUE(fromFile.ok());
    ASSERT_EQ(fromPipe.value().Length(), 50000);
    for (std::size_t c = 0; c < 2; ++c) {
        std::vector<double> a(50000), b(50000);
        fromPipe.value().channels[c].RawView().Take(0, 50000, a.data());
        fromFile.value().channels[c].RawView().Take(0, 50000, b.data());
        EXPECT_EQ(a, b);
    }
}

TEST_F(SoundWriterTest, FloatWavHasTheFormatRecordOfNonPcmFilesAndAFactChunk) {
    using namespace wavbytes;
    const std::vector<double> values = TestValues(1000);
    for (const std::int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // The same 2000 values, as one channel or as two.
        const SoundOutput out{channels, 48000, 2000 / channels,
                              [&values, channels](std::int64_t first, std::int32_t n, void* to) {
                                  for (std::int64_t i = 0; i < n * channels; ++i) {
                                      static_cast<float*>(to)[i] = static_cast<float>(
                                          values[static_cast<std::size_t>(first * channels + i)]);
                                  }
                              }};
        const OutputFormat format{SoundContainer::Wav, SampleEncoding::Float32};
        ASSERT_TRUE(WriteSoundFile(Path("f.wav"), format, out).ok());
        const auto data = static_cast<std::uint32_t>(2000 * 4);
        const Bytes header =
            Text("RIFF") + Le32(50 + data) + Text("WAVE") +
            Chunk("fmt ", FmtBody(3, static_cast<std::uint16_t>(channels), 48000, 32, true)) +
            Chunk("fact", Le32(static_cast<std::uint32_t>(out.frames))) + Text("data") + Le32(data);
        const Bytes file = ReadFile(Path("f.wav"));
        ASSERT_EQ(file.size(), header.size() + data);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.size())),
                  header);
        float first = 0.0F;
        std::memcpy(&first, file.data() + header.size(), sizeof first);
        EXPECT_EQ(first, static_cast<float>(values[0]));
    }
}

TEST_F(SoundWriterTest, SixteenBitWavIsTheCanonicalFile) {
    const std::vector<double> values = TestValues(400000);
    std::vector<std::int16_t> samples(values.size());
    // Calls the source directly for all 400000 frames at once, so the reference gets the same
    // samples that WriteSoundFile will ask for. The 800000 below counts the values of both
    // channels.
    OutputOf(values, SampleEncoding::Pcm16, 22050).source(0, 400000, samples.data());
    ASSERT_TRUE(WriteWaveFile(Path("old.wav"), samples.data(), 800000, 2, 22050).ok());
    // The same bytes whatever the threads that convert ahead of the writing;
    // so for libsndfile's files.
    for (const int threads : {1, 3, 8}) {
        SoundOutput output = OutputOf(values, SampleEncoding::Pcm16, 22050);
        output.threads = threads;
        ASSERT_TRUE(WriteSoundFile(Path("new.wav"), OutputFormat{}, output).ok());
        // Byte for byte, header included. new.wav is written again in each round, so replacing an
        // existing file is covered as well.
        EXPECT_EQ(wavbytes::ReadFile(Path("new.wav")), wavbytes::ReadFile(Path("old.wav")))
            << threads;
        const OutputFormat flac{SoundContainer::Flac, SampleEncoding::Pcm24};
        SoundOutput wide = OutputOf(values, SampleEncoding::Pcm24, 22050);
        wide.threads = threads;
        // The thread count in the name keeps all three files until they are compared after the
        // loop, with the single-threaded one as the measure.
        ASSERT_TRUE(WriteSoundFile(Path(std::to_string(threads) + ".flac"), flac, wide).ok());
    }
    EXPECT_EQ(wavbytes::ReadFile(Path("1.flac")), wavbytes::ReadFile(Path("3.flac")));
    EXPECT_EQ(wavbytes::ReadFile(Path("1.flac")), wavbytes::ReadFile(Path("8.flac")));
}

// Three kinds of failure: a device that takes nothing, a limit reached in the middle of the file,
// and requests refused outright. Each gives the same "Can not create" text with its own detail.
TEST_F(SoundWriterTest, FailuresSayWhyAndKeepTheOldFile) {
    const std::vector<double> values = TestValues(200000);
    const OutputFormat flac24{SoundContainer::Flac, SampleEncoding::Pcm24};
    const OutputFormat aiff16{SoundContainer::Aiff, SampleEncoding::Pcm16};
    const OutputFormat wavFloat{SoundContainer::Wav, SampleEncoding::Float32};
    // A full device, for each of libsndfile's containers.
    if (fs::exists("/dev/full")) {
        // /dev/full accepts an open but fails each write with "No space left on device", so the
        // error comes from writing and must reach the caller with the system's own reason.
        for (const OutputFormat& format : {flac24, aiff16, wavFloat}) {
            SCOPED_TRACE(format.Describe());
            const Result<void> full =
                WriteSoundFile("/dev/full", format, OutputOf(values, format.encoding, 44100));
            ASSERT_FALSE(full.ok());
            EXPECT_EQ(full.error().text, "Can not create /dev/full");
            EXPECT_EQ(full.error().detail, "No space left on device");
        }
    }
    // Half-way through (the file size limit stands in for a full disk).
    const std::string path = Path("keep.flac");
    wavbytes::WriteFile(path, wavbytes::Text("old contents"));
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The right channel is 24-bit noise, which hardly compresses: 200000 frames of it alone are
    // about 600000 bytes. The limit of 100000 is therefore reached well before the end. Only the
    // soft limit is lowered, so the process may raise it again.
    small.rlim_cur = 100000;
    // By default SIGXFSZ ends the process when a file passes the limit. Ignored, it lets the write
    // fail with EFBIG, which is the error this test wants to see. Both the handler and the limit
    // hold for the whole process and are restored before the next assertion can leave the
    // function.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<void> cut = WriteSoundFile(path, flac24, OutputOf(values, flac24.encoding, 44100));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().text, "Can not create " + path);
    EXPECT_EQ(cut.error().detail, std::strerror(EFBIG));
    EXPECT_EQ(wavbytes::ReadFile(path), wavbytes::Text("old contents"));
    // The failed write may not leave a partly written file beside the old one either.
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.flac"});
    // Refusals before anything is written.
    struct Case {
        std::string file;
        OutputFormat format;
        std::int32_t rate;
        std::string detail;
    } refusals[] = {
        {Path("x.flac"),
         {SoundContainer::Flac, SampleEncoding::Float32},
         44100,
         "FLAC holds 16- or 24-bit integer samples, not floats"},
        {Path("y.flac"), flac24, 1000000, "FLAC holds sample rates up to 655350 Hz"},
        {"", flac24, 44100, "no file name"},
        {Path("z.aiff"), aiff16, 0, "no sound to write"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.detail);
        const Result<void> refused =
            WriteSoundFile(c.file, c.format, OutputOf(values, c.format.encoding, c.rate));
        ASSERT_FALSE(refused.ok());
        // With the empty name the text ends after "Can not create ", and only the detail tells
        // what is wrong.
        EXPECT_EQ(refused.error().text, "Can not create " + c.file);
        EXPECT_EQ(refused.error().detail, c.detail);
    }
    // None of the refused names appears in the folder, so the checks came before any file was
    // created.
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.flac"});
}

} // namespace
