// kelvane-cli's front door and its WAV verbs, info and convert, run as a
// user would run them: exit codes, what goes to stdout and to stderr, and
// the files they leave.
#include "audio/WaveReader.h"
#include "tests/audio/SparseWav.h"
#include "tests/audio/WavBytes.h"
#include "tests/cli/CliRun.h"

#include "kelvane/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace wavbytes;

namespace {

// A failed read gives an empty vector, so comparing with expected samples that are not empty also
// proves the file was readable.
std::vector<std::int16_t> ReadBack(const std::string& path, std::int32_t& rate) {
    std::int32_t count = 0;
    std::int32_t channel = -1;
    auto samples = ReadWave(path, count, rate, channel);
    return samples ? *samples : std::vector<std::int16_t>{};
}

TEST(CliTest, HelpVersionAndUsage) {
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("info FILE "), std::string::npos);
    EXPECT_NE(help.out.find("convert IN OUT [--channel left|right|N] [--bits 16|24|32f]"),
              std::string::npos);

    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "kelvane-cli " KELVANE_VERSION "\n");

    // The text in err need only occur somewhere in stderr. The empty one for the run without
    // arguments matches at position 0, so that case checks the exit code alone. The test never
    // creates a.wav or b.wav: the expected messages concern the arguments, not missing files.
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{}, ""},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"info"}, "expects one sound file"},
        {{"info", "a.wav", "b.wav"}, "expects one sound file"},
        {{"info", "--loud", "a.wav"}, "unknown option '--loud'"},
        {{"convert", "a.wav"}, "expects an input and an output sound file"},
        {{"convert", "a.wav", "b.flac", "--bits", "32f"},
         "b.flac: FLAC holds 16- or 24-bit integer samples, not floats; use --bits 16 or 24"},
        {{"convert", "a.wav", "b.wav", "--bits", "8"}, "--bits must be 16, 24 or 32f, not '8'"},
        {{"convert", "a.wav", "b.wav", "--channel"}, "--channel needs a value"},
        {{"convert", "a.wav", "b.wav", "--channel", "middle"}, "left or right, not 'middle'"},
        {{"convert", "a.wav", "b.wav", "--fast"}, "unknown option '--fast'"},
    };
    for (const Case& c : cases) {
        // Calling back() on an empty vector is undefined, hence the separate label for the case
        // without arguments.
        SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args.back());
        const CliResult r = RunCli(c.args);
        // Exit code 2 stands for wrong usage; the tests below expect 1 when a file cannot be read
        // or created.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(CliInfoTest, WhatTheReaderSees) {
    ScratchDir dir;
    // Frames are the data bytes divided by channels times bytes per sample. The 8-bit stereo file
    // has 4001 bytes, so 2000 whole frames and one byte left over, lasting 2000 / 8000 = 0.250 s.
    // The file that declares 0xFFFFFFFF bytes holds 800, and the report must follow what is there:
    // 400 frames of 16-bit mono. Ten frames at 8000 Hz last 0.00125 s, printed as 0.001.
    struct Case {
        const char* what;
        Bytes file;
        // Leaves out the leading "file:" line, which depends on the scratch folder and is put in
        // front when comparing.
        std::string expected;
    } cases[] = {
        {"16-bit mono", SimpleWav(1, 22050, 16, Bytes(44100, 0)),
         "container: WAV\nencoding: PCM\nsample rate: 22050 Hz\nchannels: 1\n"
         "bits per sample: 16\nframes: 22050\nduration: 1.000 s\n"},
        {"8-bit stereo behind a LIST chunk",
         Riff({Chunk("LIST", Text("INFOICMT") + Le32(8) + Text("metadata")),
               Chunk("fmt ", FmtBody(1, 2, 8000, 8)), Chunk("data", Bytes(4001, 0x80))}),
         "container: WAV\nencoding: PCM\nsample rate: 8000 Hz\nchannels: 2\n"
         "bits per sample: 8\nframes: 2000\nduration: 0.250 s\n"},
        {"extensible 4-channel 8-bit",
         Riff({Chunk("fmt ", ExtensibleFmtBody(4, 48000, 8, 1)), Chunk("data", Bytes(4800, 1))}),
         "container: WAV\nencoding: PCM (WAVE_FORMAT_EXTENSIBLE)\nsample rate: 48000 Hz\n"
         "channels: 4\nbits per sample: 8\nframes: 1200\nduration: 0.025 s\n"},
        {"declares more than it holds",
         Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 16)), Chunk("data", Bytes(800, 0), 0xFFFFFFFF)}),
         "container: WAV\nencoding: PCM\nsample rate: 8000 Hz\nchannels: 1\n"
         "bits per sample: 16\nframes: 400\nduration: 0.050 s\n"},
        // Read by libsndfile.
        {"24-bit", SimpleWav(1, 8000, 24, Bytes(30, 0)),
         "container: WAV\nencoding: PCM\nsample rate: 8000 Hz\nchannels: 1\n"
         "bits per sample: 24\nframes: 10\nduration: 0.001 s\n"},
        {"A-law", Riff({Chunk("fmt ", FmtBody(6, 1, 8000, 8)), Chunk("data", Bytes(10, 0))}),
         "container: WAV\nencoding: A-law\nsample rate: 8000 Hz\nchannels: 1\n"
         "bits per sample: 8\nframes: 10\nduration: 0.001 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "in.wav";
        WriteFile(path, c.file);
        const CliResult r = RunCli({"info", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "file: " + path + "\n" + c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliInfoTest, HostileFilesAreRefused) {
    ScratchDir dir;
    const std::string path = dir / "bad.wav";
    // Shared by the empty file and the garbage one: neither has a header to recognise, so both
    // must get the same complete message.
    const std::string notSound = "kelvane-cli: " + path +
                                 " is not a sound file: kelvane reads WAV, AIFF, FLAC, Ogg "
                                 "Vorbis, Opus, MP3 and CAF files (libsndfile: Format not "
                                 "recognised.)\n";
    // Each file fails at a different stage. The cut header announces a 16-byte format record and
    // ends right there, so it is called damaged rather than unknown. The file with 0 data bytes
    // has a well-formed header but nothing to play. Tag 0x1234 appears in the message in decimal,
    // 4660.
    struct Case {
        const char* what;
        Bytes file;
        std::string err;
    } cases[] = {
        {"empty", {}, notSound},
        {"50 bytes of garbage", Bytes(50, 0xFF), notSound},
        {"header cut in the format record", Text("RIFF") + Le32(100) + Text("WAVEfmt ") + Le32(16),
         "kelvane-cli: " + path + " is a damaged or cut-short WAV file: libsndfile: "},
        {"data of 0 bytes", SimpleWav(1, 8000, 16, {}),
         "kelvane-cli: Can not load " + path + ": the file holds no sample data\n"},
        {"a format tag neither reader knows",
         Riff({Chunk("fmt ", FmtBody(0x1234, 2, 8000, 16)), Chunk("data", Bytes(10, 0))}),
         "kelvane-cli: " + path +
             " is a stereo WAV file of format tag 4660, not integer PCM: format is not "
             "supported: kelvane reads PCM and float WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and "
             "CAF files (libsndfile: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.file);
        const CliResult r = RunCli({"info", path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // Our words, then libsndfile's reason where there is one; one line.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A path that does not exist is reported with the system's reason, not as an unrecognised
    // format.
    const CliResult missing = RunCli({"info", dir / "missing.wav"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "kelvane-cli: Can not load " + (dir / "missing.wav") +
                               ": No such file or directory\n");
}

TEST(CliConvertTest, OneChannelAsSixteenBitMono) {
    ScratchDir dir;
    const std::string in = dir / "in.wav";
    const std::string out = dir / "out.wav";
    // Samples are interleaved, left first: the left channel is 1, 2, 3 and the right one -1, -2,
    // -3. The opposite signs make a swapped or mixed channel show at once.
    WriteFile(in, SimpleWav(2, 32000, 16, Samples16({1, -1, 2, -2, 3, -3})));
    struct Case {
        std::vector<std::string> options;
        // Without an option the left channel is expected. The last case passes the value after an
        // equals sign and must act like the two-argument form.
        std::vector<std::int16_t> samples;
    } cases[] = {{{}, {1, 2, 3}},
                 {{"--channel", "left"}, {1, 2, 3}},
                 {{"--channel", "right"}, {-1, -2, -3}},
                 {{"--channel=right"}, {-1, -2, -3}}};
    // The output path stays the same, so from the second case on convert also has to replace an
    // existing file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
        std::vector<std::string> args = {"convert", in, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Three frames at 32000 Hz last under 0.0001 s, which prints as 0.000.
        EXPECT_EQ(r.out, "Wrote " + out + ": 16-bit mono, 32000 Hz, 3 frames (0.000 s)\n");
        std::int32_t rate = 0;
        EXPECT_EQ(ReadBack(out, rate), c.samples);
        EXPECT_EQ(rate, 32000);
    }
    // 8-bit in, 16-bit out: (b - 128) * 256.
    WriteFile(in, SimpleWav(1, 8000, 8, {0x00, 0x80, 0xFF}));
    ASSERT_EQ(RunCli({"convert", in, out}).exitCode, 0);
    // Comparing whole files rather than samples checks the written header too. By the formula 0x00
    // gives -128 * 256 = -32768, 0x80 gives 0 and 0xFF gives 127 * 256 = 32512.
    EXPECT_EQ(ReadFile(out), SimpleWav(1, 8000, 16, Samples16({-32768, 0, 32512})));
}

TEST(CliConvertTest, ChannelOptionOnAFileWithoutTwoChannels) {
    ScratchDir dir;
    const std::string in = dir / "in.wav";
    // Two frames of three channels. Only the first channel differs from 0, so the expected 256 and
    // 512, from 0x81 and 0x82, prove that it was taken; a 0 from another channel would become
    // -32768.
    WriteFile(in, SimpleWav(3, 8000, 8, {0x81, 0, 0, 0x82, 0, 0}));
    const CliResult r = RunCli({"convert", in, dir / "out.wav", "--channel", "right"});
    // An option that does not apply is no error: the conversion succeeds and a note goes to
    // stderr.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "kelvane-cli: note: " + in + " is not a two-channel file; --channel is ignored\n");
    std::int32_t rate = 0;
    EXPECT_EQ(ReadBack(dir / "out.wav", rate), (std::vector<std::int16_t>{256, 512}));
}

TEST(CliConvertTest, FailuresLeaveTheOutputAlone) {
    ScratchDir dir;
    const std::string good = dir / "good.wav";
    const std::string out = dir / "out.wav";
    WriteFile(good, SimpleWav(1, 8000, 16, Samples16({5, 6})));
    // Text that is no sound file serves as a marker: the later comparison fails if a conversion
    // touches the output.
    WriteFile(out, Text("precious"));

    // The input is missing while the output path is usable, so a program that opened its output
    // first would already have emptied it.
    const CliResult badIn = RunCli({"convert", dir / "missing.wav", out});
    EXPECT_EQ(badIn.exitCode, 1);
    EXPECT_EQ(badIn.err, "kelvane-cli: Can not load " + (dir / "missing.wav") +
                             ": No such file or directory\n");

    // Here the input is good but the output's folder does not exist; the message has to name the
    // output, and stdout must not claim that anything was written.
    const std::string nowhere = dir / "no/such/out.wav";
    const CliResult badOut = RunCli({"convert", good, nowhere});
    EXPECT_EQ(badOut.exitCode, 1);
    EXPECT_EQ(badOut.err,
              "kelvane-cli: Can not create " + nowhere + ": No such file or directory\n");
    EXPECT_EQ(badOut.out, "");

    EXPECT_EQ(ReadFile(out), Text("precious"));
    // Converting a file onto itself reads it whole before replacing it.
    ASSERT_EQ(RunCli({"convert", good, good}).exitCode, 0);
    std::int32_t rate = 0;
    // Had the output been emptied before the input was read, these two samples would be gone.
    EXPECT_EQ(ReadBack(good, rate), (std::vector<std::int16_t>{5, 6}));
}

// Files written by other tools: info sees what they wrote, and convert
// gives the samples that sox itself extracts.
TEST(CliInteropTest, FilesFromSoxAndEspeak) {
    if (!HaveProgram("sox")) {
        GTEST_SKIP() << "sox is not installed";
    }
    ScratchDir dir;
    // Every file lasts 0.1 s, which gives the frame counts: 4410 at 44100 Hz and 800 at 8000 Hz.
    // At 11025 Hz it comes to 1102.5, and 1103 is expected. The remix effect counts channels from
    // 1, so "remix 3" goes with --channel 3.
    struct Case {
        const char* what;
        std::string soxOutput; // arguments to make the file
        int channels;
        int bits;
        int rate;
        int frames;
        std::string remix; // sox effect giving the expected channel
        std::vector<std::string> options;
        // Only the 24-bit file gets a tolerance of 1, because narrowing to 16 bits involves
        // rounding that two programs may do differently. The other cases must match exactly.
        int tolerance; // of the samples, against sox's rounding of wider ones
    } cases[] = {
        {"16-bit stereo", "-r 44100 -b 16 -c 2", 2, 16, 44100, 4410, "remix 1", {}, 0},
        {"8-bit mono", "-r 11025 -b 8 -c 1", 1, 8, 11025, 1103, "remix 1", {}, 0},
        {"extensible 16-bit 3 channels",
         "-r 8000 -e signed -b 16 -c 3",
         3,
         16,
         8000,
         800,
         "remix 3",
         {"--channel", "3"},
         0},
        {"extensible 8-bit 4 channels", "-r 8000 -b 8 -c 4", 4, 8, 8000, 800, "remix 1", {}, 0},
        {"24-bit", "-r 8000 -b 24 -c 1", 1, 24, 8000, 800, "remix 1", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir / "in.wav";
        // The -D switch turns off dithering, whose added noise would spoil an exact comparison.
        // Each channel gets its own tone, from 300 Hz in the first to 900 Hz in the fourth, so
        // picking the wrong channel changes the samples.
        ASSERT_TRUE(
            RunShell("sox -D -n " + c.soxOutput + " '" + in +
                     "' synth 0.1 sine 300 sine 500 sine 700 sine 900 vol 0.5 2>/dev/null"));
        const CliResult info = RunCli({"info", in});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("channels: " + std::to_string(c.channels) + "\n"),
                  std::string::npos);
        EXPECT_NE(info.out.find("bits per sample: " + std::to_string(c.bits) + "\n"),
                  std::string::npos);
        EXPECT_NE(info.out.find("sample rate: " + std::to_string(c.rate) + " Hz\n"),
                  std::string::npos);
        EXPECT_NE(info.out.find("frames: " + std::to_string(c.frames) + "\n"), std::string::npos);

        const std::string out = dir / "out.wav";
        std::vector<std::string> convert = {"convert", in, out};
        convert.insert(convert.end(), c.options.begin(), c.options.end());
        const CliResult converted = RunCli(convert);
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const std::string expected = dir / "expected.wav";
        // sox extracts the same channel from the same input as 16-bit signed samples, giving a
        // reference that does not depend on kelvane's conversion.
        ASSERT_TRUE(RunShell("sox -D '" + in + "' -b 16 -e signed '" + expected + "' " + c.remix));
        std::int32_t rate = 0;
        std::int32_t expectedRate = 0;
        const auto samples = ReadBack(out, rate);
        const auto want = ReadBack(expected, expectedRate);
        // Both lengths must be settled before the loop, which indexes the two vectors together. A
        // file that could not be read back comes as an empty vector and stops the test here.
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.frames));
        ASSERT_EQ(want.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The samples are promoted to int before subtracting, so even -32768 - 32767 does not
            // overflow. ASSERT ends the test at the first bad sample instead of reporting
            // thousands.
            ASSERT_LE(std::abs(samples[i] - want[i]), c.tolerance) << "sample " << i;
        }
        EXPECT_EQ(rate, c.rate);
    }
    // espeak-ng is optional: without it the sox results stand and the test is not marked as
    // skipped.
    if (HaveProgram("espeak-ng")) {
        const std::string speech = dir / "speech.wav";
        ASSERT_TRUE(RunShell("espeak-ng -w '" + speech + "' 'kelvane' 2>/dev/null"));
        const CliResult info = RunCli({"info", speech});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        // Searching for the three lines as one string also checks their order and that nothing
        // comes between them.
        EXPECT_NE(info.out.find("sample rate: 22050 Hz\nchannels: 1\nbits per sample: 16\n"),
                  std::string::npos);
        const std::string out = dir / "speech-out.wav";
        ASSERT_EQ(RunCli({"convert", speech, out}).exitCode, 0);
        // Mono 16-bit at the same rate: the very same samples.
        std::int32_t a = 0;
        std::int32_t b = 0;
        EXPECT_EQ(ReadBack(out, a), ReadBack(speech, b));
        // Two failed reads would both give empty vectors and compare equal, so the samples must
        // also be shown to exist.
        EXPECT_FALSE(ReadBack(out, a).empty());
    }
}

// What a verb said of a file: its exit code, its last line on stderr (the
// refusal) and the frames it reported or wrote.
struct Answer {
    int exitCode = -1;
    std::string refusal;
    std::string frames;
};

Answer AnswerOf(const CliResult& r, const std::string& framesBefore,
                const std::string& framesAfter) {
    Answer a;
    a.exitCode = r.exitCode;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) {
        if (line.rfind("kelvane-cli: note: ", 0) != 0) {
            a.refusal = line;
        }
    }
    const std::size_t at = r.out.find(framesBefore);
    if (at != std::string::npos) {
        const std::size_t from = at + framesBefore.size();
        a.frames = r.out.substr(from, r.out.find(framesAfter, from) - from);
    }
    return a;
}

Answer Info(const std::string& file) {
    return AnswerOf(RunCli({"info", file}), "frames: ", "\n");
}

// The first channel unasked, whatever the file has.
Answer Convert(const std::string& file, const std::string& out) {
    return AnswerOf(RunCli({"convert", file, out, "--channel", "1"}), " Hz, ", " frames");
}

// info says what convert would load: the same refusal, or the same frames.
void ExpectOneAnswer(const std::string& file, const std::string& out) {
    SCOPED_TRACE(file);
    const Answer info = Info(file);
    const Answer convert = Convert(file, out);
    EXPECT_EQ(info.exitCode, convert.exitCode) << info.refusal << " / " << convert.refusal;
    EXPECT_EQ(info.refusal, convert.refusal);
    EXPECT_EQ(info.frames, convert.frames);
}

// Files that hold no whole frame, or no sound: every one gets one answer
// from both verbs, refused with a reason or read as the empty sound it is.
TEST(CliInfoTest, EmptyAndBrokenFilesGetOneAnswer) {
    ScratchDir dir;
    const std::string path = dir / "in.wav";
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 8000, 16));
    const Bytes stereo = Chunk("fmt ", FmtBody(1, 2, 8000, 16));
    const std::string noData =
        "kelvane-cli: Can not load " + path + ": the file holds no sample data";
    const std::string damaged = "kelvane-cli: " + path + " is a damaged or cut-short WAV file";
    struct Case {
        const char* what;
        Bytes file;
        int exitCode;
        std::string said; // the refusal's start, or the frames read
    } cases[] = {
        {"data tag ends the file", Riff({fmt}) + Text("data"), 1, damaged},
        {"size field cut after 1 byte", Riff({fmt}) + Text("data") + Bytes{0x10}, 1, noData},
        {"size field cut after 2 bytes", Riff({fmt}) + Text("data") + Bytes{0x10, 0}, 1, noData},
        {"size field cut after 3 bytes", Riff({fmt}) + Text("data") + Bytes{0x10, 0, 0}, 1, noData},
        {"declares 0 bytes", Riff({fmt, Chunk("data", {})}), 1, noData},
        {"declares 100 bytes at the end of the file", Riff({fmt, Chunk("data", {}, 100)}), 1,
         noData},
        {"declares 100 bytes, no RIFF header", fmt + Chunk("data", {}, 100), 1, noData},
        {"one byte of a 16-bit frame", Riff({fmt, Chunk("data", {0x01})}), 0, "0"},
        {"three bytes of a stereo frame", Riff({stereo, Chunk("data", {1, 2, 3})}), 0, "0"},
        // Read by libsndfile: judged from the header, or decoded through.
        {"two bytes of a 24-bit frame",
         Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 24)), Chunk("data", {1, 2})}), 1, noData},
        {"a float that is no number",
         Riff({Chunk("fmt ", FmtBody(3, 1, 8000, 32)),
               Chunk("data", Le32(0x3E800000) + Le32(0x7FC00000))}),
         1, "kelvane-cli: " + path + " holds samples that are no numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.file);
        const Answer info = Info(path);
        EXPECT_EQ(info.exitCode, c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_EQ(info.frames, c.said);
        } else {
            EXPECT_EQ(info.refusal.substr(0, c.said.size()), c.said);
        }
        ExpectOneAnswer(path, dir / "out.wav");
    }
}

// Every file of the fuzz corpus and the demo, whatever it holds.
TEST(CliInfoTest, InfoAndConvertAgreeOnTheCorpus) {
    ScratchDir dir;
    std::vector<std::string> files = {KELVANE_DEMO "/bearer.wav"};
    for (const char* folder : {"wave", "sound"}) {
        for (const auto& e :
             std::filesystem::directory_iterator(std::string(KELVANE_CORPUS "/") + folder)) {
            files.push_back(e.path().string());
        }
    }
    ASSERT_GT(files.size(), 30u);
    for (const std::string& file : files) {
        ExpectOneAnswer(file, dir / "out.wav");
    }
}

// Sparse files of gigabytes: info reports every frame of the 3 GiB RIFF
// file, and info and convert refuse the 4.5 GiB RF64 file whole, with the
// count, within an address space far smaller than the samples.
TEST(CliInfoTest, GigabyteFilesEveryFrameOrRefusedWhole) {
    ScratchDir dir;
    const std::string riff = dir / "riff.wav";
    const std::string rf64 = dir / "rf64.wav";
    const Bytes riffHead = BigRiffHeader();
    const Bytes rf64Head = BigRf64Header();
    if (!WriteSparseFile(riff, riffHead, riffHead.size() + kBigRiffData, kBigTail) ||
        !WriteSparseFile(rf64, rf64Head, rf64Head.size() + kBigRf64Data, kBigTail)) {
        GTEST_SKIP() << "the file system here keeps no sparse files";
    }
    CliRunOptions small;
#ifndef KELVANE_TEST_ASAN
    small.limits = {{RLIMIT_AS, rlim_t{256} << 20}};
#endif
    const CliResult info = RunCliWith({"info", riff}, small);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out, "file: " + riff +
                            "\ncontainer: WAV\nencoding: PCM\nsample rate: 44100 Hz\n"
                            "channels: 1\nbits per sample: 16\nframes: 1610612714\n"
                            "duration: 36521.830 s\n");
    const std::string refusal = "kelvane-cli: " + rf64 +
                                " holds 2.4 billion frames; Kelvane takes at most 2147483647 "
                                "frames: 2415919104 frames, 15 h 13 min 03 s at 44100 Hz\n";
    const std::string out = dir / "out.wav";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", rf64}, {"convert", rf64, out}}) {
        SCOPED_TRACE(args[0]);
        const CliResult r = RunCliWith(args, small);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A pipe, a device or a folder named as a sound file: said what it is, at
// once (a pipe without a writer must not hang the read); "-" still reads
// standard input.
TEST(CliInfoTest, PipesAndDevicesAreNamed) {
    ScratchDir dir;
    const std::string fifo = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {{fifo, "not a regular file (a pipe)"},
                 {"/dev/null", "not a regular file (a character device)"},
                 {dir.path().string(), "Is a directory"}};
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.path}, {"convert", c.path, dir / "out.wav"}}) {
            SCOPED_TRACE(args[0] + " " + c.path);
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "kelvane-cli: Can not load " + c.path + ": " + c.why + "\n");
        }
    }
    const std::string wav = dir / "in.wav";
    WriteFile(wav, SimpleWav(1, 8000, 16, Samples16({1, 2, 3})));
    CliRunOptions fromFile;
    fromFile.stdinPath = wav;
    const CliResult standardInput = RunCliWith({"info", "-"}, fromFile);
    EXPECT_EQ(standardInput.exitCode, 0) << standardInput.err;
    EXPECT_NE(standardInput.out.find("frames: 3\n"), std::string::npos);
}

// Samples of bits that are no whole bytes are read as the wider samples
// their bytes hold, the file's bits at the top, and both verbs say so.
TEST(CliConvertTest, OddBitDepthsAreReadWiderWithANote) {
    ScratchDir dir;
    const std::string in = dir / "in.wav";
    const std::string out = dir / "out.wav";
    struct Case {
        std::uint16_t bits;
        Bytes data;
        int readAs;
        std::vector<std::int16_t> samples;
    } cases[] = {
        {4, {0x00, 0x80, 0xF0}, 8, {-32768, 0, 28672}},
        {7, {0x02, 0xFE}, 8, {-32256, 32256}},
        {12, Samples16({0x1230, -0x7FF0}), 16, {0x1230, -0x7FF0}},
        // Through libsndfile, as 24-bit samples.
        {20, {0x00, 0x34, 0x12, 0x00, 0x10, 0x80}, 24, {0x1234, -0x7FF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        WriteFile(in, SimpleWav(1, 8000, c.bits, c.data));
        const std::string note = "kelvane-cli: note: " + in + " holds " + std::to_string(c.bits) +
                                 "-bit samples, read as " + std::to_string(c.readAs) +
                                 "-bit samples\n";
        const CliResult info = RunCli({"info", in});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(info.err, note);
        EXPECT_NE(info.out.find("bits per sample: " + std::to_string(c.bits) +
                                "\nframes: " + std::to_string(c.samples.size()) + "\n"),
                  std::string::npos)
            << info.out;
        const CliResult converted = RunCli({"convert", in, out});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(converted.err, note);
        std::int32_t rate = 0;
        EXPECT_EQ(ReadBack(out, rate), c.samples);
    }
}

} // namespace
