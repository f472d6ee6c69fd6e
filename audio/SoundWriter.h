// Writing sound files: 16-bit PCM WAV with our own canonical 44-byte header
// (WaveWriter.h, byte for byte as it has always been written), mono and
// stereo float WAV with our own header too (the 18-byte format record of a
// non-PCM file and a fact chunk, as readers such as sox expect), 24-bit
// WAV, float WAV of more channels, FLAC and AIFF through libsndfile.
//
// The samples come from a FrameSource, piece by piece, so that a result is
// converted while it is written and never held twice. Every file goes
// through SafeReplace (system/SafeFile.h): a temporary file beside the
// target, every write and the close checked, then the rename; on failure
// the old file is left as it was and the error is "Can not create <name>"
// with the reason. libsndfile writes through its virtual I/O onto that
// temporary file.
//
// Any thread; the FrameSource is called on the writing thread, or on the
// converting threads the output asks for (PieceStream.h).
#pragma once

#include "system/FileError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Block;

enum class SoundContainer : std::uint8_t { Wav, Flac, Aiff };
enum class SampleEncoding : std::uint8_t { Pcm16, Pcm24, Float32 };

struct OutputFormat {
    SoundContainer container = SoundContainer::Wav;
    SampleEncoding encoding = SampleEncoding::Pcm16;

    // "16-bit WAV", "24-bit FLAC", "32-bit float WAV".
    std::string Describe() const;
    // Why the container cannot hold the encoding (FLAC holds no floats);
    // empty when it can.
    std::string Refusal() const;
};

// The container a file's name asks for: FLAC for ".flac", AIFF for ".aif"
// and ".aiff" (in any case), WAV for every other name.
SoundContainer ContainerForName(const std::string& fileName);

// Fills frames first .. first + count - 1 into out, channels interleaved,
// as the encoding's samples: std::int16_t for Pcm16, std::int32_t holding a
// 24-bit value (-8388608 .. 8388607) for Pcm24, float (full scale 1.0) for
// Float32. With more than one thread it is called for distinct pieces from
// several threads at once.
using FrameSource = std::function<void(std::int64_t first, std::int32_t count, void* out)>;

struct SoundOutput {
    std::int32_t channels = 1;
    std::int32_t sampleRate = 0;
    std::int64_t frames = 0;
    FrameSource source;
    // Threads that convert the pieces ahead of the writing (0: one per
    // CPU); the file is the same for any count.
    int threads = 1;
};

// Loads the library that writes the format's files for a mono or stereo
// result (libFLAC for FLAC, libsndfile for every other format but our
// 16-bit and float WAV) unless it is loaded already, so that a write does
// not wait for it: for a thread of its own while the sound to write is
// being made, before its channels are known. Any thread.
void LoadWriterFor(const OutputFormat& format);

// Refused like a file that cannot be created: an empty name, fewer than 1
// channel, a sample rate below 1, a format the container cannot hold, or
// more frames than its sizes can count.
Result<void> WriteSoundFile(const std::string& fileName, const OutputFormat& format,
                            const SoundOutput& output);

// The same 16-bit WAV file written straight to an open descriptor
// (standard output): header and samples in order, nothing temporary,
// nothing to seek, so no other format. name is what the error names: "Can
// not write <name>" and the system's reason.
Result<void> WriteSoundStream(int fd, const std::string& name, const OutputFormat& format,
                              const SoundOutput& output);

// Blocks of one length (one or two channels) scaled with one factor, so
// that peak (finite and > 0, from ResultPeak in block/ScaledSamples.h) maps
// to full scale, converted piece by piece as they are written: what the
// morph's result becomes.
SoundOutput ScaledBlocksOutput(const std::vector<const Block*>& channels, std::int32_t sampleRate,
                               double peak, SampleEncoding encoding, int threads = 1);
Result<void> WriteScaledBlocks(const std::string& fileName, const OutputFormat& format,
                               const std::vector<const Block*>& channels, std::int32_t sampleRate,
                               double peak, int threads = 1);

// Bytes per sample of the encoding in memory (2, 4 or 4).
std::size_t SampleSize(SampleEncoding encoding);
