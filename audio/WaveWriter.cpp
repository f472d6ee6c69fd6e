/*
 * Writes a 44-byte header followed by the samples, to a named file or to an open descriptor. Both
 * ways first pass Refusal, then build the header with MakeWaveHeader and send everything through
 * WriteContents. They differ in the sink: SafeReplace supplies one for a file, while
 * WriteWaveStream makes its own on the descriptor and asks it for the error. The header is
 * complete before the first write, so the count must be final by then.
 */
#include "audio/WaveWriter.h"

#include "audio/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// The RIFF size (data size + 36) must fit its 32-bit field.
constexpr std::int64_t kMaxValues = (0xFFFFFFFFll - 36) / 2;

// Stops at the first failed write; the reason stays in the sink. A count of 0 writes the header
// alone.
bool WriteContents(FileSink& sink, const std::array<std::uint8_t, kWaveHeaderSize>& header,
                   const std::int16_t* samples, std::int32_t count) {
    if (!sink.Write(header.data(), header.size())) {
        return false;
    }
    // On a little-endian host the samples already are the file's bytes.
    constexpr bool kStoredAsInFile = std::endian::native == std::endian::little;
    // Needed only where the bytes must be swapped; otherwise it stays empty and the samples are
    // written from the caller's memory.
    std::vector<std::uint8_t> piece(kStoredAsInFile ? 0 : std::size_t{kWavePieceValues} * 2);
    for (std::int32_t done = 0; done < count;) {
        // 70000 values go out as 32678, 32678 and 4644.
        const std::int32_t n = std::min(count - done, kWavePieceValues);
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(samples + done);
        if (!kStoredAsInFile) {
            for (std::int32_t i = 0; i < n; ++i) {
                PutLE16(piece.data() + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
            }
            bytes = piece.data();
        }
        if (!sink.Write(bytes, static_cast<std::size_t>(n) * 2)) {
            return false;
        }
        done += n;
    }
    return true;
}

// Why the sound cannot be a WAV file; empty when it can.
std::string Refusal(const std::string& fileName, const std::int16_t* samples, std::int32_t count,
                    std::int16_t channels, std::int32_t sampleRate) {
    if (fileName.empty()) {
        return "no file name";
    }
    // The limit is 2147483629, slightly below the largest int32, so only the topmost counts are
    // refused.
    if (count > kMaxValues) {
        return "more samples than a WAV file can hold";
    }
    // A null pointer is accepted with a count of 0, which makes a valid file without sound.
    if (count < 0 || channels < 1 || sampleRate < 1 || (count > 0 && samples == nullptr)) {
        return "no sound to write";
    }
    return {};
}

} // namespace

// Checks none of its arguments; the writers here call Refusal first.
std::array<std::uint8_t, kWaveHeaderSize> MakeWaveHeader(std::int32_t count, std::int16_t channels,
                                                         std::int32_t sampleRate) {
    // The chunk size 16 at offset 16 and the PCM tag 1 at offset 20 are final; the remaining
    // number fields are filled in below.
    std::array<std::uint8_t, kWaveHeaderSize> h = {
        'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
        ' ', 16,  0,   0,   0, 1, 0,   0,   0,   0,   0,   0,   0,   0,   0,
        0,   0,   0,   0,   0, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    // At the largest count Refusal accepts, this is 4294967258, and with the 36 added below
    // 4294967294, which still fits 32 bits. As a smaller example, 1000 values in stereo at 44100
    // give sizes 2000 and 2036, block align 4 and 176400 bytes per second.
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

// Drops the reason of a failure; callers that report it use WriteWaveFile.
bool WriteWave(const std::string& fileName, const std::int16_t* samples, std::int32_t count,
               std::int16_t channels, std::int32_t sampleRate) {
    return WriteWaveFile(fileName, samples, count, channels, sampleRate).ok();
}

Result<void> WriteWaveFile(const std::string& fileName, const std::int16_t* samples,
                           std::int32_t count, std::int16_t channels, std::int32_t sampleRate) {
    if (std::string why = Refusal(fileName, samples, count, channels, sampleRate); !why.empty()) {
        return FileError{kCanNotCreateText + fileName, std::move(why), fileName, 0};
    }
    const auto header = MakeWaveHeader(count, channels, sampleRate);
    // The lambda refers to this function's locals, so it may only run during the call.
    return SafeReplace(fileName,
                       [&](FileSink& sink) { return WriteContents(sink, header, samples, count); });
}

// Nothing is undone on failure: bytes already sent to the descriptor stay sent.
Result<void> WriteWaveStream(int fd, const std::string& name, const std::int16_t* samples,
                             std::int32_t count, std::int16_t channels, std::int32_t sampleRate) {
    const std::string text = "Can not write " + name;
    if (std::string why = Refusal(name, samples, count, channels, sampleRate); !why.empty()) {
        return FileError{text, std::move(why), name, 0};
    }
    const auto header = MakeWaveHeader(count, channels, sampleRate);
    FileSink sink(fd);
    if (!WriteContents(sink, header, samples, count)) {
        return SystemError(text, name, sink.Error());
    }
    return {};
}
