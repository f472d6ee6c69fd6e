// Hand-made WAV files for tests: chunks put together byte by byte, so that
// a test can build exactly the layout (odd orders, broken sizes, cut-off
// headers) it needs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace wavbytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes Le16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

inline Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// 16-bit samples, little-endian.
inline Bytes Samples16(std::initializer_list<std::int16_t> values) {
    Bytes b;
    for (std::int16_t v : values) {
        b = b + Le16(static_cast<std::uint16_t>(v));
    }
    return b;
}

// A chunk: tag, size (the body's unless given), body, and a pad byte after
// an odd-sized body.
inline Bytes Chunk(const std::string& tag, const Bytes& body, std::int64_t declared = -1) {
    Bytes b =
        Text(tag) + Le32(static_cast<std::uint32_t>(declared < 0 ? body.size() : declared)) + body;
    if (body.size() % 2 != 0) {
        b.push_back(0);
    }
    return b;
}

// The classic format record: 16 bytes, or 18 with a zero extra size.
inline Bytes FmtBody(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits, bool withExtraSize = false) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    Bytes b = Le16(formatTag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) +
              Le16(bits);
    if (withExtraSize) {
        b = b + Le16(0);
    }
    return b;
}

// WAVE_FORMAT_EXTENSIBLE with a standard sub-format (1 PCM, 3 float).
inline Bytes ExtensibleFmtBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                               std::uint16_t subFormat) {
    return FmtBody(0xFFFE, channels, rate, bits) + Le16(22) + Le16(bits) + Le32(0) +
           Le32(subFormat) +
           Bytes{0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
}

// "RIFF", size, "WAVE", then the chunks.
inline Bytes Riff(std::initializer_list<Bytes> chunks) {
    Bytes body = Text("WAVE");
    for (const Bytes& c : chunks) {
        body = body + c;
    }
    return Text("RIFF") + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

// The usual file: a 16-byte fmt chunk, then the data.
inline Bytes SimpleWav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                       const Bytes& data) {
    return Riff({Chunk("fmt ", FmtBody(1, channels, rate, bits)), Chunk("data", data)});
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted: to see that no temporary file is left.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace wavbytes
