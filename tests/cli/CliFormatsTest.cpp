// kelvane-cli on every sound file a user has: the same sound in any lossless
// format morphs to the same result, a stereo bearer to a stereo result under
// one scale, results written as 24-bit, float, FLAC and AIFF read back as the
// morph made them, and every unreadable file or failed write explained.
#include "audio/SoundBlock.h"
#include "audio/SoundLoader.h"
#include "block/ScaledSamples.h"
#include "morph/MixCurve.h"
#include "morph/Morph.h"
#include "tests/audio/SoundFiles.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace soundfiles;

namespace {

// The samples of every channel of a file, interleaved, as stored.
std::vector<double> Samples(const std::string& path, std::int32_t* channels = nullptr) {
    const Result<LoadedSound> loaded = LoadSound(path, SoundRequest{-1, true});
    if (!loaded) {
        // The failure is recorded and an empty vector returned, with the caller's channel count
        // left untouched. Two empty vectors would compare equal, which is why the first test
        // asserts that its reference is not empty.
        ADD_FAILURE() << loaded.error().CliLine();
        return {};
    }
    const LoadedSound& s = loaded.value();
    std::vector<double> out(static_cast<std::size_t>(s.Length()) * s.channels.size());
    std::vector<double> one(static_cast<std::size_t>(s.Length()));
    for (std::size_t c = 0; c < s.channels.size(); ++c) {
        s.channels[c].RawView().Take(0, s.Length(), one.data());
        for (std::size_t i = 0; i < one.size(); ++i) {
            // Frame i of channel c goes to i times the channel count plus c: in a stereo file,
            // frame 3 of the right channel lands at 3 * 2 + 1 = 7. As16 and the tests' own vectors
            // use the same order.
            out[i * s.channels.size() + c] = one[i];
        }
    }
    if (channels != nullptr) {
        *channels = static_cast<std::int32_t>(s.channels.size());
    }
    return out;
}

// Vectors of different length give 1e9, beyond the tolerances of 0.0 and 1.0 used below, so a
// truncated result cannot pass as a close one.
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        ADD_FAILURE() << a.size() << " against " << b.size() << " samples";
        return 1e9;
    }
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
    }
    return d;
}

// The morph of these channels of the bearer, each with the same-numbered
// (or the only) channel of the modulation, at the defaults; scaled jointly.
struct Morphed {
    // The blocks belong to this struct, in the order of the requested bearer channels.
    std::vector<std::unique_ptr<Block>> channels;
    double peak = 0.0;
    // Borrowed pointers, valid only while this Morphed lives and its channels are left alone.
    std::vector<const Block*> Pointers() const {
        std::vector<const Block*> p;
        for (const auto& c : channels) {
            p.push_back(c.get());
        }
        return p;
    }
};

// Channel numbers count from 0 here, while the command line counts from 1: --bearer-channel 2 is
// checked against {1}. The modulation list holds either one entry, shared by all the bearer
// channels, or one for each of them.
Morphed MorphOf(const std::string& bearer, std::vector<std::int32_t> bearerChannels,
                const std::string& modulation, std::vector<std::int32_t> modulationChannels) {
    Morphed m;
    // A single point gives the constant 3, used for both balance and compression; the tool is
    // expected to do the same when no curve is given.
    const Block mix = MixFunctionFrom({{0.0, 3.0}});
    for (std::size_t c = 0; c < bearerChannels.size(); ++c) {
        Result<SoundFile> b = LoadSoundFile(bearer, bearerChannels[c]);
        Result<SoundFile> mod =
            LoadSoundFile(modulation, modulationChannels[modulationChannels.size() == 1 ? 0 : c]);
        EXPECT_TRUE(b.ok() && mod.ok());
        // The bearer block of 1024 must match the --bearer-block the tests pass to the tool, or
        // the two results could not be compared sample by sample.
        MorphOutcome out =
            Morph(*b.value().block, *mod.value().block, mix, mix, MorphSettings{1024, 512, 0});
        m.channels.push_back(std::move(out.result));
    }
    // Taken after the loop, over all the channels at once. A peak per channel would bring each to
    // full scale and lose the level difference that the stereo test checks.
    m.peak = ResultPeak(m.Pointers());
    return m;
}

// Needs at least one channel, and takes the length of the first for all of them. The samples are
// widened to double so that MaxDifference can compare them with what Samples reads back.
std::vector<double> As16(const Morphed& m) {
    const std::int32_t n = m.channels.front()->GetSize();
    std::vector<std::int16_t> s(static_cast<std::size_t>(n) * m.channels.size());
    ScaleResult16(m.Pointers(), m.peak, 0, n, s.data());
    return std::vector<double>(s.begin(), s.end());
}

// Each test gets its own scratch folder of one-second sounds made by sox and runs the tool on
// them. Some files are built from others, so the order in SetUp matters; a skip or a failed
// assertion there keeps the test body from running.
class CliFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveSox()) {
            GTEST_SKIP() << "sox is not installed";
        }
        const std::string demo = KELVANE_DEMO;
        // A stereo bearer whose channels differ: the chord, and the chord
        // a fifth up at half the level.
        ASSERT_TRUE(Sox(demo + "/bearer.wav " + bearer + " trim 0 1"));
        ASSERT_TRUE(Sox(demo + "/modulation.wav " + modulation + " trim 0.5 1"));
        // sox counts pitch in cents: 700 is seven semitones, a fifth. The halved level lets the
        // stereo test tell one common scale from a scale per channel.
        ASSERT_TRUE(Sox(bearer + " " + (dir / "up.wav") + " pitch 700 vol 0.5"));
        ASSERT_TRUE(Sox("-M " + bearer + " " + (dir / "up.wav") + " " + stereo));
        // Two unlike channels, so that pairing a bearer channel with the wrong modulation channel
        // changes the result.
        ASSERT_TRUE(Sox("-M " + modulation + " " + bearer + " " + stereoModulation));
    }
    // Inside the tests this name hides the library's Morph, which MorphOf calls from outside the
    // class. It adds the block size MorphOf assumes, checks the exit code, and returns standard
    // output at index 0 and standard error at index 1.
    std::vector<std::string> Morph(std::vector<std::string> args, int exitCode = 0) {
        args.insert(args.begin(), "morph");
        args.insert(args.end(), {"--bearer-block", "1024", "--quiet"});
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        return {r.out, r.err};
    }
    // Must stay declared before the paths: members are initialised in declaration order, and the
    // paths are built from it.
    ScratchDir dir;
    const std::string bearer = dir / "bearer.wav";
    const std::string modulation = dir / "modulation.wav";
    const std::string stereo = dir / "stereo.wav";
    const std::string stereoModulation = dir / "stereo-modulation.wav";
    const std::string out = dir / "out.wav";
};

TEST_F(CliFormatsTest, TheSameSoundInAnyLosslessFormatMorphsAlike) {
    Morph({bearer, modulation, out});
    const std::vector<double> reference = Samples(out);
    ASSERT_FALSE(reference.empty());
    for (const std::string format : {"-b 24 x.wav", "-b 32 -e float x.wav", "x.flac",
                                     "-b 24 x.flac", "x.aiff", "-b 24 x.aif"}) {
        SCOPED_TRACE(format);
        const std::string ext = format.substr(format.rfind('.'));
        const std::string b = dir / ("b" + ext), m = dir / ("m" + ext);
        // For "-b 24 x.flac" this keeps "-b 24 " with its trailing space. "x.flac" has no space:
        // rfind gives npos, adding 1 wraps to 0, and the options are empty.
        const std::string options = format.substr(0, format.rfind(' ') + 1);
        ASSERT_TRUE(Sox(bearer + " " + options + b));
        ASSERT_TRUE(Sox(modulation + " " + options + m));
        Morph({b, m, out});
        // The results are 16-bit, so 1.0 allows a difference of one step. The same out file is
        // rewritten on each pass; the exit code check in Morph keeps a leftover from passing
        // unnoticed for a new result.
        EXPECT_LE(MaxDifference(Samples(out), reference), 1.0);
    }
}

TEST_F(CliFormatsTest, StereoResultsKeepTheBalanceOfTheChannels) {
    // Each bearer channel with the modulation's one channel, and with the
    // same-numbered channel of a stereo modulation.
    struct Case {
        std::string modulation;
        std::vector<std::int32_t> modulationChannels;
    } cases[] = {{modulation, {0}}, {stereoModulation, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modulation);
        Morph({stereo, c.modulation, out, "--stereo"});
        std::int32_t channels = 0;
        const std::vector<double> got = Samples(out, &channels);
        EXPECT_EQ(channels, 2);
        const Morphed expected = MorphOf(stereo, {0, 1}, c.modulation, c.modulationChannels);
        EXPECT_EQ(MaxDifference(got, As16(expected)), 0.0);
        // One scale: only the louder channel reaches full scale.
        double peaks[2] = {0.0, 0.0};
        for (std::size_t i = 0; i < got.size(); ++i) {
            peaks[i % 2] = std::max(peaks[i % 2], std::fabs(got[i]));
        }
        // A positive peak reaches 32767, a negative one may reach 32768. The quieter channel must
        // stay below 0.9 * 32767, about 29490; scaling each channel by its own peak would bring
        // both to the top and fail the second check.
        EXPECT_GE(std::max(peaks[0], peaks[1]), 32767.0);
        EXPECT_LT(std::min(peaks[0], peaks[1]), 0.9 * 32767) << peaks[0] << " " << peaks[1];
    }
    // Without --stereo: the left channel, as before; with a mono bearer,
    // --stereo says its result is mono.
    Morph({stereo, modulation, out});
    std::int32_t channels = 0;
    EXPECT_EQ(MaxDifference(Samples(out, &channels), As16(MorphOf(stereo, {0}, modulation, {0}))),
              0.0);
    EXPECT_EQ(channels, 1);
    const std::vector<std::string> said = Morph({bearer, modulation, out, "--stereo"});
    EXPECT_NE(said[1].find("--stereo gives a mono result"), std::string::npos) << said[1];
    // --bearer-channel picks among more than two channels, also with --stereo.
    const std::string three = dir / "three.wav";
    // One, one and two channels merge into four: bearer, modulation, modulation, bearer. The
    // refusal expected below names the float encoding chosen here.
    ASSERT_TRUE(Sox("-M " + bearer + " " + modulation + " " + stereoModulation +
                    " -b 32 -e float " + three));
    const std::vector<std::string> refused = Morph({three, modulation, out, "--stereo"}, 1);
    EXPECT_EQ(refused[1], "kelvane-cli: " + three +
                              " is a 4-channel 32-bit float WAV: choose a channel: give "
                              "--bearer-channel 1 to 4\n");
    // Channel 2 is index 1 in MorphOf. With one channel picked, the result is mono in spite of
    // --stereo.
    Morph({three, modulation, out, "--stereo", "--bearer-channel", "2"});
    EXPECT_EQ(MaxDifference(Samples(out, &channels), As16(MorphOf(three, {1}, modulation, {0}))),
              0.0);
    EXPECT_EQ(channels, 1);
}

TEST_F(CliFormatsTest, ResultsInEveryFormatKeepTheMorphsPrecision) {
    const Morphed expected = MorphOf(stereo, {0, 1}, modulation, {0});
    std::vector<double> values; // the result at full scale 1.0, interleaved
    for (std::int32_t i = 0; i < expected.channels[0]->GetSize(); ++i) {
        for (const auto& c : expected.channels) {
            values.push_back(c->Data()[i] / expected.peak);
        }
    }
    // The expected phrase in written names the sample format and, for FLAC and AIFF, the
    // container. The tolerance in precision applies where full level is 1.0: one step of the
    // format, 1/32768 for 16 bits and 1/8388608 (2 to the power -23) for 24, and 1e-7 for float.
    struct Case {
        const char* file;
        const char* bits;
        const char* written;
        double precision, scale;
    } cases[] = {
        {"a.wav", "24", "24-bit stereo", 1.0 / 8388608, 256.0},
        {"b.wav", "32f", "32-bit float stereo", 1e-7, 32768.0},
        {"c.flac", "16", "16-bit stereo FLAC", 1.0 / 32768, 1.0},
        {"d.flac", "24", "24-bit stereo FLAC", 1.0 / 8388608, 256.0},
        {"e.aiff", "24", "24-bit stereo AIFF", 1.0 / 8388608, 256.0},
        {"f.aif", "16", "16-bit stereo AIFF", 1.0 / 32768, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir / c.file;
        // Run directly and not through Morph, whose --quiet would suppress the line checked next;
        // the block size therefore has to be passed here.
        const CliResult r = RunCli({"morph", stereo, modulation, file, "--stereo", "--bits", c.bits,
                                    "--bearer-block", "1024"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(std::string(": ") + c.written + ", 44100 Hz"), std::string::npos)
            << r.out;
        // Read back by us (the 16-bit scale) and by sox (full scale 1.0).
        const std::vector<double> ours = Samples(file);
        ASSERT_EQ(ours.size(), values.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // A value of exactly 1.0 can be stored in 16 bits as 32767 at most, which reads back
            // as 32767 / 32768, one full step away. ASSERT_NEAR accepts a difference equal to the
            // tolerance.
            ASSERT_NEAR(ours[i] / 32768.0, values[i], c.precision) << i;
        }
        const std::string text = file + ".dat";
        // The dat format is text: header lines that start with a semicolon, then one line per
        // frame with the time and a column per channel. This reading does not depend on the
        // project's own loader, which could share a mistake with the writer.
        ASSERT_TRUE(Sox(file + " -t dat " + text));
        std::FILE* f = std::fopen(text.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[256];
        std::size_t i = 0;
        double t = 0, l = 0, rr = 0;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (line[0] == ';') {
                continue;
            }
            ASSERT_EQ(std::sscanf(line, "%lf %lf %lf", &t, &l, &rr), 3);
            // Checked before values is indexed, so a file with too many frames fails here instead
            // of reading past the end.
            ASSERT_LT(i + 1, values.size());
            ASSERT_NEAR(l, values[i], c.precision + 1e-9) << i;
            ASSERT_NEAR(rr, values[i + 1], c.precision + 1e-9) << i;
            i += 2;
        }
        std::fclose(f);
        // The loop also ends quietly on a file with too few frames; this count catches that.
        EXPECT_EQ(i, values.size());
    }
    // FLAC holds no floats: refused before any work.
    const CliResult refused =
        RunCli({"morph", stereo, modulation, dir / "g.flac", "--bits", "32f"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("FLAC holds 16- or 24-bit integer samples"), std::string::npos);
}

TEST_F(CliFormatsTest, UnreadableFilesAndFailedWritesAreExplained) {
    ASSERT_TRUE(Sox(modulation + " " + (dir / "m.flac")));
    // Half the bytes leave the header and some sound to read. The run is still expected to exit
    // with 0, the default in Morph: the loss is only a note.
    CutFile(dir / "m.flac", dir / "cut.flac", FileSize(dir / "m.flac") / 2);
    const std::vector<std::string> cut = Morph({bearer, dir / "cut.flac", out});
    // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the message open.
    EXPECT_EQ(cut[1].rfind("kelvane-cli: note: " + (dir / "cut.flac") + " is cut short after ", 0),
              0u)
        << cut[1];
    std::FILE* text = std::fopen((dir / "notes.txt").c_str(), "w");
    std::fputs("not a sound\n", text);
    std::fclose(text);
    EXPECT_EQ(Morph({dir / "notes.txt", modulation, out}, 1)[1].rfind(
                  "kelvane-cli: " + (dir / "notes.txt") + " is not a sound file: ", 0),
              0u);
    // A full device, and a full disk half-way (the file size limit stands in
    // for it): the old file stays.
    if (std::filesystem::exists("/dev/full")) {
        const CliResult full =
            RunCli({"morph", bearer, modulation, "/dev/full", "--bits", "24", "--quiet"});
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_EQ(full.err, "kelvane-cli: Can not create /dev/full: No space left on device\n");
    }
    const std::string keep = dir / "keep.flac";
    ASSERT_TRUE(RunShell("echo old > '" + keep + "'"));
    // An ignored signal stays ignored across exec, so exceeding the size limit makes the write
    // fail with File too large instead of killing the tool with SIGXFSZ. The limit counts blocks
    // of 512 or 1024 bytes, depending on the shell.
    EXPECT_FALSE(RunShell("trap '' XFSZ; ulimit -f 20; exec '" + std::string(KELVANE_CLI) +
                          "' morph '" + bearer + "' '" + modulation + "' '" + keep +
                          "' --bits 24 --quiet 2>'" + (dir / "err") + "'"));
    // A failed run alone could have another cause; the message shows that it was the limit.
    EXPECT_TRUE(RunShell("grep -q 'Can not create .*: File too large' '" + (dir / "err") + "'"));
    EXPECT_TRUE(RunShell("test \"$(cat '" + keep + "')\" = old"));
}

TEST_F(CliFormatsTest, InfoOnEveryFormat) {
    std::vector<float> tone(8000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)));
    }
    ASSERT_TRUE(
        WriteSndfile(dir / "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16000, 1, tone));
    // Opus supports 16000 Hz but not the 44100 Hz of the fixture's sounds. The 8000 samples of the
    // tone make the 0.500 s expected below.
    ASSERT_TRUE(WriteSndfile(dir / "b.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 16000, 1, tone));
    ASSERT_TRUE(Sox(stereo + " -b 24 " + (dir / "c.flac")));
    ASSERT_TRUE(Sox(stereo + " -e float -b 32 " + (dir / "d.wav")));
    ASSERT_TRUE(Sox(bearer + " " + (dir / "e.ogg")));
    struct Case {
        // The output is matched from its start only. The MP3 lines stop before frame count and
        // duration, so the test fixes no length there.
        const char* file;
        std::string lines;
    } cases[] = {
        {"a.mp3", "container: MP3\nencoding: MPEG layer 3\nsample rate: 16000 Hz\nchannels: 1\n"
                  "bits per sample: none (lossy)\n"},
        {"b.opus", "container: Ogg\nencoding: Opus\nsample rate: 16000 Hz\nchannels: 1\n"
                   "bits per sample: none (lossy)\nframes: 8000\nduration: 0.500 s\n"},
        {"c.flac", "container: FLAC\nencoding: FLAC\nsample rate: 44100 Hz\nchannels: 2\n"
                   "bits per sample: 24\nframes: 44100\nduration: 1.000 s\n"},
        {"d.wav", "container: WAV\nencoding: float\nsample rate: 44100 Hz\nchannels: 2\n"
                  "bits per sample: 32\nframes: 44100\nduration: 1.000 s\n"},
        {"e.ogg", "container: Ogg\nencoding: Vorbis\nsample rate: 44100 Hz\nchannels: 1\n"
                  "bits per sample: none (lossy)\nframes: 44100\nduration: 1.000 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult r = RunCli({"info", dir / c.file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("file: " + (dir / c.file) + "\n" + c.lines, 0), 0u) << r.out;
    }
}

} // namespace
