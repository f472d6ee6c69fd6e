#include "audio/WaveSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::size_t MemoryWaveSource::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                                     std::size_t count) {
    // Must come before the subtraction below, which would wrap around in unsigned arithmetic. With
    // 100 bytes, offset 90 and count 20, 10 bytes are copied.
    if (offset >= m_iSize) {
        return 0;
    }
    const std::size_t n = std::min<std::uint64_t>(count, m_iSize - offset);
    std::memcpy(buffer, m_pData + offset, n);
    return n;
}

namespace {

std::string KindOf(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
    case file_type::fifo:
        return "a pipe";
    case file_type::socket:
        return "a socket";
    case file_type::character:
        return "a character device";
    case file_type::block:
        return "a block device";
    default:
        return "a special file";
    }
}

} // namespace

FileWaveSource::FileWaveSource(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(fileName, ec);
    if (fileName.empty() || ec || !std::filesystem::is_regular_file(status)) {
        m_iError = fileName.empty()                        ? ENOENT
                   : ec                                    ? ec.value()
                   : std::filesystem::is_directory(status) ? EISDIR
                   : !std::filesystem::exists(status)      ? ENOENT
                                                           : ENODEV;
        if (m_iError == ENODEV) {
            m_NotRegular = KindOf(status.type());
        }
        return;
    }
    // Without waiting, should a pipe have taken the file's place since.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_iError = errno;
        return;
    }
    struct stat st {};
    const int error = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? ENODEV : 0;
    if (error == ENODEV) {
        m_NotRegular = KindOf(std::filesystem::file_type::unknown); // replaced since the look
    }
    if (error != 0) {
        m_iError = error;
        ::close(fd);
        return;
    }
    m_iSize = static_cast<std::uint64_t>(st.st_size);
    m_fd = fd;
}

FileWaveSource::~FileWaveSource() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t FileWaveSource::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    if (m_fd < 0 || offset >= m_iSize) {
        return 0;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(m_fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        // A signal arrived before any byte was read; the same range is asked for again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file, which may have shrunk since m_iSize was taken; the bytes
        // gathered so far still count.
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}
