/*
 * Finds where a WAV file keeps its format record and samples, and judges whether that format can
 * be read. LocateWave tries WalkChunks first and turns to ScanForTags only when the walk reports
 * Broken. Both paths decode the record with ReadRecord and limit the sample size with DataPresent,
 * so a layout means the same whichever path filled it. Finding a layout says nothing about
 * support: a caller must ask WaveFormatProblem or IsSupportedWaveFormat before converting samples.
 * The caller's layout is written only on success, and nothing is kept between calls.
 */
#include "audio/WaveHeader.h"

#include "audio/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// The classic record without and with its extra-size field, and the
// extensible one up to the end of its sub-format GUID.
constexpr std::size_t kRecordMin = 16;
constexpr std::size_t kRecordClassic = 18;
constexpr std::size_t kRecordExtensible = 40;
// The GUID of a standard sub-format after its first four bytes (the tag).
constexpr std::uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Null means the tag has no name here, and WaveFormatProblem then reports the number alone.
const char* FormatTagName(std::uint16_t tag) {
    switch (tag) {
    case 2:
        return "ADPCM";
    case 3:
        return "IEEE float";
    case 6:
        return "A-law";
    case 7:
        return "mu-law";
    case 0x11:
        return "IMA ADPCM";
    case 0x55:
        return "MPEG layer 3";
    default:
        return nullptr;
    }
}

// Compares exactly four bytes, case and trailing space included, so p must have four readable
// bytes.
bool TagIs(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// Reads the record at offset, at most limit bytes of it. False when fewer
// than 16 bytes are there.
bool ReadRecord(WaveSource& source, std::uint64_t offset, std::uint64_t limit, WaveFormat& format) {
    std::uint8_t rec[kRecordExtensible] = {};
    // The limit keeps the read inside the format chunk. With a 16-byte chunk, got is 16 and the
    // extra size stays 0 instead of being taken from the next chunk's tag.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, sizeof rec));
    const std::size_t got = source.ReadAt(offset, rec, want);
    if (got < kRecordMin) {
        return false;
    }
    // Starting from a fresh record leaves iSubFormat at 0 unless the test below sets it, whatever
    // the caller's format held before.
    WaveFormat f;
    f.iFormatTag = GetLE16(rec + 0);
    f.iChannels = GetLE16(rec + 2);
    f.iSamplesPerSec = GetLE32(rec + 4);
    f.iAvgBytesPerSec = GetLE32(rec + 8);
    f.iBlockAlign = GetLE16(rec + 12);
    f.iBitsPerSample = GetLE16(rec + 14);
    f.iExtraSize = got >= kRecordClassic ? GetLE16(rec + 16) : 0;
    // The extension is 22 bytes, from offset 18 to 40, and its last 16 are the GUID at offset 24.
    // All three conditions must hold before those bytes mean anything.
    if (f.iFormatTag == kWaveFormatExtensible && got >= kRecordExtensible && f.iExtraSize >= 22) {
        const std::uint32_t data1 = GetLE32(rec + 24);
        // The range test comes before the narrowing: 0x00010001 would otherwise be cut to 1 and
        // pass for PCM.
        if (data1 <= 0xFFFF && std::memcmp(rec + 28, kSubFormatTail, sizeof kSubFormatTail) == 0) {
            f.iSubFormat = static_cast<std::uint16_t>(data1);
        }
    }
    format = f;
    return true;
}

// The bytes of sample data present behind dataOffset.
std::int32_t DataPresent(std::uint64_t fileSize, std::uint64_t dataOffset, std::uint32_t declared) {
    // The comparison keeps the unsigned subtraction from wrapping when the offset lies past the
    // end. For a 1000-byte file with samples at 44, 956 bytes are available: a declared 500 stays
    // 500, a declared 2000 becomes 956.
    const std::uint64_t available = fileSize > dataOffset ? fileSize - dataOffset : 0;
    std::uint64_t size = declared;
    // Sizes negative as signed values mean "unknown length" to streaming
    // writers; a size past the end is a truncated file. Both: what is there.
    if (declared > static_cast<std::uint32_t>(kInt32Max) || size > available) {
        size = available;
    }
    return static_cast<std::int32_t>(std::min<std::uint64_t>(size, kInt32Max));
}

enum class Walk { Found, Broken };

// The four outputs are meaningful only with Found; a Broken walk may have set one pair of them
// already.
Walk WalkChunks(WaveSource& source, std::uint64_t& fmtBody, std::uint32_t& fmtSize,
                std::uint64_t& dataBody, std::uint32_t& dataSize) {
    const std::uint64_t size = source.Size();
    std::uint8_t head[12];
    // The length test must come first, since after a short read the tag comparisons would look at
    // unset bytes. The RIFF size in bytes 4 to 7 is not consulted.
    if (source.ReadAt(0, head, sizeof head) != sizeof head || !TagIs(head, "RIFF") ||
        !TagIs(head + 8, "WAVE")) {
        return Walk::Broken;
    }
    bool haveFmt = false;
    bool haveData = false;
    std::uint64_t pos = sizeof head;
    while (pos + 8 <= size) {
        std::uint8_t chunk[8];
        if (source.ReadAt(pos, chunk, sizeof chunk) != sizeof chunk) {
            return Walk::Broken;
        }
        const std::uint32_t chunkSize = GetLE32(chunk + 4);
        const std::uint64_t body = pos + 8;
        // The first chunk of each kind wins, in either order; a repeated one is stepped over like
        // any unknown chunk.
        if (!haveFmt && TagIs(chunk, "fmt ")) {
            haveFmt = true;
            fmtBody = body;
            fmtSize = chunkSize;
        } else if (!haveData && TagIs(chunk, "data")) {
            haveData = true;
            dataBody = body;
            dataSize = chunkSize;
        }
        // Tested before stepping on, so a data chunk with an oversized length still counts when
        // the format chunk came earlier.
        if (haveFmt && haveData) {
            return Walk::Found;
        }
        // The sum is 64-bit, so a huge chunk size cannot wrap the position back and loop forever.
        // A 5-byte chunk at 12 has its body at 20 and the next chunk at 26.
        pos = body + chunkSize + (chunkSize & 1u);
    }
    return Walk::Broken;
}

// The search of the first 10000 bytes, for files whose chunk list is broken.
bool ScanForTags(WaveSource& source, WaveLayout& layout) {
    const std::int32_t n =
        static_cast<std::int32_t>(std::min<std::uint64_t>(source.Size(), kWaveScanBytes));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(n));
    if (source.ReadAt(0, buffer.data(), buffer.size()) != buffer.size()) {
        return false;
    }
    // FindTag looks three bytes beyond its last start offset, so n - 4 keeps it inside the buffer;
    // for n of 4 or less it finds nothing.
    const std::int32_t fmtEnd = FindTag(buffer.data(), "fmt ", n - 4);
    const std::int32_t dataEnd = FindTag(buffer.data(), "data", n - 4);
    if (fmtEnd == 0 || dataEnd == 0) {
        return false;
    }
    // FindTag returns the position after the tag, where the size field lies. In a plain file with
    // tags at 12 and 36, it returns 16 and 40, giving a record at 20 and samples at 44.
    const std::int32_t recordOffset = fmtEnd + 4;
    const std::int32_t dataOffset = dataEnd + 4;
    if (dataOffset > n) {
        return false; // the size field is not wholly inside the bytes read
    }
    WaveFormat format;
    // Reads from the source, not the buffer, so a record may extend past the bytes searched.
    if (!ReadRecord(source, static_cast<std::uint64_t>(recordOffset), kRecordExtensible, format)) {
        return false;
    }
    layout.format = format;
    layout.iDataOffset = static_cast<std::uint64_t>(dataOffset);
    layout.iDeclaredSize = GetLE32(buffer.data() + dataEnd);
    layout.iDataSize = DataPresent(source.Size(), layout.iDataOffset, layout.iDeclaredSize);
    layout.bChunkWalk = false;
    return true;
}

} // namespace

std::int32_t FindTag(const std::uint8_t* buffer, const char* tag, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (TagIs(buffer + i, tag)) {
            return i + 4;
        }
    }
    return 0;
}

bool LocateWave(WaveSource& source, WaveLayout& layout) {
    std::uint64_t fmtBody = 0;
    std::uint64_t dataBody = 0;
    std::uint32_t fmtSize = 0;
    std::uint32_t dataSize = 0;
    if (WalkChunks(source, fmtBody, fmtSize, dataBody, dataSize) == Walk::Broken) {
        return ScanForTags(source, layout);
    }
    WaveFormat format;
    // A completed walk is final: a bad record here fails the file without trying the tag search.
    if (fmtSize < kRecordMin || !ReadRecord(source, fmtBody, fmtSize, format)) {
        return false;
    }
    layout.format = format;
    layout.iDataOffset = dataBody;
    layout.iDeclaredSize = dataSize;
    layout.iDataSize = DataPresent(source.Size(), dataBody, dataSize);
    layout.bChunkWalk = true;
    return true;
}

std::int32_t BytesPerSample(const WaveFormat& format) {
    return format.iBitsPerSample / 8;
}

// Computed from channels and bits; the stored iBlockAlign is not used. Even the largest 16-bit
// fields give a product that fits 32 bits.
std::int32_t FrameSize(const WaveFormat& format) {
    return format.iChannels * BytesPerSample(format);
}

// A trailing partial frame is dropped: 10 bytes in 4-byte frames count as 2.
std::int32_t FrameCount(const WaveLayout& layout) {
    const std::int32_t frameSize = FrameSize(layout.format);
    return frameSize > 0 ? layout.iDataSize / frameSize : 0;
}

// Checks run in order and the first failure is the one reported: encoding, sample rate, sample
// width, then channels.
std::string WaveFormatProblem(const WaveFormat& format) {
    const bool pcm =
        format.iFormatTag == kWaveFormatPcm ||
        (format.iFormatTag == kWaveFormatExtensible && format.iSubFormat == kWaveFormatPcm);
    if (!pcm) {
        const std::uint16_t tag =
            format.iFormatTag == kWaveFormatExtensible ? format.iSubFormat : format.iFormatTag;
        const char* name = FormatTagName(tag);
        std::string what = format.iFormatTag == kWaveFormatExtensible
                               ? "WAVE_FORMAT_EXTENSIBLE with sub-format "
                               : "format tag ";
        // Sub-format 0 is what ReadRecord leaves for a short record or an unfamiliar GUID, so no
        // number is printed for it.
        if (format.iFormatTag == kWaveFormatExtensible && tag == 0) {
            return "WAVE_FORMAT_EXTENSIBLE without a known sub-format";
        }
        what += std::to_string(tag);
        if (name != nullptr) {
            what += std::string(" (") + name + ")";
        }
        return what + ", not integer PCM";
    }
    if (format.iSamplesPerSec == 0 ||
        format.iSamplesPerSec > static_cast<std::uint32_t>(kInt32Max)) {
        return "sample rate " + std::to_string(format.iSamplesPerSec);
    }
    const std::int32_t bytes = BytesPerSample(format);
    if (bytes != 1 && bytes != 2) {
        return std::to_string(format.iBitsPerSample) + "-bit samples";
    }
    const std::int32_t frameSize = FrameSize(format);
    // Limiting the frame to 4 bytes sets the channel limit for both widths: 16-bit stereo gives 4
    // and passes, 16-bit with 3 channels gives 6 and is refused, and 0 channels gives 0.
    if (frameSize < 1 || frameSize > 4) {
        return std::to_string(format.iBitsPerSample) + "-bit samples with " +
               std::to_string(format.iChannels) + " channels";
    }
    return {};
}

bool IsSupportedWaveFormat(const WaveFormat& format) {
    return WaveFormatProblem(format).empty();
}

// A return of 0 is also what a valid file with no samples gives, but then format has been filled;
// on failure format and dataOffset are left untouched.
std::int32_t ReadWaveHeader(const std::string& fileName, WaveFormat& format,
                            std::int64_t* dataOffset) {
    FileWaveSource source(fileName);
    WaveLayout layout;
    if (!source.IsOpen() || !LocateWave(source, layout)) {
        return 0;
    }
    format = layout.format;
    if (dataOffset != nullptr) {
        *dataOffset = static_cast<std::int64_t>(layout.iDataOffset);
    }
    return layout.iDataSize;
}
