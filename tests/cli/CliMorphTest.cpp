// kelvane-cli morph and mix as a user runs them: what they write (the
// engine's result at the bearer's rate), the curve syntax, .mix files, and
// every way they refuse, with its exit code, its message and no file left.
#include "audio/SoundBlock.h"
#include "audio/WaveReader.h"
#include "audio/WaveWriter.h"
#include "morph/MixCurve.h"
#include "morph/Morph.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this; Start hands it to the child as its environment.
extern char** environ;

namespace {

// Samples of a chord and of a noise with a gliding formant, rounded to 16 bits.
std::vector<std::int16_t> Chord(std::int32_t n, std::int32_t rate) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        double v = 0.0;
        // Three notes of five partials each, weighted 1/h, so v stays within 3 * (1 + 1/2 + 1/3 +
        // 1/4 + 1/5) = 6.85 either way. Times 4000 that is at most 27400, inside the 16-bit range,
        // so the cast below cannot overflow.
        for (double f : {110.0, 165.0, 220.0}) {
            for (int h = 1; h <= 5; ++h) {
                v += std::sin(2.0 * std::numbers::pi * f * h * i / rate) / h;
            }
        }
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(4000.0 * v));
    }
    return s;
}

std::vector<std::int16_t> Voice(std::int32_t n) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    // The fixed seed and the wrap of unsigned arithmetic make the noise the same in each run. A
    // larger n gives a different sound, not just a longer one, because the glide below is spread
    // over n.
    std::uint32_t seed = 12345;
    double y1 = 0.0, y2 = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2 to the power 24 lie from 0 to just below 1, so white runs
        // from -0.5 to just below 0.5.
        const double white = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        // The resonance climbs from 0.1 towards 0.3 of half the sample rate, about 1100 to 3300 Hz
        // at 22050 Hz.
        const double centre = 0.1 + 0.2 * static_cast<double>(i) / n;
        // A two-pole resonator with its poles at radius 0.95. The 0.9025 is 0.95 squared and has
        // to follow if the radius changes; a radius above 1 would let the output grow without
        // bound.
        const double y =
            white + 2.0 * 0.95 * std::cos(std::numbers::pi * centre) * y1 - 0.9025 * y2;
        // y1 moves to y2 before it is overwritten; the other order would lose the sample before
        // last.
        y2 = y1;
        y1 = y;
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(2000.0 * y));
    }
    return s;
}

void Write(const std::string& path, const std::vector<std::int16_t>& samples, std::int32_t rate,
           std::int16_t channels = 1) {
    // The count covers all channels: the stereo file below passes 60000 for its 30000 frames. A
    // failed assertion leaves only this helper, but still marks the test as failed.
    ASSERT_TRUE(
        WriteWave(path, samples.data(), static_cast<std::int32_t>(samples.size()), channels, rate));
}

// Read as binary, so that files compare byte for byte. A file that cannot be opened gives an empty
// string, and two missing files would compare equal; tests that compare two results therefore
// assert the exit codes first.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the morph of these two files gives, computed here with the libraries.
std::vector<std::int16_t> Expected(const std::string& bearerFile, const std::string& modFile,
                                   const Block& balance, const Block& compression,
                                   std::int32_t n1 = 512, std::int32_t n2 = 512,
                                   SpectrumPlacement placement = SpectrumPlacement::Bins) {
    std::int32_t rate = 0;
    const auto bearer = ReadSoundBlock(bearerFile, rate);
    const auto modulation = ReadSoundBlock(modFile, rate);
    MorphSettings settings;
    settings.bearerBlock = n1;
    settings.modulationBlock = n2;
    settings.placement = placement;
    settings.modulationDelta = modulation->Delta();
    const MorphOutcome out = Morph(*bearer, *modulation, balance, compression, settings);
    return *BlockToSamples(*out.result);
}

// A file that cannot be read gives an empty vector, which then fails against the samples from
// Expected.
std::vector<std::int16_t> ReadBack(const std::string& path, std::int32_t& rate) {
    std::int32_t count = 0, channel = -1;
    auto samples = ReadWave(path, count, rate, channel);
    return samples ? *samples : std::vector<std::int16_t>{};
}

// One point gives the same value throughout, the counterpart of a plain number on the command
// line.
Block Constant(double v) {
    return MixFunctionFrom({{0.0, v}});
}

// Two sounds in a scratch folder: a bearer at 22050 Hz and a modulation.
class CliMorphTest : public ::testing::Test {
protected:
    // The bearer lasts 30000 / 22050 = 1.361 s, the figure in the message of the first test. The
    // modulation's 25000 samples must stay fewer than 32768, because a failure test asks for a
    // block of that size and expects none to fit.
    void SetUp() override {
        Write(bearer, Chord(30000, 22050), 22050);
        Write(modulation, Voice(25000), 22050);
    }
    ScratchDir dir;
    const std::string bearer = dir / "bearer.wav";
    const std::string modulation = dir / "modulation.wav";
    const std::string out = dir / "out.wav";
};

TEST_F(CliMorphTest, WritesTheMorphAtTheBearersRate) {
    const CliResult r = RunCli({"morph", bearer, modulation, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote " + out + ": 16-bit mono, 22050 Hz, 30000 frames (1.361 s)\n");
    // No terminal: no progress line.
    EXPECT_EQ(r.err, "");
    std::int32_t rate = 0;
    // A value of 3 for both curves and 512 for both blocks are the defaults being checked.
    // ReadBack also sets rate for the next line.
    EXPECT_EQ(ReadBack(out, rate), Expected(bearer, modulation, Constant(3.0), Constant(3.0)));
    EXPECT_EQ(rate, 22050);

    // The same bytes on one thread and on seven, and quiet means quiet.
    const std::string one = dir / "one.wav", seven = dir / "seven.wav";
    ASSERT_EQ(RunCli({"morph", bearer, modulation, one, "--threads", "1"}).exitCode, 0);
    const CliResult quiet = RunCli({"morph", bearer, modulation, seven, "--threads=7", "--quiet"});
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
    // Whole files are compared, so the number of threads may not change even the rounding of one
    // sample. The run that wrote out gave no --threads at all.
    EXPECT_EQ(Slurp(one), Slurp(seven));
    EXPECT_EQ(Slurp(one), Slurp(out));
}

TEST_F(CliMorphTest, BlockSizesAndCurves) {
    struct Case {
        std::vector<std::string> options;
        Block balance, compression;
        std::int32_t n1, n2;
        SpectrumPlacement placement = SpectrumPlacement::Bins;
    } cases[] = {
        {{"--bearer-block", "64", "--modulation-block=4096"},
         Constant(3.0),
         Constant(3.0),
         64,
         4096},
        {{"--placement", "frequency", "--bearer-block", "256", "--modulation-block", "1024"},
         Constant(3.0),
         Constant(3.0),
         256,
         1024,
         SpectrumPlacement::Frequency},
        {{"--placement=frequency", "--bearer-block", "1024", "--modulation-block", "256",
          "--compression", "2"},
         Constant(3.0),
         Constant(2.0),
         1024,
         256,
         SpectrumPlacement::Frequency},
        {{"--balance", "5", "--compression", "1.5"}, Constant(5.0), Constant(1.5), 512, 512},
        {{"--balance", "0:1,0.5:5,1:2", "--compression=0.25:4,0.75:2"},
         MixFunctionFrom({{0.0, 1.0}, {0.5, 5.0}, {1.0, 2.0}}),
         MixFunctionFrom({{0.25, 4.0}, {0.75, 2.0}}),
         512,
         512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        std::vector<std::string> args = {"morph", bearer, modulation, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::int32_t rate = 0;
        EXPECT_EQ(ReadBack(out, rate),
                  Expected(bearer, modulation, c.balance, c.compression, c.n1, c.n2, c.placement));
    }
    // By bins is the default, byte for byte.
    const std::string bins = dir / "bins.wav", plain = dir / "plain.wav";
    for (const char* sizes : {"512", "1024"}) {
        ASSERT_EQ(RunCli({"morph", bearer, modulation, bins, "--placement", "bins",
                          "--bearer-block", "256", "--modulation-block", sizes})
                      .exitCode,
                  0);
        ASSERT_EQ(RunCli({"morph", bearer, modulation, plain, "--bearer-block", "256",
                          "--modulation-block", sizes})
                      .exitCode,
                  0);
        EXPECT_EQ(Slurp(bins), Slurp(plain));
    }
}

TEST_F(CliMorphTest, AModulationOfAnotherRateIsPlacedByFrequencyWhenAsked) {
    // The modulation at half the bearer's rate: by bins a note says that
    // its spectrum is laid on bin by bin and how to keep its frequencies;
    // by frequency the morph reads both rates, and says nothing.
    const std::string slow = dir / "slow.wav";
    Write(slow, Voice(25000), 11025);
    const CliResult bins = RunCli({"morph", bearer, slow, out});
    ASSERT_EQ(bins.exitCode, 0) << bins.err;
    EXPECT_NE(bins.err.find("note: the modulation's sample rate (11025 Hz) differs from the "
                            "bearer's (22050 Hz); its spectrum is laid onto the bearer's bin by "
                            "bin (--placement frequency keeps its frequencies)"),
              std::string::npos)
        << bins.err;
    const CliResult frequency = RunCli({"morph", bearer, slow, out, "--placement", "frequency"});
    ASSERT_EQ(frequency.exitCode, 0) << frequency.err;
    EXPECT_EQ(frequency.err, "");
    std::int32_t rate = 0;
    EXPECT_EQ(ReadBack(out, rate), Expected(bearer, slow, Constant(3.0), Constant(3.0), 512, 512,
                                            SpectrumPlacement::Frequency));
    EXPECT_NE(ReadBack(out, rate), Expected(bearer, slow, Constant(3.0), Constant(3.0)));
}

TEST_F(CliMorphTest, MixFilesCarryBothCurves) {
    const std::string mix = dir / "curves.mix";
    const CliResult made = RunCli({"mix", mix, "--balance", "0:1,1:5", "--compression", "2"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "Wrote " + mix + ": Balance and Compression, 1024 values each\n");
    // A block file of 2048 values: 32 bytes of header, then the doubles.
    EXPECT_EQ(std::filesystem::file_size(mix), 32u + 2048u * 8u);

    const std::string viaMix = dir / "via-mix.wav", direct = dir / "direct.wav";
    ASSERT_EQ(RunCli({"morph", bearer, modulation, viaMix, "--mix", mix}).exitCode, 0);
    ASSERT_EQ(
        RunCli({"morph", bearer, modulation, direct, "--balance", "0:1,1:5", "--compression", "2"})
            .exitCode,
        0);
    EXPECT_EQ(Slurp(viaMix), Slurp(direct));

    // Files that are no use as mix functions: refused, nothing written.
    Block shortBlock(100);
    shortBlock.Fill(3.0);
    ASSERT_TRUE(shortBlock.Save(dir / "short.mix"));
    Block withNan(2048);
    withNan.Fill(3.0);
    withNan.At(1500) = std::nan("");
    ASSERT_TRUE(withNan.Save(dir / "nan.mix"));
    // As --balance 0.5 is refused, so is a file that holds it.
    Block low(2048);
    low.Fill(3.0);
    low.At(1030) = 0.5;
    ASSERT_TRUE(low.Save(dir / "low.mix"));
    struct Case {
        std::string file;
        const char* err;
    } cases[] = {
        {dir / "missing.mix", "Can not load"},
        {bearer, "not a .mix file"},
        {dir / "short.mix", "holds 100 values, not the 2048 of two mix functions"},
        {dir / "nan.mix", "not a finite number"},
        {dir / "low.mix", "holds a Compression value outside 1 to 5 (0.5 at point 7 of 1024)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = dir / "never.wav";
        const CliResult r = RunCli({"morph", bearer, modulation, target, "--mix", c.file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(CliMorphTest, ChannelsOfStereoFiles) {
    // Left: the chord; right: the chord a fifth up.
    const std::vector<std::int16_t> left = Chord(30000, 22050), right = Chord(30000, 33075);
    std::vector<std::int16_t> both;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Interleaved as a two-channel file stores it: frame i has left at 2i and right at 2i + 1.
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    const std::string stereo = dir / "stereo.wav", rightOnly = dir / "right.wav";
    Write(stereo, both, 22050, 2);
    Write(rightOnly, right, 22050);
    const std::string a = dir / "a.wav", b = dir / "b.wav", c = dir / "c.wav";
    ASSERT_EQ(RunCli({"morph", stereo, modulation, a, "--bearer-channel", "right"}).exitCode, 0);
    ASSERT_EQ(RunCli({"morph", rightOnly, modulation, b}).exitCode, 0);
    EXPECT_EQ(Slurp(a), Slurp(b));
    ASSERT_EQ(RunCli({"morph", stereo, modulation, c}).exitCode, 0);
    // This gives the equality above its weight: if both channels morphed alike, the tool could
    // ignore --bearer-channel unnoticed.
    EXPECT_NE(Slurp(a), Slurp(c));
    // A channel for a mono file is noted and ignored.
    const CliResult mono = RunCli({"morph", bearer, modulation, out, "--modulation-channel=right"});
    EXPECT_EQ(mono.exitCode, 0);
    EXPECT_NE(mono.err.find("note: " + modulation +
                            " is not a two-channel file; "
                            "--modulation-channel is ignored"),
              std::string::npos)
        << mono.err;
}

TEST_F(CliMorphTest, UsageErrors) {
    // The options after the three files.
    struct Case {
        std::vector<std::string> options;
        const char* err;
    } cases[] = {
        {{"--bearer-block", "100"},
         "--bearer-block must be one of 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, "
         "16384, 32768, 65536, not '100'"},
        {{"--bearer-block", "8"}, "not '8'"},
        {{"--modulation-block", "131072"}, "--modulation-block must be one of 16,"},
        {{"--modulation-block=big"}, "not 'big'"},
        {{"--bearer-block"}, "--bearer-block must be one of"},
        {{"--balance", "7"}, "--balance: value 7 in '7' is outside 1 to 5"},
        {{"--compression", "0.5"}, "--compression: value 0.5 in '0.5' is outside 1 to 5"},
        {{"--balance", "loud"}, "'loud' is neither a number nor a list of t:v points"},
        {{"--balance", "nan"}, "'nan' is neither a number"},
        {{"--balance", "0:1,0.5"}, "'0.5' in '0:1,0.5' is not a t:v point"},
        {{"--balance", "0:1,,1:2"}, "'' in '0:1,,1:2' is not a t:v point"},
        {{"--balance", "0:1,1.5:2"}, "time 1.5 in '0:1,1.5:2' is outside 0 to 1"},
        {{"--compression", "0.5:3,0.2:4"}, "times in '0.5:3,0.2:4' must increase"},
        {{"--compression", "0:3,1:6"}, "value 6 in '0:3,1:6' is outside 1 to 5"},
        {{"--balance"}, "--balance needs a value"},
        {{"--mix", "x.mix", "--balance", "2"}, "--mix gives both curves"},
        {{"--bearer-channel", "middle"}, "--bearer-channel must be left or right, not 'middle'"},
        {{"--placement", "both"}, "--placement must be bins or frequency, not 'both'"},
        {{"--placement"}, "--placement must be bins or frequency"},
        {{"--threads", "0"}, "--threads must be a whole number from 1 to 1024, not '0'"},
        {{"--threads", "many"}, "not 'many'"},
        {{"--threads=5000"}, "not '5000'"},
        {{"--loud"}, "unknown option '--loud'"},
        {{"extra.wav"}, "expects a bearer, a modulation and an output sound file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        std::vector<std::string> args = {"morph", bearer, modulation, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(RunCli({"morph", bearer, modulation}).exitCode, 2);
    EXPECT_EQ(RunCli({"mix"}).exitCode, 2);
    EXPECT_NE(RunCli({"mix", dir / "m.mix", "--balance", "9"}).err.find("outside 1 to 5"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "m.mix"));
    EXPECT_EQ(RunCli({"morph", "--help"}).exitCode, 0);
}

TEST_F(CliMorphTest, FailuresWriteNothingAndKeepTheOldFile) {
    // A small valid file stands where the result would go, so that its bytes can be compared after
    // each failure.
    Write(out, {1, 2, 3, 4}, 8000);
    const std::string before = Slurp(out);
    Write(dir / "silent.wav", std::vector<std::int16_t>(20000, 0), 22050);
    // A constant -250 is not zero but never varies, and is expected to be refused like silence.
    Write(dir / "offset.wav", std::vector<std::int16_t>(20000, -250), 22050);
    // 300 samples, fewer than the default modulation block of 512.
    Write(dir / "tiny.wav", Voice(300), 22050);
    Write(dir / "short.wav", Chord(1000, 22050), 22050);
    Write(dir / "one.wav", {5}, 22050);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"morph", bearer, dir / "silent.wav", out},
         "kelvane-cli: Modulation signal seems empty?\n"},
        {{"morph", bearer, dir / "offset.wav", out}, "Modulation signal seems empty?"},
        // Shorter than the modulation block: nothing of it could be read.
        {{"morph", bearer, dir / "tiny.wav", out}, "Modulation signal seems empty?"},
        {{"morph", bearer, modulation, out, "--modulation-block", "32768"},
         "no block of 32768 of them varies; a smaller --modulation-block may help"},
        {{"morph", dir / "short.wav", modulation, out, "--bearer-block", "4096"},
         "the morphed sound is silent; nothing written: the bearer (1000 samples) is shorter "
         "than one bearer block (4096)"},
        {{"morph", dir / "silent.wav", modulation, out}, "the morphed sound is silent"},
        {{"morph", dir / "missing.wav", modulation, out}, "Can not load " + dir / "missing.wav"},
        {{"morph", bearer, dir / "one.wav", out}, "it holds fewer than 2 samples"},
        {{"morph", bearer, modulation, dir / "no/such/folder.wav"}, "Can not create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(out), before);
    }
    // Folders missing from the output path are not created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// Too little memory for the morph, at any point of it: one line that says
// so, exit status 1, the old file kept; enough: the morph. (Address space
// limits and AddressSanitizer's shadow memory do not mix.)
TEST_F(CliMorphTest, OutOfMemoryIsAMessage) {
#if defined(KELVANE_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit leaves";
#else
    // Replaces the fixture's bearer with a longer one, so that the morph needs more memory.
    Write(bearer, Chord(400000, 22050), 22050);
    int failed = 0, succeeded = 0;
    // Sixteen limits, 16 MB apart, so that memory can run out at different points of the run.
    for (int megabytes = 16; megabytes <= 256; megabytes += 16) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        // Written afresh on each pass, because a run that succeeded has replaced it.
        Write(out, {1, 2, 3}, 8000);
        const std::string before = Slurp(out);
        const std::string err = dir / "err", status = dir / "status";
        // ulimit -v counts units of 1024 bytes, hence the factor. The parentheses confine the
        // limit to a subshell, and exec puts the tool in its place, so $? is the tool's own
        // status. The echo runs outside the limit, and its success is what RunShell sees; the
        // tool's status has to be read from the file.
        ASSERT_TRUE(RunShell("(ulimit -v " + std::to_string(megabytes * 1024) + "; exec '" +
                             KELVANE_CLI + "' morph '" + bearer + "' '" + modulation + "' '" + out +
                             "' --quiet --threads 2) 2>'" + err + "'; echo $? >'" + status + "'"));
        const std::string said = Slurp(err);
        // Not a crash: the shell reports those with a status above 128.
        const int exitCode = std::stoi(Slurp(status));
        ASSERT_TRUE(exitCode == 0 || exitCode == 1) << exitCode << ": " << said;
        if (exitCode == 0) {
            ++succeeded;
            EXPECT_EQ(said, "");
            EXPECT_NE(Slurp(out), before);
            continue;
        }
        ++failed;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(said.find("memory") != std::string::npos) << said;
        EXPECT_EQ(Slurp(out), before);
    }
    // Both outcomes have to occur; otherwise all the limits lie on one side of what the morph
    // needs and the test shows little. If memory use changes much, the range of the loop has to
    // move with it.
    EXPECT_GT(failed, 0);
    EXPECT_GT(succeeded, 0);
#endif
}

// Starts kelvane-cli with SIGINT at its default, as a shell's foreground job.
pid_t Start(const std::vector<std::string>& args, const std::string& errFile) {
    // argv points into these strings, so they must stay alive and unchanged until posix_spawn has
    // returned.
    std::vector<std::string> all = CliCommand(args);
    const std::vector<char*> argv = PointersTo(all);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    // A child inherits ignored signals, and a test run that a shell started in the background may
    // have SIGINT ignored. The set takes effect only through the flag on the next line.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Carried out in the child before the program starts, so the test's own streams stay as they
    // are.
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so all[0] has to be a path. Errors come back as the return
    // value, not through errno.
    const int rc = posix_spawn(&pid, all[0].c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

TEST_F(CliMorphTest, CtrlCStopsAndWritesNothing) {
    // A long morph: every frame transforms 65536 modulation samples, on one
    // thread, for about a minute.
    Write(dir / "long.wav", Chord(44100 * 60, 44100), 44100);
    Write(dir / "longmod.wav", Voice(44100 * 30), 44100);
    Write(out, {1, 2, 3, 4}, 8000);
    const std::string before = Slurp(out);
    const pid_t pid = Start({"morph", dir / "long.wav", dir / "longmod.wav", out, "--bearer-block",
                             "16", "--modulation-block", "65536"},
                            dir / "err");
    // This has to end the test: kill with a pid of -1 would send the signal to every process the
    // user may signal.
    ASSERT_GT(pid, 0);
    // Time for the tool to start and get into the morph. With too short a wait the signal could
    // arrive before the tool is ready to handle it; with too long a wait the morph could be
    // finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A process ended by the default action of SIGINT counts as signalled, not as exited, so this
    // shows that the tool handled the signal and left by itself. The 130 is 128 plus 2, the number
    // of SIGINT, as shells report it.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(Slurp(dir / "err").find("kelvane-cli: interrupted; nothing written"),
              std::string::npos)
        << Slurp(dir / "err");
    EXPECT_EQ(Slurp(out), before);
    // No temporary file of the writer stays behind.
    std::size_t files = 0;
    // Counting the entries finds a leftover under whatever name it has.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 6u); // bearer, modulation, long, longmod, out, err
}

TEST_F(CliMorphTest, ProgressLineOnlyOnATerminal) {
    if (!HaveProgram("script")) {
        GTEST_SKIP() << "script (util-linux) is needed for a terminal";
    }
    // Half a second or more of morphing, so that the line is drawn.
    Write(dir / "long.wav", Chord(44100 * 5, 44100), 44100);
    Write(dir / "longmod.wav", Voice(44100 * 20), 44100);
    // One thread and a bearer block of 16 make the morph slow enough to show progress. The paths
    // are in single quotes because the whole command is placed in double quotes below.
    const std::string command = std::string("'") + KELVANE_CLI + "' morph '" + dir / "long.wav" +
                                "' '" + dir / "longmod.wav" + "' '" + out +
                                "' --threads 1 --bearer-block 16 --modulation-block 8192";
    const std::string typescript = dir / "typescript";
    // script runs the command on a pseudo-terminal and records what it shows; -e passes on the
    // command's exit status. Standard output and standard error both end up in the typescript, so
    // one search covers the progress line and the closing message.
    ASSERT_TRUE(RunShell("script -qec \"" + command + "\" '" + typescript + "' >/dev/null"));
    const std::string shown = Slurp(typescript);
    EXPECT_NE(shown.find(" frames "), std::string::npos) << shown;
    EXPECT_NE(shown.find("% "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" s left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Wrote "), std::string::npos) << shown;

    // Without -a, script starts the typescript anew, so no progress text of the first run is left
    // to be found.
    ASSERT_TRUE(
        RunShell("script -qec \"" + command + " --quiet\" '" + typescript + "' >/dev/null"));
    EXPECT_EQ(Slurp(typescript).find(" frames "), std::string::npos);
}

} // namespace
