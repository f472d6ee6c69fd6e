#include "audio/WaveSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

std::size_t MemoryWaveSource::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                                     std::size_t count) {
    if (offset >= m_iSize) {
        return 0;
    }
    const std::size_t n = std::min<std::uint64_t>(count, m_iSize - offset);
    std::memcpy(buffer, m_pData + offset, n);
    return n;
}

FileWaveSource::FileWaveSource(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(fileName, ec);
    if (fileName.empty() || ec || !std::filesystem::is_regular_file(status)) {
        m_iError = fileName.empty()                        ? ENOENT
                   : ec                                    ? ec.value()
                   : std::filesystem::is_directory(status) ? EISDIR
                   : !std::filesystem::exists(status)      ? ENOENT
                                                           : ENODEV;
        return;
    }
    errno = 0;
    m_file.open(fileName, std::ios::binary);
    if (!m_file) {
        // The stream keeps no reason; errno holds the open's.
        m_iError = errno != 0 ? errno : EACCES;
        return;
    }
    m_file.seekg(0, std::ios::end);
    const std::streamoff end = m_file.tellg();
    if (end < 0) {
        m_iError = EIO;
        return;
    }
    m_iSize = static_cast<std::uint64_t>(end);
    m_bOpen = true;
}

std::size_t FileWaveSource::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    if (!m_bOpen || offset >= m_iSize) {
        return 0;
    }
    // A short read sets eof or fail; clear it so the next read can seek.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    if (!m_file) {
        return 0;
    }
    m_file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    const std::streamsize got = m_file.gcount();
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}
