// Fuzz target: Block::Load on any bytes. The input is put in an in-memory
// file, which Load opens by its /proc path, and loaded whole and in
// stretches. Beyond the sanitizers it checks that a block loaded to the end
// never holds more elements than the file has bytes for.
#include "block/Block.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The in-memory file, made once and rewritten for every input.
struct MemoryFile {
    MemoryFile() : fd(::memfd_create("block", MFD_CLOEXEC)) {
        Check(fd >= 0);
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void Fill(const std::uint8_t* data, std::size_t size) const {
        Check(::ftruncate(fd, 0) == 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            Check(n > 0);
            done += static_cast<std::size_t>(n);
        }
    }
    int fd;
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file;
    file.Fill(data, size);

    const struct {
        std::int32_t iFirst;
        std::int32_t iCount;
        bool toTheEnd;
    } loads[] = {{0, -1, true}, {1, -1, true}, {1024, -1, true}, {0, 16, false}, {3, 5, false}};
    for (const auto& l : loads) {
        Block block(2);
        block.At(0) = 7.0;
        if (block.Load(file.path, l.iFirst, l.iCount)) {
            Check(block.GetSize() > 0);
            if (l.toTheEnd) {
                Check(static_cast<std::size_t>(block.GetSize()) * 8 <= size);
            } else {
                Check(block.GetSize() == l.iCount);
            }
        } else {
            Check(block.GetSize() == 2 && block.At(0) == 7.0);
        }
    }
    return 0;
}
