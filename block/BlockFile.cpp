// Block files: Save and Load.
//
// Layout, little-endian: "BLOW", element count (int32), header length
// (int32, the offset of element 0), m_dStart, m_dDelta (IEEE 754 doubles),
// m_eDomain, m_cTag (one byte each), two zero bytes; then the elements as
// doubles. Every field is encoded byte by byte, so files are the same on
// every machine.
//
// Save writes through SafeReplace (system/SafeFile.h): never a partly
// written file at the target, links followed, permissions kept.
// Load reads only a regular file (a FIFO or a device is refused at once,
// never waited on) and trusts nothing in it: the header length must lie inside the
// file, and a count taken from the header is cut to the elements the file
// holds, so a short file cannot make it allocate more than it can fill.
#include "block/Block.h"

#include "system/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr std::int32_t kHeaderSize = 32;
constexpr unsigned char kMagic[4] = {'B', 'L', 'O', 'W'};
// Elements encoded or decoded per system call.
constexpr std::size_t kChunkElements = 2048;

void PutInt32(unsigned char* p, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(u >> (8 * i));
    }
}

void PutDouble(unsigned char* p, double value) {
    const auto u = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<unsigned char>(u >> (8 * i));
    }
}

std::int32_t GetInt32(const unsigned char* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(u);
}

double GetDouble(const unsigned char* p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) {
        u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    }
    return std::bit_cast<double>(u);
}

// Closes the descriptor on every path that does not close it explicitly.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Reads up to n bytes at offset; returns the count read, which is below n
// only at the end of the file, or -1 on a read error.
ssize_t ReadAt(int fd, unsigned char* p, std::size_t n, off_t offset) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, p + got, n - got, offset + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

FileError LoadError(const std::string& fileName, std::string detail, int osError = 0) {
    FileError error;
    error.text = "Can not load " + fileName;
    error.detail = std::move(detail);
    error.fileName = fileName;
    error.osError = osError;
    return error;
}

constexpr const char* kNotBlockFile = "not a block file";

} // namespace

bool Block::Save(const std::string& fileName) const {
    return SaveFile(fileName).ok();
}

Result<void> Block::SaveFile(const std::string& fileName) const {
    unsigned char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    PutInt32(header + 4, m_iSize);
    PutInt32(header + 8, kHeaderSize);
    PutDouble(header + 12, m_dStart);
    PutDouble(header + 20, m_dDelta);
    header[28] = static_cast<unsigned char>(m_eDomain);
    header[29] = m_cTag;
    return SafeReplace(fileName, [&](FileSink& sink) {
        bool ok = sink.Write(header, sizeof header);
        unsigned char chunk[kChunkElements * 8];
        for (std::int32_t i = 0; ok && i < m_iSize;) {
            const std::int32_t n =
                std::min<std::int32_t>(m_iSize - i, static_cast<std::int32_t>(kChunkElements));
            for (std::int32_t k = 0; k < n; ++k) {
                PutDouble(chunk + 8 * k, m_pData[i + k]);
            }
            ok = sink.Write(chunk, static_cast<std::size_t>(n) * 8);
            i += n;
        }
        return ok;
    });
}

bool Block::Load(const std::string& fileName, std::int32_t iFirst, std::int32_t iCount) {
    return LoadFile(fileName, iFirst, iCount).ok();
}

Result<void> Block::LoadFile(const std::string& fileName, std::int32_t iFirst,
                             std::int32_t iCount) {
    if (iFirst < 0) {
        return LoadError(fileName, "no element before the first");
    }
    // Opened without waiting, so that a FIFO without a writer cannot hang
    // the load; only a regular file is read, as the WAV reader does.
    FileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen()) {
        return SystemError("Can not load " + fileName, fileName, errno);
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        return SystemError("Can not load " + fileName, fileName, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return LoadError(fileName,
                         S_ISDIR(info.st_mode) ? std::strerror(EISDIR)
                                               : "not a regular file (a pipe or a device)",
                         S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
    }
    unsigned char header[kHeaderSize];
    const ssize_t headerBytes = ReadAt(file.Get(), header, sizeof header, 0);
    if (headerBytes < 0) {
        return SystemError("Can not load " + fileName, fileName, errno);
    }
    if (headerBytes != kHeaderSize || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        return LoadError(fileName, kNotBlockFile);
    }
    const std::int64_t fileSize = info.st_size;
    const std::int32_t storedCount = GetInt32(header + 4);
    const std::int32_t headerLength = GetInt32(header + 8);
    // Element 0 can start neither inside the header nor beyond the file.
    if (headerLength < kHeaderSize || headerLength > fileSize) {
        return LoadError(fileName, kNotBlockFile);
    }

    std::int64_t count = iCount;
    if (count < 0) {
        const std::int64_t held = (fileSize - headerLength) / 8;
        count = std::min<std::int64_t>(storedCount, held) - iFirst;
    }
    if (count <= 0) {
        return LoadError(fileName, "it holds no elements to read");
    }

    // Read into a new block first, so that any failure leaves this one as it was.
    Block loaded;
    try {
        loaded.SetSize(static_cast<std::int32_t>(count));
    } catch (const std::bad_alloc&) {
        return SystemError("Can not load " + fileName, fileName, ENOMEM);
    }
    // With an explicit count the read may run past the stored elements; the
    // elements the file has no bytes for stay 0.0.
    std::int64_t offset = headerLength + std::int64_t{8} * iFirst;
    unsigned char chunk[kChunkElements * 8];
    for (std::int64_t i = 0; i < count;) {
        const std::int64_t n = std::min<std::int64_t>(count - i, kChunkElements);
        const ssize_t got =
            ReadAt(file.Get(), chunk, static_cast<std::size_t>(n) * 8, static_cast<off_t>(offset));
        if (got < 0) {
            return SystemError("Can not load " + fileName, fileName, errno);
        }
        // A partial last element takes the bytes there are; the rest are zero.
        std::memset(chunk + got, 0, static_cast<std::size_t>(n * 8 - got));
        const std::int64_t decoded = std::min<std::int64_t>(n, (got + 7) / 8);
        for (std::int64_t k = 0; k < decoded; ++k) {
            loaded.m_pData[i + k] = GetDouble(chunk + 8 * k);
        }
        if (got < n * 8) {
            break;
        }
        i += n;
        offset += n * 8;
    }

    loaded.m_dStart = GetDouble(header + 12);
    loaded.m_dDelta = GetDouble(header + 20);
    loaded.m_eDomain = static_cast<BlockDomain>(header[28]);
    loaded.m_cTag = header[29];
    *this = std::move(loaded);
    return {};
}
