// The WAV writer: the header it writes, round trips through the reader, and
// failures that must leave an existing file as it was.
#include "audio/WaveWriter.h"

#include "audio/WaveReader.h"
#include "tests/audio/ScriptedQuestion.h"
#include "tests/audio/WavBytes.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wavbytes;
namespace fs = std::filesystem;

namespace {

class WaveWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kelvane-writer-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Deleting entries needs write permission on the folder itself, which ReadOnlyFileOrFolder
        // takes away. Adding the owner bits first lets remove_all succeed after that test too.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Every entry of the folder, to see that no temporary file is left.
    std::vector<std::string> Entries() const { return FolderEntries(dir); }

    // The writer and reader as the window calls them: a failure's message
    // goes to user.messages, its reason to lastError.
    bool Write(const std::string& path, const std::int16_t* samples, std::int32_t count,
               std::int16_t channels, std::int32_t rate) {
        const Result<void> written = WriteWaveFile(path, samples, count, channels, rate);
        user.Record(written);
        lastError = written ? FileError{} : written.error();
        return written.ok();
    }
    std::optional<std::vector<std::int16_t>> Read(const std::string& path, std::int32_t& count,
                                                  std::int32_t& rate, std::int32_t& channel) {
        Result<WaveSamples> read = ReadWaveFile(path, channel, user.Asking());
        user.Record(read);
        if (!read) {
            return std::nullopt;
        }
        count = static_cast<std::int32_t>(read.value().samples.size());
        rate = read.value().sampleRate;
        return std::move(read.value().samples);
    }

    fs::path dir;
    ScriptedQuestion user;
    FileError lastError;
};

// The same n and seed repeat the same samples. Both bounds are inclusive and span the whole 16-bit
// range, so the cast loses nothing and the extreme values can occur.
std::vector<std::int16_t> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<std::int16_t> v(n);
    for (auto& x : v) {
        x = static_cast<std::int16_t>(d(rng));
    }
    return v;
}

TEST_F(WaveWriterTest, CanonicalHeader) {
    const auto samples = std::vector<std::int16_t>{1, -1, 0x1234};
    ASSERT_TRUE(Write(Path("a.wav"), samples.data(), 3, 1, 44100));
    // Three mono samples take 6 data bytes. The RIFF size leaves out the first 8 bytes of the
    // file: 44 + 6 - 8 = 42. Bytes per second are 44100 * 2 = 88200.
    const Bytes expected = Text("RIFF") + Le32(42) + Text("WAVEfmt ") + Le32(16) + Le16(1) +
                           Le16(1) + Le32(44100) + Le32(88200) + Le16(2) + Le16(16) + Text("data") +
                           Le32(6) + Samples16({1, -1, 0x1234});
    EXPECT_EQ(ReadFile(Path("a.wav")), expected);
    // Interleaved stereo: block align 4, bytes per second 4 * rate.
    const auto header = MakeWaveHeader(4, 2, 48000);
    // Bytes 22 to 35 run from the channel count to the bits per sample: 2 + 4 + 4 + 2 + 2 = 14
    // bytes.
    EXPECT_EQ(Bytes(header.begin() + 22, header.begin() + 36),
              Le16(2) + Le32(48000) + Le32(192000) + Le16(4) + Le16(16));
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(WaveWriterTest, NoSamplesGiveTheBareHeader) {
    // A null pointer is accepted here because the count is 0; with a count of 1 RefusedArguments
    // expects it to be refused.
    ASSERT_TRUE(Write(Path("empty.wav"), nullptr, 0, 1, 8000));
    const Bytes file = ReadFile(Path("empty.wav"));
    ASSERT_EQ(file.size(), 44u);
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), Le32(36));
    EXPECT_EQ(Bytes(file.begin() + 40, file.end()), Le32(0));
    // The reader has nothing to load in it.
    std::int32_t count = 0, rate = 0, channel = -1;
    EXPECT_FALSE(Read(Path("empty.wav"), count, rate, channel));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Can not load " + Path("empty.wav"));
}

TEST_F(WaveWriterTest, RoundTripAtEveryRate) {
    struct Case {
        std::int32_t rate;
        // The larger counts sit at 32678, one above it, and one above its double (2 * 32678 + 1 =
        // 65357), so an error at such a boundary would lose or repeat samples.
        std::size_t count;
    } cases[] = {{8000, 1},      {11025, 2},     {22050, 32678}, {44100, 32679},
                 {48000, 40000}, {96000, 40000}, {88200, 65357}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto samples = Noise(c.count, static_cast<unsigned>(c.rate));
        // The name is the same in each round, so the first write creates the file and the later
        // ones replace it, with both longer and shorter contents than before.
        const std::string path = Path("r.wav");
        ASSERT_TRUE(Write(path, samples.data(), static_cast<std::int32_t>(c.count), 1, c.rate));
        EXPECT_EQ(fs::file_size(path), 44 + 2 * c.count);
        std::int32_t count = 0, rate = 0, channel = -1;
        const auto back = Read(path, count, rate, channel);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, samples);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.count));
        EXPECT_EQ(rate, c.rate);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"r.wav"});
}

TEST_F(WaveWriterTest, ReplacingKeepsPermissionsAndLinks) {
    const std::string real = Path("real.wav");
    WriteFile(real, Text("old"));
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The link's target is relative and so is resolved against the link's own folder, whatever the
    // working directory is.
    fs::create_symlink("real.wav", dir / "link.wav");
    const auto samples = Noise(10, 1);
    ASSERT_TRUE(Write(Path("link.wav"), samples.data(), 10, 1, 8000));
    // Renaming a finished file over the link's own name would turn link.wav into a regular file
    // and leave "old" in real.wav. The new contents must land in the target: 44 + 2 * 10 = 64
    // bytes.
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(fs::file_size(real), 64u);
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.wav", "real.wav"}));
}

// Refusals and failures: false, one message, the old file untouched, no
// temporary file left behind.
TEST_F(WaveWriterTest, RefusedArguments) {
    // Every row spoils one argument. In the last one the data would take 2 * 0x7FFFFFFF =
    // 4294967294 bytes, which still fits 32 bits, but the RIFF size adds 36 and does not. Since
    // the pointer leads to a single sample, that refusal has to come before the samples are read.
    const std::int16_t one = 1;
    struct Case {
        const char* what;
        const std::int16_t* samples;
        std::int32_t count;
        std::int16_t channels;
        std::int32_t rate;
    } cases[] = {{"negative count", &one, -1, 1, 8000},
                 {"no channels", &one, 1, 0, 8000},
                 {"rate 0", &one, 1, 1, 0},
                 {"samples missing", nullptr, 1, 1, 8000},
                 {"beyond the 32-bit sizes", &one, 0x7FFFFFFF, 1, 8000}};
    const std::string path = Path("keep.wav");
    WriteFile(path, Text("old contents"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // user lives for the whole test, so without this the count of one message would hold for
        // the first row alone.
        user.messages.clear();
        EXPECT_FALSE(Write(path, c.samples, c.count, c.channels, c.rate));
        ASSERT_EQ(user.messages.size(), 1u);
        EXPECT_EQ(user.messages[0].text, "Can not create " + path);
        EXPECT_EQ(user.messages[0].title, "Error");
        EXPECT_EQ(ReadFile(path), Text("old contents"));
    }
}

TEST_F(WaveWriterTest, FolderThatDoesNotExist) {
    const std::string path = Path("no/such/folder/out.wav");
    const auto samples = Noise(4, 2);
    EXPECT_FALSE(Write(path, samples.data(), 4, 1, 8000));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Can not create " + path);
    // An empty folder also shows that the writer did not create the missing parents.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(WaveWriterTest, TargetIsAFolder) {
    fs::create_directory(dir / "sub");
    const auto samples = Noise(4, 3);
    EXPECT_FALSE(Write(Path("sub"), samples.data(), 4, 1, 8000));
    EXPECT_EQ(user.messages.size(), 1u);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST_F(WaveWriterTest, ReadOnlyFileOrFolder) {
    // Permission bits don't stop root, so the writes below would succeed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write read-only files and folders";
    }
    const std::string path = Path("keep.wav");
    WriteFile(path, Text("old contents"));
    const auto samples = Noise(4, 4);
    // Renaming over a file needs write permission on the folder, not on the file. This case
    // therefore shows that the file's own read-only state is respected.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(Write(path, samples.data(), 4, 1, 8000));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // Now the file is writable but its folder is not, so no new entry can be made beside it.
    // Reading keep.wav below still works, as the folder keeps its read and search bits.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(Write(path, samples.data(), 4, 1, 8000));
    EXPECT_FALSE(Write(Path("new.wav"), samples.data(), 4, 1, 8000));
    EXPECT_EQ(user.messages.size(), 3u);
    EXPECT_EQ(ReadFile(path), Text("old contents"));
}

TEST_F(WaveWriterTest, FullDevice) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const auto samples = Noise(100, 5);
    EXPECT_FALSE(Write("/dev/full", samples.data(), 100, 1, 8000));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Can not create /dev/full");
    EXPECT_EQ(lastError.detail, "No space left on device");
    EXPECT_EQ(lastError.osError, ENOSPC);
    // The device node must not have been replaced by a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A write that fails half-way (the file size limit stands in for a full
// disk): the old file stays, the partial temporary file is removed.
TEST_F(WaveWriterTest, FailureHalfWayKeepsTheOldFile) {
    const std::string path = Path("keep.wav");
    const Bytes old = Text("old contents");
    WriteFile(path, old);
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The whole file would take 44 + 2 * 40000 = 80044 bytes. Lowering the soft limit alone lets
    // the process raise it again without privileges.
    small.rlim_cur = 70000; // inside the second piece of 40000 samples
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error instead, so this must come before the limit is lowered.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto samples = Noise(40000, 6);
    // The result is checked after the limit and the signal handler are back, so a failed check
    // can't leave them changed for later tests.
    const bool ok = Write(path, samples.data(), 40000, 1, 44100);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Can not create " + path);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.wav"});
}

TEST_F(WaveWriterTest, ADeviceIsWrittenDirectly) {
    const auto samples = Noise(100, 7);
    EXPECT_TRUE(Write("/dev/null", samples.data(), 100, 1, 8000));
    // Writing a temporary file and renaming it over the target would leave a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(user.messages.empty());
}

} // namespace
