// Block files: the byte layout Save writes, what Load makes of well-formed,
// short, foreign and hostile files, and Save replacing a file only whole.
#include "block/Block.h"
#include "tests/block/BlockTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <bit>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// Little-endian encoders of the test's own, to build foreign files.
void AppendInt32(Bytes& b, std::int32_t v) {
    // Shifting the unsigned value gives the two's complement bytes of negative numbers too: -5
    // becomes FB FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
}

void AppendDouble(Bytes& b, double v) {
    // The bit pattern goes out lowest byte first whatever the byte order of the host, so 1.0 ends
    // in F0 3F.
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
        b.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
}

// Builds the 32 fixed bytes: magic 4, count 4, header length 4, start 8, delta 8, then domain, tag
// and two zero bytes. The header length is only stored: a caller that passes more than 32 must add
// the extra bytes itself.
Bytes Header(std::int32_t count, std::int32_t headerLength, double start = 0.0, double delta = 1.0,
             unsigned char domain = 0, unsigned char tag = 0) {
    Bytes b = {'B', 'L', 'O', 'W'};
    AppendInt32(b, count);
    AppendInt32(b, headerLength);
    AppendDouble(b, start);
    AppendDouble(b, delta);
    b.insert(b.end(), {domain, tag, 0, 0});
    return b;
}

Bytes WithElements(Bytes b, std::initializer_list<double> values) {
    for (double v : values) {
        AppendDouble(b, v);
    }
    return b;
}

// Saves with writes past limit bytes failing, as on a full disk.
bool SaveWithFileSizeLimit(const Block& b, const std::string& path, rlim_t limit) {
    // The default action of this signal kills the process. With it ignored, the write past the
    // limit returns an error that Save can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    lim.rlim_cur = limit;
    // An ordinary process can't raise a lowered hard limit again, so this function belongs in a
    // child process only.
    lim.rlim_max = limit;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) {
        // Code 2 keeps a failed setup apart from the caller's codes for the outcome of Save, 0 and
        // 1.
        std::_Exit(2);
    }
    return b.Save(path);
}

class BlockFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be a writable array, because mkdtemp puts the generated name in place of the X
        // characters. Each test gets a folder of its own, so listings show only what that test
        // left.
        char dirTemplate[] = "/tmp/kelvane-blockfile-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Replaces an existing file of that name. The stream closes on return, so the bytes are in the
    // file before a Load that takes the returned path as its argument opens it.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = PathOf(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A file that can't be opened reads as an empty vector, not as an error.
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Shows whether Save left a temporary file behind. The order of a folder listing is
    // unspecified, so the tests compare it only where one entry is expected.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    // A block that Load must leave alone.
    static Block Sentinel() {
        // Size, domain, delta and tag all differ from the defaults, so a Load that reset the block
        // before it found the file bad would be caught by ExpectSentinel.
        Block b = MakeBlock({7, 8}, dmComp);
        b.Delta() = 0.125;
        b.Tag() = 3;
        return b;
    }
    static void ExpectSentinel(const Block& b) {
        EXPECT_THAT(Elements(b), ElementsAre(7, 8));
        EXPECT_EQ(b.Domain(), dmComp);
        EXPECT_EQ(b.Delta(), 0.125);
        EXPECT_EQ(b.Tag(), 3);
    }

    static Block Example() {
        // Start, delta and elements are exact in binary, so the expected bytes and the equality
        // checks need no tolerance.
        Block b = MakeBlock({1, 2, 3}, dmComp);
        b.Start() = 0.5;
        b.Delta() = 0.25;
        return b;
    }

    fs::path m_dir;
};

TEST_F(BlockFile, SaveWritesTheLittleEndianLayout) {
    const std::string path = PathOf("example.blk");
    ASSERT_TRUE(Example().Save(path));
    const Bytes expected = {
        'B',  'L',  'O',  'W',  0x03, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, // magic, 3, 32
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,                         // 0.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F,                         // 0.25
        0x01, 0x00, 0x00, 0x00,                                                 // dmComp, tag, pad
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,                         // 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,                         // 2.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40,                         // 3.0
    };
    // Compares the whole file, so padding bytes and total length, 32 + 3 * 8 = 56, are fixed as
    // well.
    EXPECT_THAT(Read(path), ElementsAreArray(expected));
    EXPECT_THAT(Entries(), ElementsAre("example.blk"));
}

TEST_F(BlockFile, LoadRestoresElementsAndDescription) {
    const std::string path = PathOf("example.blk");
    Block src = Example();
    // Above 127, so a tag byte read as a signed char would come back as -56.
    src.Tag() = 200;
    ASSERT_TRUE(src.Save(path));

    Block b = Sentinel();
    // Switched off to show that a successful Load turns range checking on again, as it resets the
    // rest of the block.
    b.SetDoCheckRange(false);
    ASSERT_TRUE(b.Load(path, 0, -1));
    EXPECT_THAT(Elements(b), ElementsAre(1, 2, 3));
    EXPECT_EQ(b.Start(), 0.5);
    EXPECT_EQ(b.Delta(), 0.25);
    EXPECT_EQ(b.Domain(), dmComp);
    EXPECT_EQ(b.Tag(), 200);
    EXPECT_TRUE(b.DoCheckRange());
    EXPECT_STREQ(b.Unit(), "");
    EXPECT_STREQ(b.Label(), "");
}

TEST_F(BlockFile, LoadReadsAStretch) {
    const std::string path = PathOf("example.blk");
    ASSERT_TRUE(Example().Save(path));
    struct Case {
        std::int32_t first, count;
        std::vector<double> out;
    };
    // A count of -1 reads to the end of the file. An explicit count is always met in full: from
    // element 1, five elements give 2 and 3 and then three zeros. Even a start of 10, wholly past
    // the file, succeeds with zeros.
    const Case cases[] = {
        {1, -1, {2, 3}}, {2, -1, {3}},    {1, 5, {2, 3, 0, 0, 0}}, // past the file: zeros
        {0, 2, {1, 2}},  {10, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        Block b = Sentinel();
        ASSERT_TRUE(b.Load(path, c.first, c.count)) << c.first << "," << c.count;
        EXPECT_THAT(Elements(b), ElementsAreArray(c.out)) << c.first << "," << c.count;
        EXPECT_EQ(b.Domain(), dmComp);
    }
}

TEST_F(BlockFile, LoadRefusesNothingToReadAndLeavesTheBlock) {
    const std::string path = PathOf("example.blk");
    ASSERT_TRUE(Example().Save(path));
    const std::string emptyPath = PathOf("empty.blk");
    ASSERT_TRUE(Block().Save(emptyPath));
    // An empty block is saved as a bare header with the default start and delta. The file is
    // valid, yet Load refuses it below because it has no elements.
    EXPECT_EQ(Read(emptyPath), Header(0, 32));

    // Starts of 3 and 4 leave nothing up to the end of a three-element file, a count of 0 asks for
    // nothing, and a negative start is refused with either kind of count.
    const std::pair<std::int32_t, std::int32_t> requests[] = {
        {3, -1}, {4, -1}, {0, 0}, {-1, -1}, {-1, 2}};
    for (auto [first, count] : requests) {
        Block b = Sentinel();
        EXPECT_FALSE(b.Load(path, first, count)) << first << "," << count;
        ExpectSentinel(b);
    }
    Block b = Sentinel();
    EXPECT_FALSE(b.Load(emptyPath, 0, -1));
    ExpectSentinel(b);
}

TEST_F(BlockFile, LoadRejectsForeignAndShortFiles) {
    const Bytes good = WithElements(Header(1, 32), {4.0});
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 4; ++i) {
        Bytes b = good;
        // Flips only the case of one letter, so the magic has to be compared byte for byte in all
        // four places.
        b[i] ^= 0x20; // "bLOW", "BlOW", ...
        files.emplace_back("magic byte " + std::to_string(i), b);
    }
    // One byte less than the fixed header.
    files.emplace_back("31 bytes", Bytes(good.begin(), good.begin() + 31));
    files.emplace_back("empty file", Bytes{});
    files.emplace_back("WAV file", Bytes{'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'});
    for (const auto& [name, bytes] : files) {
        Block b = Sentinel();
        EXPECT_FALSE(b.Load(Write("foreign.blk", bytes), 0, -1)) << name;
        ExpectSentinel(b);
    }
    Block b = Sentinel();
    EXPECT_FALSE(b.Load(PathOf("missing.blk"), 0, -1));
    EXPECT_FALSE(b.Load(m_dir.string(), 0, -1)); // a folder
    ExpectSentinel(b);
    // The unaltered bytes do load, which shows that the refusals above come from the changes made
    // to them.
    EXPECT_TRUE(b.Load(Write("good.blk", good), 0, -1));
}

// A FIFO with no writer would block a plain open forever; it and a device
// are refused at once and say so.
TEST_F(BlockFile, LoadRefusesFifosAndDevicesWithoutWaiting) {
    const std::string fifo = PathOf("pipe.mix");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        Block b = Sentinel();
        // LoadFile is called here because its result carries the reason. If the open waited for a
        // writer, the test would hang here instead of failing.
        const Result<void> loaded = b.LoadFile(path, 0, -1);
        ASSERT_FALSE(loaded) << path;
        EXPECT_EQ(loaded.error().CliLine(),
                  "Can not load " + path + ": not a regular file (a pipe or a device)");
        ExpectSentinel(b);
    }
}

TEST_F(BlockFile, LoadRefusesAbsurdHeaderLengths) {
    // 31 is one byte less than the fixed header and 49 one byte more than the file. The extreme
    // values would overflow an offset computed in 32 bits.
    const std::int32_t lengths[] = {-1, -32, INT32_MIN, 0, 31, 49, INT32_MAX};
    for (std::int32_t length : lengths) {
        // 40 bytes of header and one element: 48 bytes.
        Bytes bytes = Header(1, length);
        bytes.resize(40, 0);
        AppendDouble(bytes, 9.0);
        const std::string path = Write("odd.blk", bytes);
        // The explicit count matters: past the end of a file it normally yields zeros, but a bad
        // header length must be refused all the same.
        for (std::int32_t count : {-1, 1}) {
            Block b = Sentinel();
            EXPECT_FALSE(b.Load(path, 0, count)) << length << " " << count;
            ExpectSentinel(b);
        }
    }
}

TEST_F(BlockFile, LoadHonoursALongerHeader) {
    // Elements start at the stored header length, 40. The eight 0xEE bytes before them would show
    // up as the first element if Load assumed 32.
    Bytes bytes = Header(2, 40, 1.5, 2.0, 2, 9);
    bytes.resize(40, 0xEE);
    const std::string path = Write("long.blk", WithElements(bytes, {5.0, 6.0}));
    Block b;
    ASSERT_TRUE(b.Load(path, 0, -1));
    EXPECT_THAT(Elements(b), ElementsAre(5, 6));
    EXPECT_EQ(b.Start(), 1.5);
    EXPECT_EQ(b.Delta(), 2.0);
    EXPECT_EQ(b.Domain(), dmPower);
    EXPECT_EQ(b.Tag(), 9);
}

TEST_F(BlockFile, HeaderCountBeyondTheFileReadsWhatTheFileHolds) {
    struct Case {
        std::int32_t storedCount;
        std::int32_t first;
        std::vector<double> out;
    };
    // With a count of -1, Load takes the smaller of the stored count and the whole elements held,
    // less the start: a stored 1'000'000'000 with three held and a start of 1 gives 3 - 1 = 2.
    const Case cases[] = {
        {INT32_MAX, 0, {1, 2, 3}},
        {1'000'000'000, 1, {2, 3}},
        {4, 0, {1, 2, 3}}, // one element short: not padded
        {2, 0, {1, 2}},    // fewer stored than held: the stored count wins
    };
    // The zero count is a placeholder that each case overwrites in its own copy.
    const Bytes bytes = WithElements(Header(0, 32), {1, 2, 3});
    for (const Case& c : cases) {
        Bytes b = bytes;
        Bytes count;
        AppendInt32(count, c.storedCount);
        // The count follows the four magic bytes.
        std::copy(count.begin(), count.end(), b.begin() + 4);
        Block block;
        ASSERT_TRUE(block.Load(Write("big.blk", b), c.first, -1)) << c.storedCount;
        EXPECT_THAT(Elements(block), ElementsAreArray(c.out)) << c.storedCount;
    }

    // A negative stored count leaves nothing to read.
    Bytes negative = WithElements(Header(-5, 32), {1});
    Block block = Sentinel();
    EXPECT_FALSE(block.Load(Write("neg.blk", negative), 0, -1));
    ExpectSentinel(block);
}

TEST_F(BlockFile, ExplicitCountPastATruncatedFileGivesZeros) {
    // Two and a half elements, read with a count past them.
    Bytes bytes = WithElements(Header(3, 32), {1.0, 2.0});
    Bytes third;
    AppendDouble(third, 3.0);
    // Adds half of the third element, so the file has 32 + 16 + 4 = 52 bytes and holds two whole
    // elements.
    bytes.insert(bytes.end(), third.begin(), third.begin() + 4);
    Block b;
    ASSERT_TRUE(b.Load(Write("cut.blk", bytes), 0, 4));
    // The four bytes of the cut element are dropped, not completed into a number.
    EXPECT_THAT(Elements(b), ElementsAre(1.0, 2.0, 0.0, 0.0));
    // The stored count from the header is cut to the whole elements held.
    ASSERT_TRUE(b.Load(PathOf("cut.blk"), 0, -1));
    EXPECT_THAT(Elements(b), ElementsAre(1.0, 2.0));

    // A large explicit count costs memory only for what is read.
    ASSERT_TRUE(b.Load(PathOf("cut.blk"), 1, 3'000'000));
    EXPECT_EQ(b.GetSize(), 3'000'000);
    // The start of 1 skips 1.0, so a single element comes from the file and zeros follow up to the
    // full count.
    EXPECT_EQ(b.At(0), 2.0);
    EXPECT_EQ(b.At(2'999'999), 0.0);
}

TEST_F(BlockFile, MixFileRoundTrip) {
    Block mix(2048);
    for (std::int32_t i = 0; i < 2048; ++i) {
        // Rises evenly from 1 to 5 without repeating a value, so a load shifted by even one
        // element would be noticed.
        mix.At(i) = 1.0 + 4.0 * i / 2047.0;
    }
    const std::string path = PathOf("curves.mix");
    ASSERT_TRUE(mix.Save(path));
    EXPECT_EQ(fs::file_size(path), 32u + 2048u * 8u);
    Block compression;
    // Takes the second half of the file, elements 1024 to 2047.
    ASSERT_TRUE(compression.Load(path, 1024, -1));
    ASSERT_EQ(compression.GetSize(), 1024);
    for (std::int32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(compression.At(i), mix.At(1024 + i)) << i;
    }
    // Large blocks go through in several chunks, bit for bit.
    Block big(100'003);
    for (std::int32_t i = 0; i < big.GetSize(); ++i) {
        big.At(i) = std::sin(i * 0.001) * 1e-300 + i;
    }
    ASSERT_TRUE(big.Save(path));
    Block back;
    ASSERT_TRUE(back.Load(path, 0, -1));
    EXPECT_EQ(Elements(back), Elements(big));
}

TEST_F(BlockFile, SaveReplacesAnExistingFileWholeAndKeepsItsMode) {
    // Much longer than the 56 bytes that replace it, so writing over it in place without cutting
    // it would leave old bytes at the end.
    const std::string path = Write("old.mix", Bytes(5000, 0xAB));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(Example().Save(path));
    EXPECT_EQ(Read(path).size(), 56u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The old file's permissions pass to its replacement, although Save puts a new file in its
    // place.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_THAT(Entries(), ElementsAre("old.mix"));

    // A new file gets the mode of any new file.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string fresh = PathOf("new.mix");
    ASSERT_TRUE(Example().Save(fresh));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // The mode is 0666 less the bits in the umask, which is 0644 under a umask of 022.
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST_F(BlockFile, SaveFailureLeavesNoFileBehind) {
    Block b = Example();
    EXPECT_FALSE(b.Save(PathOf("no-such-folder/x.mix")));
    // The target is a folder: the rename fails after the data was written.
    fs::create_directory(m_dir / "folder.mix");
    EXPECT_FALSE(b.Save(PathOf("folder.mix")));
    EXPECT_TRUE(fs::is_directory(m_dir / "folder.mix"));
    // The data written before the failed rename must be cleaned up too, so only the folder
    // remains.
    EXPECT_THAT(Entries(), ElementsAre("folder.mix"));
}

TEST_F(BlockFile, SaveOnAFullDiskLeavesTheOldFile) {
    const Bytes oldContents = WithElements(Header(2, 32), {1.0, 2.0});
    const std::string path = Write("keep.mix", oldContents);
    // Needs 32 + 4096 * 8 = 32800 bytes, far above the limit of 1000, so writing is sure to fail
    // partway.
    Block big(4096);
    // The child turns the outcome round: it exits with 0 when Save reports failure and with 1 when
    // Save claims success.
    big.Fill(3.0);
    // In a child process, so that the limit does not outlive the test.
    EXPECT_EXIT(std::_Exit(SaveWithFileSizeLimit(big, path, 1000) ? 1 : 0),
                ::testing::ExitedWithCode(0), "");
    // The parent reads the folder the child worked in. The old file has to be intact, with no
    // partly written one beside it.
    EXPECT_EQ(Read(path), oldContents);
    EXPECT_THAT(Entries(), ElementsAre("keep.mix"));
}

} // namespace
