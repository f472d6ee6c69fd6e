// Sound files for the tests, made by other tools: sox (WAV 24/32f, FLAC,
// AIFF, Ogg Vorbis) and libsndfile itself (MP3, Opus, which sox does not
// write). Test helpers; any thread.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace soundfiles {

// Runs sox with args (a shell command line after "sox -D -q"); true on success.
inline bool Sox(const std::string& args) {
    return std::system(("sox -D -q " + args + " 2>/dev/null").c_str()) == 0;
}

inline bool HaveSox() {
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

// The reference FLAC tool (package flac).
inline bool HaveFlacTool() {
    return std::system("flac --version >/dev/null 2>&1") == 0;
}

// Writes interleaved floats (full scale 1.0) with libsndfile in format.
inline bool WriteSndfile(const std::string& path, int format, int rate, int channels,
                         const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

// The first `keep` bytes of a file, or the file with `count` bytes from
// `at` on overwritten by a fixed pattern.
inline void CutFile(const std::string& from, const std::string& to, std::size_t keep) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::min(keep, bytes.size()));
    std::ofstream(to, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void DamageFile(const std::string& from, const std::string& to, std::size_t at,
                       std::size_t count) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t x = 12345;
    for (std::size_t i = at; i < std::min(bytes.size(), at + count); ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    std::ofstream(to, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::size_t FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<std::size_t>(in.tellg());
}

} // namespace soundfiles
