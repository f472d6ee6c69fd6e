// The one rule for every file the program writes, seen through the block
// files (.mix files are block files): links followed, permissions kept,
// devices and FIFOs written directly, folders and read-only files refused,
// and a failure that leaves the old file, no temporary file and the
// system's reason.
#include "system/SafeFile.h"
#include "block/Block.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/kelvane-safefile-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
        block.SetSize(100);
        block.Fill(2.5);
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }

    fs::path dir;
    Block block;
};

// Saving through a link replaces the file it names; the link stays a link.
TEST_F(SafeFileTest, SymbolicLinkIsFollowed) {
    Put(Path("real.mix"), "old");
    ASSERT_EQ(::chmod(Path("real.mix").c_str(), 0640), 0);
    fs::create_symlink("real.mix", dir / "link.mix");
    ASSERT_TRUE(block.SaveFile(Path("link.mix")));
    EXPECT_TRUE(fs::is_symlink(dir / "link.mix"));
    EXPECT_EQ(fs::read_symlink(dir / "link.mix"), "real.mix");
    Block back;
    ASSERT_TRUE(back.LoadFile(Path("real.mix"), 0, -1));
    EXPECT_EQ(back.GetSize(), 100);
    // A replaced file keeps its permissions.
    EXPECT_EQ(fs::status(dir / "real.mix").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(EntryCount(), 2u);
}

// A FIFO is written into, never replaced by a regular file.
TEST_F(SafeFileTest, FifoIsWrittenDirectly) {
    const std::string fifo = Path("pipe.mix");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Slurp(fifo); });
    const Result<void> saved = block.SaveFile(fifo);
    reader.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(received.size(), 32u + 100u * 8u);
    EXPECT_EQ(received.substr(0, 4), "BLOW");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

struct RefusalCase {
    const char* name;
    const char* target; // inside the test folder; "/dev/full" as it is
    int osError;
    const char* detail;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class SafeFileRefusals : public SafeFileTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal says which file and why, and leaves nothing behind.
TEST_P(SafeFileRefusals, SayWhyAndLeaveNothing) {
    const RefusalCase& c = GetParam();
    fs::create_directory(dir / "folder");
    fs::create_symlink("nowhere/none.mix", dir / "dangling.mix");
    const std::string target = c.target[0] == '/' ? c.target : Path(c.target);
    if (target == "/dev/full" && !fs::exists(target)) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::size_t before = EntryCount();
    const Result<void> saved = block.SaveFile(target);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Can not create " + target);
    EXPECT_EQ(saved.error().fileName, target);
    EXPECT_EQ(saved.error().osError, c.osError);
    EXPECT_EQ(saved.error().detail, c.detail);
    EXPECT_EQ(EntryCount(), before);
    EXPECT_FALSE(block.Save(target));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileRefusals,
    ::testing::Values(
        RefusalCase{"Folder", "folder", EISDIR, "Is a directory"},
        RefusalCase{"MissingFolder", "no/such/x.mix", ENOENT, "No such file or directory"},
        RefusalCase{"DanglingLink", "dangling.mix", ENOENT, "No such file or directory"},
        RefusalCase{"FullDevice", "/dev/full", ENOSPC, "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafeFileTest, ReadOnlyFileIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write read-only files";
    }
    Put(Path("keep.mix"), "old");
    ASSERT_EQ(::chmod(Path("keep.mix").c_str(), 0444), 0);
    const Result<void> saved = block.SaveFile(Path("keep.mix"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().osError, EACCES);
    EXPECT_EQ(Slurp(Path("keep.mix")), "old");
}

// A write that fails half-way (the file size limit stands in for a full
// disk), in a child process: the old file stays, the temporary file goes,
// and the reason is the system's.
TEST_F(SafeFileTest, FailureHalfWayKeepsTheOldFile) {
    Put(Path("keep.mix"), "old contents");
    block.SetSize(100000);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::_Exit(2);
        }
        const Result<void> saved = block.SaveFile(Path("keep.mix"));
        std::_Exit(!saved && saved.error().osError == EFBIG &&
                           saved.error().detail == "File too large"
                       ? 0
                       : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Slurp(Path("keep.mix")), "old contents");
    EXPECT_EQ(EntryCount(), 1u);
}

// Contents that fail for a reason of their own: no file, EIO.
TEST_F(SafeFileTest, ContentsThatFailLeaveNoFile) {
    const Result<void> saved =
        SafeReplace(Path("new.mix"), [](FileSink& sink) { return sink.Write("x", 1) && false; });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().osError, EIO);
    EXPECT_EQ(EntryCount(), 0u);
}

} // namespace
