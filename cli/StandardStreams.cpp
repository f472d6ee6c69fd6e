/*
 * Lets a pipe take the place of a sound file at either end of a verb. Input is collected in a
 * growing buffer under a limit derived from the machine's memory, and failures come back as a
 * FileError rather than an exception. Output is routed by file name, and SummaryStream applies the
 * same test, so that text never lands among the sound bytes on stdout.
 */
#include "cli/StandardStreams.h"

#include "audio/WaveWriter.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <new>
#include <unistd.h>

namespace {

constexpr std::uint64_t kLargestWave = std::uint64_t{4} << 30;
constexpr std::size_t kFirstRead = std::size_t{1} << 20;

// An osError of 0 marks a refusal decided here, not a failed system call.
FileError InputError(std::string detail, int osError) {
    return FileError{std::string("Can not load ") + kStandardInputName, std::move(detail),
                     kStandardInputName, osError};
}

std::string MiB(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

std::uint64_t StandardInputLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it can not tell; then only the format's own size limits the input.
    if (pages <= 0 || pageSize <= 0) {
        return kLargestWave;
    }
    const std::uint64_t memory =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    // 16 GiB of memory allow 2 GiB of input; 64 GiB would allow 8 and are cut to 4.
    return std::min(kLargestWave, memory / 8);
}

Result<std::vector<std::uint8_t>> ReadStandardInput() {
    // Nobody types a WAV file: waiting for one would only look like a hang.
    if (::isatty(STDIN_FILENO)) {
        return InputError("it is a terminal; pipe a WAV file in or name a file", 0);
    }
    const std::uint64_t limit = StandardInputLimit();
    const FileError tooLarge = InputError(
        "it holds more than " + MiB(limit) + ", the most read into memory; name a file instead", 0);
    // One byte more than the limit tells a stream of exactly the limit from
    // a longer one.
    const std::uint64_t room = limit + 1;
    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    try {
        while (true) {
            // Growing a full buffer before the read keeps the requested length above 0, so that a
            // result of 0 can only mean the end of the input. The size goes 1 MiB, 2, 4 and so on,
            // and stops at room.
            if (filled == bytes.size()) {
                if (bytes.size() >= room) {
                    return tooLarge;
                }
                bytes.resize(static_cast<std::size_t>(
                    std::min<std::uint64_t>(room, std::max(kFirstRead, bytes.size() * 2))));
            }
            const ssize_t n = ::read(STDIN_FILENO, bytes.data() + filled, bytes.size() - filled);
            // A signal handler that returns may interrupt the read before it got any bytes; this
            // is no error.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return SystemError(std::string("Can not load ") + kStandardInputName,
                                   kStandardInputName, errno);
            }
            if (n == 0) {
                break;
            }
            filled += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        return SystemError(std::string("Can not load ") + kStandardInputName, kStandardInputName,
                           ENOMEM);
    }
    if (filled > limit) {
        return tooLarge;
    }
    // Cuts off the unused tail of the buffer. Input that ends at once gives an empty vector, not
    // an error, and is left to the parser to judge.
    bytes.resize(filled);
    return bytes;
}

std::string StandardOutputRefusal() {
    return ::isatty(STDOUT_FILENO) ? "standard output is a terminal; redirect it or name a file"
                                   : std::string();
}

Result<void> WriteWaveOutput(const std::string& fileName, const std::int16_t* samples,
                             std::int32_t count, std::int16_t channels, std::int32_t sampleRate) {
    if (IsStandardStream(fileName)) {
        return WriteWaveStream(STDOUT_FILENO, kStandardOutputName, samples, count, channels,
                               sampleRate);
    }
    return WriteWaveFile(fileName, samples, count, channels, sampleRate);
}

std::ostream& SummaryStream(const std::string& output) {
    return IsStandardStream(output) ? std::cerr : std::cout;
}
