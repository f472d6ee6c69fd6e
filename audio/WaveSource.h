// Where the WAV parser gets its bytes: a file or a memory buffer.
//
// The parser only asks for the size and for bytes at an offset, so the same
// code reads files and, in the fuzz targets and tests, buffers in memory.
// ReadAt may be called from several threads at once (the readers convert
// parts of a file in parallel); the source must not be moved or destroyed
// meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class WaveSource {
public:
    virtual ~WaveSource() = default;
    // Number of bytes the source holds.
    virtual std::uint64_t Size() const = 0;
    // Copies up to count bytes from offset into buffer and returns how many
    // were copied: fewer only at the end of the source or on a read error.
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
};

// A buffer that the caller keeps alive while the source is used.
class MemoryWaveSource final : public WaveSource {
public:
    MemoryWaveSource(const std::uint8_t* data, std::size_t size) : m_pData(data), m_iSize(size) {}
    std::uint64_t Size() const override { return m_iSize; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

private:
    const std::uint8_t* m_pData;
    std::size_t m_iSize;
};

// A regular file, opened for binary reading. Anything else (a missing file,
// a folder, a pipe or a device) leaves the source closed, so that reading
// never waits for a writer that may not come.
class FileWaveSource final : public WaveSource {
public:
    explicit FileWaveSource(const std::string& fileName);
    ~FileWaveSource() override;
    FileWaveSource(const FileWaveSource&) = delete;
    FileWaveSource& operator=(const FileWaveSource&) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    // Why the source is closed: an errno (ENOENT, EISDIR, ...), 0 when open.
    int Error() const { return m_iError; }
    // What the name names when that is neither a regular file nor a folder:
    // "a pipe", "a socket", "a character device", "a block device"; empty
    // otherwise.
    const std::string& NotRegular() const { return m_NotRegular; }
    std::uint64_t Size() const override { return m_iSize; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

private:
    int m_fd = -1; // positioned reads (pread) need no shared file position
    std::uint64_t m_iSize = 0;
    int m_iError = 0;
    std::string m_NotRegular;
};
