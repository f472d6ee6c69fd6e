// Finding the format record and the sample data of a WAV file.
//
// The chunks are found by walking the RIFF chunk list (the 12-byte RIFF
// header, then tag + 32-bit size, each chunk padded to an even size), so that
// the word "data" inside metadata is never taken for the samples and the
// data chunk may lie anywhere in the file. Only when that list is broken
// (no RIFF/WAVE header, a chunk running past the end before both chunks were
// seen) do we fall back to searching the first 10000 bytes for the tags, as
// older versions of the program did; every file that search read correctly
// reads the same either way.
//
// Sizes are unsigned, so that a RIFF data chunk holds up to 4 GiB - 1; an
// RF64 (or BW64) file takes the sizes of its ds64 chunk, beyond 4 GiB. A
// data size of 0xFFFFFFFF in a RIFF file is the "unknown length" of
// streaming writers: the samples run to the end of the file, however long.
// Every size taken from the file is checked against the bytes really there:
// a data size past the end of the file yields the bytes present, so a short
// file can never make the reader allocate more than the file can justify.
//
// Pure functions over a WaveSource; no state, safe on any thread.
#pragma once

#include "audio/WaveSource.h"

#include <cstdint>
#include <string>

constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
// Bytes of the header that the fallback search looks at.
constexpr std::int32_t kWaveScanBytes = 10000;

// The format record that follows the "fmt " chunk's size field. The 18
// bytes of the classic record, and for WAVE_FORMAT_EXTENSIBLE the format tag
// of its sub-format.
struct WaveFormat {
    std::uint16_t iFormatTag = 0;
    std::uint16_t iChannels = 0;
    std::uint32_t iSamplesPerSec = 0;
    std::uint32_t iAvgBytesPerSec = 0;
    std::uint16_t iBlockAlign = 0;
    std::uint16_t iBitsPerSample = 0;
    std::uint16_t iExtraSize = 0; // 0 when the record holds only 16 bytes
    // For kWaveFormatExtensible: the tag in the sub-format GUID when it is
    // one of the standard ones (1 for PCM); 0 otherwise.
    std::uint16_t iSubFormat = 0;
};

// Where the parts of a file are.
struct WaveLayout {
    WaveFormat format;
    std::uint64_t iDataOffset = 0; // first byte of the samples
    // Bytes of sample data present: the declared size, or the bytes up to
    // the end of the file when it declares more (or the unknown length).
    std::uint64_t iDataSize = 0;
    // The size as stored: the data chunk's size field, or an RF64 file's
    // data size from its ds64 chunk.
    std::uint64_t iDeclaredSize = 0;
    // The writer did not know the length (0xFFFFFFFF, or an RF64 file's
    // missing or empty ds64 size): the samples run to the end of the file.
    bool bSizeUnknown = false;
    bool bChunkWalk = false; // false: found by the fallback search
    bool bRf64 = false;      // an RF64 or BW64 file, walked with its ds64 sizes
};

// Returns i + 4 for the first offset i in 0 .. count-1 at which the four
// bytes of tag occur in buffer, 0 when there is none or count <= 0. Offsets
// advance one byte at a time. buffer holds at least count + 3 bytes.
std::int32_t FindTag(const std::uint8_t* buffer, const char* tag, std::int32_t count);

// Finds the format record and the data chunk. False when the file has no
// usable pair of them: a tag that neither the walk nor the search finds, a
// data size field not wholly inside the file, or a format record shorter
// than 16 bytes.
bool LocateWave(WaveSource& source, WaveLayout& layout);

// Whether the format is integer PCM: tag 1, or WAVE_FORMAT_EXTENSIBLE with
// the PCM sub-format.
bool IsPcmWave(const WaveFormat& format);
// Whether the reader converts this format: PCM, or WAVE_FORMAT_EXTENSIBLE
// with the PCM sub-format; 1 byte per sample with 1 to 4 channels, or 2
// bytes per sample with 1 or 2; a sample rate from 1 to INT32_MAX.
bool IsSupportedWaveFormat(const WaveFormat& format);
// Why the reader refuses a format, in a few words ("24-bit samples", "format
// tag 6 (A-law)"); empty for a supported one. For front ends that can say
// more than the reader's message.
std::string WaveFormatProblem(const WaveFormat& format);

// Bytes per sample and bytes per frame. A sample takes its bits rounded up
// to whole bytes, as WAV files store them: 12-bit samples fill two bytes
// each (their top 12 bits), 4-bit ones one byte.
std::int32_t BytesPerSample(const WaveFormat& format);
std::int32_t FrameSize(const WaveFormat& format);
// Whole frames in the data present; 0 for a frame size of 0.
std::int64_t FrameCount(const WaveLayout& layout);

// Opens fileName, fills format and, when dataOffset is not null, the data
// offset. Returns the data size present, 0 when the file cannot be opened
// or LocateWave fails.
std::int64_t ReadWaveHeader(const std::string& fileName, WaveFormat& format,
                            std::int64_t* dataOffset);
