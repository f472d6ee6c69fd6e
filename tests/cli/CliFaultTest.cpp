// kelvane-cli under attack and under a careless user: hostile .mix files,
// FIFOs, signals during a write, file-size and memory limits, odd names,
// standard input and output, closed and full outputs. Each row is a command
// with its exit status, its message and the files afterwards: the old file
// intact when the command fails, no temporary file left in any case.
#include "audio/WaveReader.h"
#include "audio/WaveSource.h"
#include "audio/WaveWriter.h"
#include "block/Block.h"
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kBearerSamples = 30000;
constexpr const char* kOld = "old contents";

// A varied sound: a rising saw with an LCG's noise.
std::vector<std::int16_t> Sound(std::int32_t n, std::uint32_t seed) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>((i * 37) % 8000 - 4000 + static_cast<int>(seed >> 22));
    }
    return s;
}

void WriteSound(const std::string& path, std::int32_t n, std::uint32_t seed) {
    const std::vector<std::int16_t> s = Sound(n, seed);
    ASSERT_TRUE(WriteWave(path, s.data(), n, 1, 22050));
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The frames of a WAV file's bytes, -1 when they are no WAV file.
std::int64_t FramesIn(const std::string& bytes) {
    MemoryWaveSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const Result<WaveSamples> read = ReadWaveSource(source, "bytes", 0);
    return read ? static_cast<std::int64_t>(read.value().samples.size()) : -1;
}

std::vector<std::string> TemporaryFiles(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().find(".kelvane-") != std::string::npos) {
            found.push_back(e.path().filename().string());
        }
    }
    return found;
}

std::string Fault(const std::string& point, int value) {
    return "KELVANE_FAULT=" + point + ":" + std::to_string(value);
}

const std::string kShim = std::string("LD_PRELOAD=") + KELVANE_FAULT_SHIM;

class CliFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSound(bearer, kBearerSamples, 1);
        WriteSound(modulation, 25000, 2);
        // 2048 finite values so large that the morph overflows.
        Block huge(2048);
        huge.Fill(1e300);
        ASSERT_TRUE(huge.Save(hugeMix));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }

    ScratchDir dir;
    const std::string bearer = dir / "bearer.wav";
    const std::string modulation = dir / "modulation.wav";
    const std::string out = dir / "out.wav";
    const std::string outMix = dir / "out.mix";
    const std::string hugeMix = dir / "huge.mix";
    const std::string fifo = dir / "pipe.mix";
};

struct Row {
    const char* what = "";
    std::vector<std::string> args{};
    CliRunOptions options{};
    int exit = 0;   // the exit status, or -1 when `signal` must end it
    int signal = 0; // the signal that ends it
    // A piece of stderr; empty: stderr must be empty.
    std::string err{};
    // A file that must still hold kOld, or whose new contents must be a WAV
    // file of the bearer's length; either may be empty.
    std::string kept{}, made{};
    bool stdoutIsTheSound = false;
};

void Check(const Row& row, const fs::path& dir) {
    SCOPED_TRACE(row.what);
    if (!row.kept.empty()) {
        std::ofstream(row.kept, std::ios::binary) << kOld;
    }
    const CliResult r = RunCliWith(row.args, row.options);
    EXPECT_EQ(r.exitCode, row.exit) << r.err;
    EXPECT_EQ(r.signal, row.signal) << r.err;
    if (row.err.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    }
    if (!row.kept.empty()) {
        EXPECT_EQ(Slurp(row.kept), kOld);
    }
    if (!row.made.empty()) {
        EXPECT_EQ(FramesIn(Slurp(row.made)), kBearerSamples);
    }
    if (row.stdoutIsTheSound) {
        EXPECT_EQ(FramesIn(r.out), kBearerSamples);
    }
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

TEST_F(CliFaultTest, HostileInputsAndBrokenWritesLoseNothing) {
    CliRunOptions none;
    CliRunOptions toFull;
    toFull.stdoutPath = "/dev/full";
    const std::vector<Row> rows = {
        {"huge finite mix values are refused as outside the range",
         {"morph", bearer, modulation, out, "--mix", hugeMix},
         none,
         1,
         0,
         hugeMix + " holds a Balance value outside 1 to 5 (1e+300 at point 1 of 1024)",
         out},
        {"--mix on a FIFO is refused, not waited on",
         {"morph", bearer, modulation, out, "--mix", fifo},
         none,
         1,
         0,
         "Can not load " + fifo + ": not a regular file",
         out},
        {"a file-size limit is the write's error, not SIGXFSZ",
         {"convert", bearer, out},
         {.limits = {{RLIMIT_FSIZE, 4096}}},
         1,
         0,
         "Can not create " + out + ": File too large",
         out},
        {"a full disk at the flush says so",
         {"convert", bearer, out},
         {.environment = {kShim, Fault("fsync-fail", ENOSPC)}},
         1,
         0,
         "Can not create " + out + ": No space left on device",
         out},
        {"a device that fills says so",
         {"morph", bearer, modulation, "/dev/full"},
         none,
         1,
         0,
         "Can not create /dev/full: No space left on device"},
        {"a full standard output says so",
         {"morph", bearer, modulation, "-", "--quiet"},
         toFull,
         1,
         0,
         "Can not write standard output: No space left on device"},
        {"info fails when its lines cannot be written",
         {"info", bearer},
         toFull,
         1,
         0,
         "No space left on device"},
        {"info on a closed pipe ends quietly by SIGPIPE",
         {"info", bearer},
         {.closedStdout = true},
         -1,
         SIGPIPE,
         ""},
    };
    for (const Row& row : rows) {
        Check(row, dir.path());
    }
}

// A signal at a known point of the run, through the fault shim: during the
// write every verb removes its temporary file and ends with 128 + signal.
TEST_F(CliFaultTest, SignalsEndEveryVerbAndLeaveTheOldFile) {
    const auto at = [&](const char* point, int signal) {
        CliRunOptions o;
        o.environment = {kShim, Fault(point, signal)};
        return o;
    };
    const std::vector<Row> rows = {
        {"Ctrl+C while convert writes",
         {"convert", bearer, out},
         at("fsync", SIGINT),
         130,
         0,
         "kelvane-cli: interrupted; nothing written",
         out},
        {"SIGTERM while mix writes",
         {"mix", outMix},
         at("fsync", SIGTERM),
         143,
         0,
         "kelvane-cli: interrupted; nothing written",
         outMix},
        {"SIGHUP while morph writes",
         {"morph", bearer, modulation, out, "--quiet"},
         at("fsync", SIGHUP),
         129,
         0,
         "kelvane-cli: interrupted; nothing written",
         out},
        {"SIGTERM while morph loads: the morph stops itself",
         {"morph", bearer, modulation, out, "--quiet"},
         at("read", SIGTERM),
         143,
         0,
         "kelvane-cli: interrupted; nothing written",
         out},
        {"SIGINT while convert loads",
         {"convert", bearer, out},
         at("read", SIGINT),
         130,
         0,
         "kelvane-cli: interrupted; nothing written",
         out},
    };
    for (const Row& row : rows) {
        Check(row, dir.path());
    }
}

TEST_F(CliFaultTest, NamesAndStandardStreams) {
    const std::string longName = dir / (std::string(251, 'n') + ".wav");
    CliRunOptions bearerIn;
    bearerIn.stdinPath = bearer;
    CliRunOptions modulationIn;
    modulationIn.stdinPath = modulation;
    CliRunOptions none;
    const std::vector<Row> rows = {
        {"a 255-byte output name, the most a folder takes, is written",
         {"morph", bearer, modulation, longName, "--quiet"},
         none,
         0,
         0,
         "",
         "",
         longName},
        {"convert with an empty input name",
         {"convert", "", out},
         none,
         2,
         0,
         "a file name is empty",
         out},
        {"morph with an empty bearer name",
         {"morph", "", modulation, out},
         none,
         2,
         0,
         "a file name is empty",
         out},
        {"an empty --mix name",
         {"morph", bearer, modulation, out, "--mix", ""},
         none,
         2,
         0,
         "--mix needs a file name, not an empty one",
         out},
        {"both inputs from standard input",
         {"morph", "-", "-", out},
         none,
         2,
         0,
         "only one input can be standard input",
         out},
        {"- writes the morph to standard output",
         {"morph", bearer, modulation, "-", "--quiet"},
         none,
         0,
         0,
         "",
         "",
         "",
         true},
        {"/dev/stdout on a pipe is written, not replaced",
         {"morph", bearer, modulation, "/dev/stdout", "--quiet"},
         none,
         0,
         0,
         "",
         "",
         "",
         true},
        {"- reads the bearer from standard input",
         {"morph", "-", modulation, out, "--quiet"},
         bearerIn,
         0,
         0,
         "",
         "",
         out},
        {"- reads the modulation from standard input",
         {"morph", bearer, "-", out, "--quiet"},
         modulationIn,
         0,
         0,
         "",
         "",
         out},
        {"convert from standard input to standard output, summary on stderr",
         {"convert", "-", "-"},
         bearerIn,
         0,
         0,
         "Wrote standard output: 16-bit mono, 22050 Hz, 30000 frames",
         "",
         "",
         true},
    };
    for (const Row& row : rows) {
        Check(row, dir.path());
    }
}

// Out of memory: one line and exit 1, never an abort; too few threads: the
// morph runs on those that start.
// AddressSanitizer reserves far more address space than these limits.
TEST_F(CliFaultTest, MemoryAndThreadLimitsFailCleanly) {
#ifdef KELVANE_TEST_ASAN
    GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
    // 8 million bearer samples (the result's doubles alone are 64 MB) in
    // 48 MB of address space: the load or the morph runs out, and either
    // says so.
    const std::string longBearer = dir / "long.wav";
    WriteSound(longBearer, 8'000'000, 3);
    CliRunOptions small;
    small.limits = {{RLIMIT_AS, rlim_t{48} << 20}};
    const CliResult r =
        RunCliWith({"morph", longBearer, modulation, out, "--threads", "1", "--quiet"}, small);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(r.err.find("not enough memory to morph") != std::string::npos ||
                r.err.find("Cannot allocate memory") != std::string::npos)
        << r.err;
    EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(out));

    // Every thread's stack is as large as the stack limit: with 512 MB
    // stacks in 800 MB of address space the second worker cannot start. The
    // morph goes on with the threads it has, and its result is the one of a
    // single thread.
    if (::sysconf(_SC_NPROCESSORS_ONLN) < 2) {
        return;
    }
    const std::string single = dir / "single.wav";
    ASSERT_EQ(RunCli({"morph", bearer, modulation, single, "--threads", "1", "--quiet"}).exitCode,
              0);
    CliRunOptions bigStacks;
    bigStacks.limits = {{RLIMIT_STACK, rlim_t{512} << 20}, {RLIMIT_AS, rlim_t{800} << 20}};
    const CliResult few =
        RunCliWith({"morph", bearer, modulation, out, "--threads", "64", "--quiet"}, bigStacks);
    EXPECT_EQ(few.exitCode, 0) << few.err;
    EXPECT_EQ(few.err, "");
    EXPECT_EQ(Slurp(out), Slurp(single));
}

// A temporary file of a process killed during its write (kill -9) goes at
// the next write of the same target; one of a live process stays, and so
// does one of another target.
TEST_F(CliFaultTest, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
    std::ofstream(out, std::ios::binary) << kOld;
    CliRunOptions killed;
    killed.environment = {kShim, Fault("fsync", SIGKILL)};
    const CliResult first = RunCliWith({"convert", bearer, out}, killed);
    ASSERT_EQ(first.signal, SIGKILL) << first.err;
    EXPECT_EQ(Slurp(out), kOld);
    ASSERT_EQ(TemporaryFiles(dir.path()).size(), 1u);
    const std::string dead = TemporaryFiles(dir.path())[0];

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string live = ".out.wav.kelvane-" + std::to_string(::getpid()) + "-7";
    const std::string other = ".other.wav.kelvane-" + std::to_string(child) + "-0";
    for (const std::string& name : {live, other}) {
        std::ofstream(dir / name) << "partial";
    }
    const CliResult r = RunCli({"convert", bearer, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_TRUE(fs::exists(dir / live));
    EXPECT_TRUE(fs::exists(dir / other));
    EXPECT_EQ(FramesIn(Slurp(out)), kBearerSamples);
}

} // namespace
