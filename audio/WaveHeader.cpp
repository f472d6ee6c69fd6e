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

// The size field of streaming writers that do not know the length.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

// The bytes of sample data present behind dataOffset: the declared size,
// or up to the end of the file for the unknown length and for a size past
// the end (a truncated file).
std::uint64_t DataPresent(std::uint64_t fileSize, std::uint64_t dataOffset, std::uint64_t declared,
                          bool unknown) {
    const std::uint64_t available = fileSize > dataOffset ? fileSize - dataOffset : 0;
    return unknown || declared > available ? available : declared;
}

// The 64-bit sizes of an RF64 file's ds64 chunk: of the data chunk, and of
// other chunks whose 32-bit size field says 0xFFFFFFFF.
struct Ds64 {
    bool present = false;
    std::uint64_t dataSize = 0;
    struct Entry {
        std::uint8_t tag[4];
        std::uint64_t size;
    };
    std::vector<Entry> table;
};

constexpr std::size_t kDs64Fixed = 28; // three 64-bit sizes and the table's length
constexpr std::size_t kDs64Entry = 12;
// Table entries read at most; real files have none or one.
constexpr std::uint32_t kDs64MaxEntries = 64;

std::uint64_t GetLE64(const std::uint8_t* p) {
    return GetLE32(p) | (static_cast<std::uint64_t>(GetLE32(p + 4)) << 32);
}

Ds64 ReadDs64(WaveSource& source, std::uint64_t body, std::uint32_t size) {
    Ds64 ds;
    std::uint8_t fixed[kDs64Fixed];
    if (size < 24 || source.ReadAt(body, fixed, 24) != 24) {
        return ds;
    }
    ds.present = true;
    ds.dataSize = GetLE64(fixed + 8);
    if (size < kDs64Fixed || source.ReadAt(body + 24, fixed + 24, 4) != 4) {
        return ds;
    }
    const std::uint32_t entries =
        std::min({GetLE32(fixed + 24), static_cast<std::uint32_t>((size - kDs64Fixed) / kDs64Entry),
                  kDs64MaxEntries});
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint8_t entry[kDs64Entry];
        if (source.ReadAt(body + kDs64Fixed + i * kDs64Entry, entry, sizeof entry) !=
            sizeof entry) {
            break;
        }
        Ds64::Entry e{};
        std::memcpy(e.tag, entry, 4);
        e.size = GetLE64(entry + 4);
        ds.table.push_back(e);
    }
    return ds;
}

// A chunk's size: its field, or in an RF64 file for the field 0xFFFFFFFF
// the ds64 chunk's size of it; unknown when there is none (for the data
// chunk: when it is 0).
struct ChunkSize {
    std::uint64_t size = 0;
    bool unknown = false;
};

ChunkSize SizeOf(const std::uint8_t* chunk, const Ds64* ds) {
    const std::uint32_t field = GetLE32(chunk + 4);
    if (field != kUnknownSize) {
        return {field, false};
    }
    if (ds != nullptr && ds->present) {
        // A writer that could not go back to the ds64 chunk leaves 0 there.
        if (TagIs(chunk, "data")) {
            return {ds->dataSize, ds->dataSize == 0};
        }
        for (const Ds64::Entry& e : ds->table) {
            if (std::memcmp(e.tag, chunk, 4) == 0) {
                return {e.size, false};
            }
        }
    }
    return {field, true};
}

struct Found {
    std::uint64_t fmtBody = 0;
    std::uint64_t fmtSize = 0;
    std::uint64_t dataBody = 0;
    ChunkSize dataSize;
    bool rf64 = false;
};

enum class Walk { Found, Broken };

Walk WalkChunks(WaveSource& source, Found& found) {
    const std::uint64_t size = source.Size();
    std::uint8_t head[12];
    if (source.ReadAt(0, head, sizeof head) != sizeof head || !TagIs(head + 8, "WAVE")) {
        return Walk::Broken;
    }
    found.rf64 = TagIs(head, "RF64") || TagIs(head, "BW64");
    if (!found.rf64 && !TagIs(head, "RIFF")) {
        return Walk::Broken;
    }
    Ds64 ds;
    bool haveFmt = false;
    bool haveData = false;
    std::uint64_t pos = sizeof head;
    while (pos + 8 <= size) {
        std::uint8_t chunk[8];
        if (source.ReadAt(pos, chunk, sizeof chunk) != sizeof chunk) {
            return Walk::Broken;
        }
        const std::uint64_t body = pos + 8;
        if (found.rf64 && pos == sizeof head && TagIs(chunk, "ds64")) {
            ds = ReadDs64(source, body, GetLE32(chunk + 4));
        }
        const ChunkSize chunkSize = SizeOf(chunk, found.rf64 ? &ds : nullptr);
        if (!haveFmt && TagIs(chunk, "fmt ")) {
            haveFmt = true;
            found.fmtBody = body;
            found.fmtSize = chunkSize.size;
        } else if (!haveData && TagIs(chunk, "data")) {
            haveData = true;
            found.dataBody = body;
            found.dataSize = chunkSize;
        }
        if (haveFmt && haveData) {
            return Walk::Found;
        }
        // Past the end (also for a size the file does not say): broken.
        if (chunkSize.unknown || chunkSize.size > size - body) {
            return Walk::Broken;
        }
        pos = body + chunkSize.size + (chunkSize.size & 1u);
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
    const std::int32_t fmtEnd = FindTag(buffer.data(), "fmt ", n - 4);
    const std::int32_t dataEnd = FindTag(buffer.data(), "data", n - 4);
    if (fmtEnd == 0 || dataEnd == 0) {
        return false;
    }
    const std::int32_t recordOffset = fmtEnd + 4;
    const std::int32_t dataOffset = dataEnd + 4;
    if (dataOffset > n) {
        return false; // the size field is not wholly inside the bytes read
    }
    WaveFormat format;
    if (!ReadRecord(source, static_cast<std::uint64_t>(recordOffset), kRecordExtensible, format)) {
        return false;
    }
    layout.format = format;
    layout.iDataOffset = static_cast<std::uint64_t>(dataOffset);
    layout.iDeclaredSize = GetLE32(buffer.data() + dataEnd);
    layout.bSizeUnknown = layout.iDeclaredSize == kUnknownSize;
    layout.iDataSize =
        DataPresent(source.Size(), layout.iDataOffset, layout.iDeclaredSize, layout.bSizeUnknown);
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
    Found found;
    if (WalkChunks(source, found) == Walk::Broken) {
        return ScanForTags(source, layout);
    }
    WaveFormat format;
    if (found.fmtSize < kRecordMin || !ReadRecord(source, found.fmtBody, found.fmtSize, format)) {
        return false;
    }
    layout.format = format;
    layout.iDataOffset = found.dataBody;
    layout.iDeclaredSize = found.dataSize.size;
    layout.bSizeUnknown = found.dataSize.unknown;
    layout.iDataSize =
        DataPresent(source.Size(), found.dataBody, found.dataSize.size, found.dataSize.unknown);
    layout.bChunkWalk = true;
    layout.bRf64 = found.rf64;
    return true;
}

std::int32_t BytesPerSample(const WaveFormat& format) {
    return (format.iBitsPerSample + 7) / 8;
}

// Computed from channels and bits; the stored iBlockAlign is not used. Even the largest 16-bit
// fields give a product that fits 32 bits.
std::int32_t FrameSize(const WaveFormat& format) {
    return format.iChannels * BytesPerSample(format);
}

std::int64_t FrameCount(const WaveLayout& layout) {
    const std::int32_t frameSize = FrameSize(layout.format);
    return frameSize > 0 ? static_cast<std::int64_t>(layout.iDataSize / frameSize) : 0;
}

bool IsPcmWave(const WaveFormat& format) {
    return format.iFormatTag == kWaveFormatPcm ||
           (format.iFormatTag == kWaveFormatExtensible && format.iSubFormat == kWaveFormatPcm);
}

std::string WaveFormatProblem(const WaveFormat& format) {
    if (!IsPcmWave(format)) {
        const std::uint16_t tag =
            format.iFormatTag == kWaveFormatExtensible ? format.iSubFormat : format.iFormatTag;
        const char* name = FormatTagName(tag);
        std::string what = format.iFormatTag == kWaveFormatExtensible
                               ? "WAVE_FORMAT_EXTENSIBLE with sub-format "
                               : "format tag ";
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
    if (frameSize < 1 || frameSize > 4) {
        return std::to_string(format.iBitsPerSample) + "-bit samples with " +
               std::to_string(format.iChannels) + " channels";
    }
    return {};
}

bool IsSupportedWaveFormat(const WaveFormat& format) {
    return WaveFormatProblem(format).empty();
}

std::int64_t ReadWaveHeader(const std::string& fileName, WaveFormat& format,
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
    return static_cast<std::int64_t>(layout.iDataSize);
}
