// WAV files of several gigabytes that use no disk: a header, a hole of
// zero samples that the file system does not store, and a few bytes at the
// end, so that a test can see the last frames arrive. Test helpers.
#pragma once

#include "tests/audio/WavBytes.h"

#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wavbytes {

// 16-bit mono at 44100 Hz: a 3 GiB RIFF file (a data size above INT32_MAX in
// its unsigned size field) and a 4.5 GiB RF64 file (its sizes in the ds64
// chunk, the data chunk's field 0xFFFFFFFF).
constexpr std::uint64_t kBigRiffData = (std::uint64_t{3} << 30) - 44;
constexpr std::uint64_t kBigRf64Data = (std::uint64_t{9} << 29);
constexpr std::int64_t kBigRiffFrames = kBigRiffData / 2; // 1610612714
constexpr std::int64_t kBigRf64Frames = kBigRf64Data / 2; // 2415919104
// The last four samples of both.
inline const Bytes kBigTail = Samples16({1, -2, 3, -4});

inline Bytes BigRiffHeader() {
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
    return Text("RIFF") + Le32(static_cast<std::uint32_t>(4 + fmt.size() + 8 + kBigRiffData)) +
           Text("WAVE") + fmt + Text("data") + Le32(static_cast<std::uint32_t>(kBigRiffData));
}

inline Bytes Le64(std::uint64_t v) {
    return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32));
}

inline Bytes BigRf64Header() {
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
    const std::uint64_t riffSize = 4 + 36 + fmt.size() + 8 + kBigRf64Data;
    const Bytes ds64 =
        Chunk("ds64", Le64(riffSize) + Le64(kBigRf64Data) + Le64(kBigRf64Frames) + Le32(0));
    return Text("RF64") + Le32(0xFFFFFFFF) + Text("WAVE") + ds64 + fmt + Text("data") +
           Le32(0xFFFFFFFF);
}

// Writes head, a hole, and tail ending at byte size. False when the file
// system keeps no holes (it would fill the disk) or refuses the size; the
// file is then removed, and the test should skip.
inline bool WriteSparseFile(const std::string& path, const Bytes& head, std::uint64_t size,
                            const Bytes& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
              ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    struct stat st {};
    // Before the tail is written: a file system without holes has already
    // used the disk for the truncation, or refused it.
    ok = ok && ::fstat(fd, &st) == 0 && st.st_blocks * 512 < (std::int64_t{1} << 20);
    ok = ok && ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
                   static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}

} // namespace wavbytes
