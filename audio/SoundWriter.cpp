#include "audio/SoundWriter.h"

#include "audio/FlacWriter.h"
#include "audio/LittleEndian.h"
#include "audio/PieceStream.h"
#include "audio/SndfileLibrary.h"
#include "audio/Sound.h"
#include "audio/WaveWriter.h"
#include "block/Block.h"
#include "block/ScaledSamples.h"
#include "system/Parallel.h"
#include "system/SafeFile.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes converted and written at a time.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;
// The 32-bit size fields of WAV and AIFF, with room for libsndfile's
// headers.
constexpr std::int64_t kMax32BitData = 0xFFFFFFFFll - 4096;
constexpr std::int32_t kMaxFlacRate = 655350;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The size is compared first because the subtraction is unsigned and would wrap for a name shorter
// than the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Threads that convert a WAV or libsndfile output: the conversion is quick
// beside the writing, which goes on one thread at a time.
constexpr int kMostConvertingThreads = 5;

// The output's pieces, converted on the output's threads and written in
// order: a quarter of a megabyte each, so that a write call moves a good
// deal at once.
bool Stream(const SoundOutput& out, std::size_t sampleBytes, const FrameSource& source,
            const PieceSink& write) {
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(out.channels);
    const PieceLayout layout{out.frames, static_cast<std::int64_t>(kPieceBytes / frameBytes),
                             frameBytes,
                             std::min(ResolveThreads(out.threads), kMostConvertingThreads)};
    return StreamPieces(
        layout,
        [&source](std::int64_t first, std::int32_t count, void* to, PieceThread&) {
            source(first, count, to);
        },
        write);
}

// The samples of out after a WAV header of our own, little-endian, the
// pieces converted as they are written; Sample is std::int16_t or float.
template <typename Sample>
bool WriteWaveSamples(FileSink& sink, const SoundOutput& out, const std::uint8_t* header,
                      std::size_t headerSize) {
    if (!sink.Write(header, headerSize)) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    return Stream(
        out, sizeof(Sample), out.source, [&](std::int64_t, std::int32_t frames, const void* piece) {
            const auto* samples = static_cast<const Sample*>(piece);
            const std::size_t count = static_cast<std::size_t>(frames) * out.channels;
            const void* data = samples;
            // On a little-endian host the samples already are the
            // file's bytes.
            if constexpr (std::endian::native != std::endian::little) {
                bytes.resize(sizeof(Sample) * count);
                for (std::size_t i = 0; i < count; ++i) {
                    if constexpr (sizeof(Sample) == 2) {
                        PutLE16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
                    } else {
                        PutLE32(bytes.data() + 4 * i, std::bit_cast<std::uint32_t>(samples[i]));
                    }
                }
                data = bytes.data();
            }
            return sink.Write(data, sizeof(Sample) * count);
        });
}

// Our canonical 16-bit WAV file: MakeWaveHeader's header, then the samples.
bool WriteWave16(FileSink& sink, const SoundOutput& out) {
    const auto header = MakeWaveHeader(static_cast<std::int32_t>(out.frames * out.channels),
                                       static_cast<std::int16_t>(out.channels), out.sampleRate);
    return WriteWaveSamples<std::int16_t>(sink, out, header.data(), header.size());
}

// A float WAV file as non-PCM WAV files are to be written: the format
// record with its extension size (0), a fact chunk with the frame count,
// then the samples. The size limits of Refusal keep every field in 32 bits.
bool WriteWaveFloat(FileSink& sink, const SoundOutput& out) {
    constexpr std::uint16_t kIeeeFloat = 3;
    const auto channels = static_cast<std::uint32_t>(out.channels);
    const auto frames = static_cast<std::uint32_t>(out.frames);
    const std::uint32_t dataBytes = frames * channels * 4;
    std::uint8_t h[58] = {};
    std::memcpy(h, "RIFF", 4);
    PutLE32(h + 4, 50 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 18);
    PutLE16(h + 20, kIeeeFloat);
    PutLE16(h + 22, static_cast<std::uint16_t>(channels));
    PutLE32(h + 24, static_cast<std::uint32_t>(out.sampleRate));
    PutLE32(h + 28, static_cast<std::uint32_t>(out.sampleRate) * channels * 4);
    PutLE16(h + 32, static_cast<std::uint16_t>(channels * 4));
    PutLE16(h + 34, 32);
    PutLE16(h + 36, 0);
    std::memcpy(h + 38, "fact", 4);
    PutLE32(h + 42, 4);
    PutLE32(h + 46, frames);
    std::memcpy(h + 50, "data", 4);
    PutLE32(h + 54, dataBytes);
    return WriteWaveSamples<float>(sink, out, h, sizeof h);
}

// libsndfile's view of the temporary file: writes through the sink, so that
// the first error is kept; seeks on its descriptor.
struct SinkFile {
    static sf_count_t Length(void* user) {
        struct stat st {};
        return ::fstat(static_cast<FileSink*>(user)->Descriptor(), &st) == 0 ? st.st_size : -1;
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        auto* sink = static_cast<FileSink*>(user);
        const off_t at = ::lseek(sink->Descriptor(), offset, whence);
        if (at < 0) {
            // libsndfile does not hand back our errno, so it is stored in the sink before another
            // call can overwrite it.
            sink->Fail(errno);
        }
        return at;
    }
    // The file is opened for writing, so there is nothing to deliver; 0 reads as the end of the
    // file.
    static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
        // A write counts as whole or not at all: after a partial failure libsndfile is told 0, and
        // the sink holds the reason.
        return static_cast<FileSink*>(user)->Write(ptr, static_cast<std::size_t>(count)) ? count
                                                                                         : 0;
    }
    static sf_count_t Tell(void* user) {
        return ::lseek(static_cast<FileSink*>(user)->Descriptor(), 0, SEEK_CUR);
    }
};

// The order of the functions is that of libsndfile's struct. The table has no state of its own:
// the sink arrives through the user pointer, so all writes can share it. It is not const because
// libsndfile takes a plain pointer.
SF_VIRTUAL_IO g_WriteIO = {&SinkFile::Length, &SinkFile::Seek, &SinkFile::Read, &SinkFile::Write,
                           &SinkFile::Tell};

int SndfileFormat(const OutputFormat& format) {
    // Wider than 16 bits, WAV files are WAVE_FORMAT_EXTENSIBLE, as the
    // format asks and as other programs write them.
    const int container = format.container == SoundContainer::Flac   ? SF_FORMAT_FLAC
                          : format.container == SoundContainer::Aiff ? SF_FORMAT_AIFF
                                                                     : SF_FORMAT_WAVEX;
    const int encoding = format.encoding == SampleEncoding::Pcm16   ? SF_FORMAT_PCM_16
                         : format.encoding == SampleEncoding::Pcm24 ? SF_FORMAT_PCM_24
                                                                    : SF_FORMAT_FLOAT;
    // libsndfile keeps the container and the sample encoding in separate bits of one number, so
    // they can be joined with an or.
    return container | encoding;
}

// Writes the pieces with libsndfile; false on any failure, whose errno the
// sink keeps when the system gave one.
bool WriteWithSndfile(FileSink& sink, const OutputFormat& format, const SoundOutput& out) {
    const SndfileApi* api = Sndfile();
    SF_INFO info{};
    info.samplerate = out.sampleRate;
    info.channels = out.channels;
    info.format = SndfileFormat(format);
    SNDFILE* sf = api->open_virtual(&g_WriteIO, SFM_WRITE, &info, &sink);
    if (sf == nullptr) {
        return false;
    }
    const SampleEncoding encoding = format.encoding;
    const std::int32_t channels = out.channels;
    const auto convert = [&](std::int64_t first, std::int32_t n, void* to) {
        out.source(first, n, to);
        if (encoding == SampleEncoding::Pcm24) {
            // libsndfile's integers are 32 bits wide; 24-bit files keep the
            // upper 24.
            auto* ints = static_cast<std::int32_t*>(to);
            for (std::int64_t i = 0; i < std::int64_t{n} * channels; ++i) {
                ints[i] *= 256;
            }
        }
    };
    const bool ok = Stream(
        out, SampleSize(encoding), convert, [&](std::int64_t, std::int32_t n, const void* piece) {
            sf_count_t written = 0;
            switch (encoding) {
            case SampleEncoding::Pcm16:
                written = api->writef_short(sf, static_cast<const short*>(piece), n);
                break;
            case SampleEncoding::Pcm24:
                written = api->writef_int(sf, static_cast<const int*>(piece), n);
                break;
            case SampleEncoding::Float32:
                written = api->writef_float(sf, static_cast<const float*>(piece), n);
                break;
            }
            return written == n && sink.Error() == 0;
        });
    // The close completes the header; its failure is the file's.
    return api->close(sf) == 0 && ok && sink.Error() == 0;
}

// Gives the first reason not to write, or an empty string. The writers rely on it: at least one
// channel, a positive rate, a source that can be called and a size the header can express.
std::string Refusal(const std::string& fileName, const OutputFormat& format,
                    const SoundOutput& out) {
    if (fileName.empty()) {
        return "no file name";
    }
    if (std::string why = format.Refusal(); !why.empty()) {
        return why;
    }
    if (out.channels < 1 || out.sampleRate < 1 || out.frames < 0 || !out.source) {
        return "no sound to write";
    }
    if (format.container == SoundContainer::Flac && out.sampleRate > kMaxFlacRate) {
        return "FLAC holds sample rates up to " + std::to_string(kMaxFlacRate) + " Hz";
    }
    // Bytes in the file, not in memory: a 24-bit sample counts 3 here, where SampleSize says 4.
    const std::int64_t perFrame =
        static_cast<std::int64_t>(out.channels) * (format.encoding == SampleEncoding::Pcm16   ? 2
                                                   : format.encoding == SampleEncoding::Pcm24 ? 3
                                                                                              : 4);
    // The RIFF size field of our 16-bit WAV files counts 36 bytes of header besides the data, so
    // the data may take the rest of the 32 bits. FLAC has no such field, and its limit is merely a
    // very large number.
    const std::int64_t limit =
        format.container == SoundContainer::Flac ? INT64_MAX / 8
        : format.encoding == SampleEncoding::Pcm16 && format.container == SoundContainer::Wav
            ? 0xFFFFFFFFll - 36
            : kMax32BitData;
    // The limit is divided instead of multiplying the frames, which could overflow. Stereo 16-bit
    // WAV allows 4294967259 / 4 = 1073741814 frames.
    if (out.frames > limit / perFrame) {
        return "more samples than " + WithArticle(format.Describe()) + " file can hold";
    }
    return {};
}

} // namespace

std::string OutputFormat::Describe() const {
    const std::string bits = encoding == SampleEncoding::Pcm16   ? "16-bit"
                             : encoding == SampleEncoding::Pcm24 ? "24-bit"
                                                                 : "32-bit float";
    const std::string kind = container == SoundContainer::Flac   ? "FLAC"
                             : container == SoundContainer::Aiff ? "AIFF"
                                                                 : "WAV";
    return bits + " " + kind;
}

std::string OutputFormat::Refusal() const {
    if (container == SoundContainer::Flac && encoding == SampleEncoding::Float32) {
        return "FLAC holds 16- or 24-bit integer samples, not floats";
    }
    return {};
}

// The case of the letters does not matter: "Take.FLAC" gives FLAC. A name with another extension,
// or none, gives WAV.
SoundContainer ContainerForName(const std::string& fileName) {
    const std::string name = Lower(fileName);
    if (EndsWith(name, ".flac")) {
        return SoundContainer::Flac;
    }
    if (EndsWith(name, ".aif") || EndsWith(name, ".aiff")) {
        return SoundContainer::Aiff;
    }
    return SoundContainer::Wav;
}

// The size in the buffers a source fills. 24-bit samples travel in 32-bit integers, so they share
// the 4 bytes of floats.
std::size_t SampleSize(SampleEncoding encoding) {
    return encoding == SampleEncoding::Pcm16 ? sizeof(std::int16_t) : 4;
}

void LoadWriterFor(const OutputFormat& format) {
    if (format.container == SoundContainer::Flac && FlacPiecesAvailable()) {
        return;
    }
    const bool ours =
        format.container == SoundContainer::Wav &&
        (format.encoding == SampleEncoding::Pcm16 || format.encoding == SampleEncoding::Float32);
    if (!ours) {
        (void)Sndfile();
    }
}

Result<void> WriteSoundFile(const std::string& fileName, const OutputFormat& format,
                            const SoundOutput& output) {
    if (std::string why = Refusal(fileName, format, output); !why.empty()) {
        return FileError{kCanNotCreateText + fileName, std::move(why), fileName, 0};
    }
    const bool wav16 =
        format.container == SoundContainer::Wav && format.encoding == SampleEncoding::Pcm16;
    const bool wavFloat = format.container == SoundContainer::Wav &&
                          format.encoding == SampleEncoding::Float32 && output.channels <= 2;
    const bool ours = wav16 || wavFloat;
    // FLAC in pieces on every thread where libFLAC is there to do it.
    const bool flacPieces = format.container == SoundContainer::Flac && output.channels <= 8 &&
                            output.frames > 0 && FlacPiecesAvailable();
    if (std::string missing; !ours && !flacPieces && Sndfile(&missing) == nullptr) {
        return FileError{kCanNotCreateText + fileName, missing, fileName, 0};
    }
    return SafeReplace(fileName, [&](FileSink& sink) {
        // The buffers of the conversion are the only memory the write takes;
        // without them the temporary file goes and the old file stays.
        try {
            if (flacPieces) {
                return WriteFlacPieces(sink, format.encoding, output);
            }
            return wav16      ? WriteWave16(sink, output)
                   : wavFloat ? WriteWaveFloat(sink, output)
                              : WriteWithSndfile(sink, format, output);
        } catch (const std::bad_alloc&) {
            sink.Fail(ENOMEM);
            return false;
        }
    });
}

Result<void> WriteSoundStream(int fd, const std::string& name, const OutputFormat& format,
                              const SoundOutput& output) {
    const std::string text = "Can not write " + name;
    std::string why = Refusal(name, format, output);
    if (why.empty() &&
        (format.container != SoundContainer::Wav || format.encoding != SampleEncoding::Pcm16)) {
        // The other formats need libsndfile, which seeks back to complete the header, and a pipe
        // can not seek.
        why = "a stream takes 16-bit WAV only; name a file for " + format.Describe();
    }
    if (!why.empty()) {
        return FileError{text, std::move(why), name, 0};
    }
    FileSink sink(fd);
    bool written = false;
    try {
        written = WriteWave16(sink, output);
    } catch (const std::bad_alloc&) {
        sink.Fail(ENOMEM);
    }
    if (!written) {
        // EIO stands in when the write failed without leaving an error number, so the message does
        // not report error 0.
        return SystemError(text, name, sink.Error() != 0 ? sink.Error() : EIO);
    }
    return {};
}

// The result refers to the blocks by pointer and copies just the list, so the blocks must live
// until the writing is done. The first block's length serves for all of them. With no channels the
// output has 0 channels, which Refusal turns down.
SoundOutput ScaledBlocksOutput(const std::vector<const Block*>& channels, std::int32_t sampleRate,
                               double peak, SampleEncoding encoding, int threads) {
    return {static_cast<std::int32_t>(channels.size()), sampleRate,
            channels.empty() ? 0 : channels.front()->GetSize(),
            [channels, peak, encoding](std::int64_t first, std::int32_t n, void* out) {
                // The encoding fixed here decides how wide the written samples are, while the
                // writer sizes its buffers from the format. The two must agree.
                switch (encoding) {
                case SampleEncoding::Pcm16:
                    return ScaleResult16(channels, peak, first, n, static_cast<std::int16_t*>(out));
                case SampleEncoding::Pcm24:
                    return ScaleResult24(channels, peak, first, n, static_cast<std::int32_t*>(out));
                case SampleEncoding::Float32:
                    return ScaleResultFloat(channels, peak, first, n, static_cast<float*>(out));
                }
            },
            threads};
}

Result<void> WriteScaledBlocks(const std::string& fileName, const OutputFormat& format,
                               const std::vector<const Block*>& channels, std::int32_t sampleRate,
                               double peak, int threads) {
    // Taking the encoding from the format keeps the source and the writer's buffers in step.
    return WriteSoundFile(fileName, format,
                          ScaledBlocksOutput(channels, sampleRate, peak, format.encoding, threads));
}
