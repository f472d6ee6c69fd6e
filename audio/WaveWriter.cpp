#include "audio/WaveWriter.h"

#include "audio/LittleEndian.h"
#include "audio/WaveReader.h"
#include "audio/WaveUser.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The RIFF size (data size + 36) must fit its 32-bit field.
constexpr std::int64_t kMaxValues = (0xFFFFFFFFll - 36) / 2;

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool WriteContents(int fd, const std::array<std::uint8_t, kWaveHeaderSize>& header,
                   const std::int16_t* samples, std::int32_t count) {
    if (!WriteAll(fd, header.data(), header.size())) {
        return false;
    }
    // On a little-endian host the samples already are the file's bytes.
    constexpr bool kStoredAsInFile = std::endian::native == std::endian::little;
    std::vector<std::uint8_t> piece(kStoredAsInFile ? 0 : std::size_t{kWavePieceValues} * 2);
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = std::min(count - done, kWavePieceValues);
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(samples + done);
        if (!kStoredAsInFile) {
            for (std::int32_t i = 0; i < n; ++i) {
                PutLE16(piece.data() + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
            }
            bytes = piece.data();
        }
        if (!WriteAll(fd, bytes, static_cast<std::size_t>(n) * 2)) {
            return false;
        }
        done += n;
    }
    return true;
}

// Where the file goes: the target itself, or the file a symbolic link names.
struct Target {
    std::string path;
    bool exists = false;
    bool regular = true;
    mode_t mode = 0;
};

bool ResolveTarget(const std::string& fileName, Target& target) {
    target.path = fileName;
    struct stat st;
    if (::lstat(fileName.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(fileName.c_str(), nullptr),
                                                             &std::free);
        if (!resolved || ::stat(resolved.get(), &st) != 0) {
            return false;
        }
        target.path = resolved.get();
    }
    if (S_ISDIR(st.st_mode)) {
        return false;
    }
    target.exists = true;
    target.regular = S_ISREG(st.st_mode);
    target.mode = st.st_mode & 07777;
    // The rename could replace a file the user may not write; refuse it as
    // opening it for writing would.
    return ::access(target.path.c_str(), W_OK) == 0;
}

// Writes into a device or pipe the user named; there is nothing to keep.
bool WriteDirect(const Target& target, const std::array<std::uint8_t, kWaveHeaderSize>& header,
                 const std::int16_t* samples, std::int32_t count) {
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteContents(fd, header, samples, count);
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

// Creates a new file next to the target; -1 when none can be made.
int CreateTemporary(const Target& target, std::string& tempPath) {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path path(target.path);
    const std::filesystem::path folder = path.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built by appending: GCC 12 warns wrongly about "." + string (-Wrestrict).
        std::string name(".");
        name += path.filename().string();
        name += ".kelvane-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        tempPath = (folder / name).string();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool WriteReplacing(const Target& target, const std::array<std::uint8_t, kWaveHeaderSize>& header,
                    const std::int16_t* samples, std::int32_t count) {
    std::string tempPath;
    const int fd = CreateTemporary(target, tempPath);
    if (fd < 0) {
        return false;
    }
    bool ok = !target.exists || ::fchmod(fd, target.mode) == 0;
    ok = ok && WriteContents(fd, header, samples, count);
    // Flushed before the rename, so the target never names a half-written file.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), target.path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
    }
    return ok;
}

} // namespace

std::array<std::uint8_t, kWaveHeaderSize> MakeWaveHeader(std::int32_t count, std::int16_t channels,
                                                         std::int32_t sampleRate) {
    std::array<std::uint8_t, kWaveHeaderSize> h = {
        'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
        ' ', 16,  0,   0,   0, 1, 0,   0,   0,   0,   0,   0,   0,   0,   0,
        0,   0,   0,   0,   0, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    const std::uint32_t dataSize = static_cast<std::uint32_t>(count) * 2u;
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
    const std::uint32_t rate = static_cast<std::uint32_t>(sampleRate);
    PutLE32(h.data() + 4, dataSize + 36u);
    PutLE16(h.data() + 22, static_cast<std::uint16_t>(channels));
    PutLE32(h.data() + 24, rate);
    PutLE32(h.data() + 28, static_cast<std::uint32_t>(std::uint64_t{blockAlign} * rate));
    PutLE16(h.data() + 32, blockAlign);
    PutLE16(h.data() + 34, 16);
    PutLE32(h.data() + 40, dataSize);
    return h;
}

bool WriteWave(const std::string& fileName, const std::int16_t* samples, std::int32_t count,
               std::int16_t channels, std::int32_t sampleRate) {
    const bool valid = !fileName.empty() && count >= 0 && count <= kMaxValues && channels >= 1 &&
                       sampleRate >= 1 && (count == 0 || samples != nullptr);
    Target target;
    bool ok = valid && ResolveTarget(fileName, target);
    if (ok) {
        const auto header = MakeWaveHeader(count, channels, sampleRate);
        ok = target.regular ? WriteReplacing(target, header, samples, count)
                            : WriteDirect(target, header, samples, count);
    }
    if (!ok) {
        if (WaveUser* user = GetWaveUser()) {
            user->ShowError(kCanNotCreateText + fileName, kWaveErrorTitle);
        }
    }
    return ok;
}
