#include "audio/FlacWriter.h"

#include "audio/PieceStream.h"
#include "system/Parallel.h"
#include "system/SafeFile.h"

#include <FLAC/stream_encoder.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// FLAC blocks of kBlockSize frames (libFLAC's and libsndfile's usual block
// size), cut into pieces of whole blocks. A frame does not depend on the
// blocks around it, so the pieces can be cut anywhere between blocks and
// the file stays the same: they are cut so that every thread gets about
// kPiecesPerThread of them, for an even share at the end, but no longer
// than kMostBlocks (a slot's memory) and no shorter than kLeastBlocks (each
// piece is a write of its own, and a hand-over between threads).
constexpr std::uint32_t kBlockSize = 4096;
constexpr std::int64_t kPiecesPerThread = 4;
constexpr std::int64_t kMostBlocks = 32;
constexpr std::int64_t kLeastBlocks = 2;
// libFLAC's compression levels: 16-bit samples at level 5 (flac's default:
// linear prediction up to order 8); 24-bit ones at level 2, the fixed
// predictors only, as on 24 bits libFLAC's linear prediction costs a fifth
// more time for files about 1 % (up to 4 %) smaller, a morph's result
// being mostly noise in its low bits. Both judge mid-side stereo frame by
// frame, never from the frames before (levels 1 and 4 would).
constexpr std::uint32_t kLevel16 = 5;
constexpr std::uint32_t kLevel24 = 2;
// Bytes a piece's slot holds: its frames. A FLAC frame is at most its
// samples stored verbatim (4 bytes each is more than enough) and a header.
constexpr std::size_t kFrameSlack = 64;

struct FlacApi {
    decltype(&FLAC__stream_encoder_new) create;
    decltype(&FLAC__stream_encoder_delete) destroy;
    decltype(&FLAC__stream_encoder_set_channels) setChannels;
    decltype(&FLAC__stream_encoder_set_bits_per_sample) setBits;
    decltype(&FLAC__stream_encoder_set_sample_rate) setRate;
    decltype(&FLAC__stream_encoder_set_compression_level) setLevel;
    decltype(&FLAC__stream_encoder_set_blocksize) setBlockSize;
    decltype(&FLAC__stream_encoder_init_stream) init;
    decltype(&FLAC__stream_encoder_process) process;
    decltype(&FLAC__stream_encoder_finish) finish;
    // Not in every version's public header; only saves the pieces' own
    // signatures, which are not used.
    FLAC__bool (*setMd5)(FLAC__StreamEncoder*, FLAC__bool) = nullptr;
};

// A FLAC stream holds up to 8 channels.
constexpr std::size_t kMostChannels = 8;

// Interleaved samples parted into one run of frames per channel, as
// libFLAC takes them.
template <typename Sample>
void Deinterleave(const Sample* in, std::size_t frames, std::size_t channels, FLAC__int32* out) {
    if (channels == 1) {
        std::copy(in, in + frames, out);
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            out[c * frames + i] = in[i * channels + c];
        }
    }
}

const FlacApi* LoadFlac(std::string* why) {
    static const FlacApi* const api = []() -> const FlacApi* {
        void* library = dlopen("libFLAC.so.12", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            library = dlopen("libFLAC.so.8", RTLD_NOW | RTLD_LOCAL);
        }
        if (library == nullptr) {
            return nullptr;
        }
        static FlacApi loaded;
        const auto get = [library](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(library, name));
            return f != nullptr;
        };
        const bool all = get(loaded.create, "FLAC__stream_encoder_new") &&
                         get(loaded.destroy, "FLAC__stream_encoder_delete") &&
                         get(loaded.setChannels, "FLAC__stream_encoder_set_channels") &&
                         get(loaded.setBits, "FLAC__stream_encoder_set_bits_per_sample") &&
                         get(loaded.setRate, "FLAC__stream_encoder_set_sample_rate") &&
                         get(loaded.setLevel, "FLAC__stream_encoder_set_compression_level") &&
                         get(loaded.setBlockSize, "FLAC__stream_encoder_set_blocksize") &&
                         get(loaded.init, "FLAC__stream_encoder_init_stream") &&
                         get(loaded.process, "FLAC__stream_encoder_process") &&
                         get(loaded.finish, "FLAC__stream_encoder_finish");
        get(loaded.setMd5, "FLAC__stream_encoder_set_do_md5");
        return all ? &loaded : nullptr;
    }();
    if (api == nullptr && why != nullptr) {
        *why = "libFLAC (libFLAC.so.12) cannot be loaded";
    }
    return api;
}

// The checksums of FLAC frames: CRC-8 (x^8 + x^2 + x + 1) of the header,
// CRC-16 (x^16 + x^15 + x^2 + 1) of the whole frame, both from 0, most
// significant bit first.
struct CrcTables {
    std::array<std::uint8_t, 256> crc8{};
    std::array<std::uint16_t, 256> crc16{};
    CrcTables() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c8 = i;
            unsigned c16 = i << 8;
            for (int b = 0; b < 8; ++b) {
                c8 = (c8 & 0x80) != 0 ? (c8 << 1) ^ 0x07 : c8 << 1;
                c16 = (c16 & 0x8000) != 0 ? (c16 << 1) ^ 0x8005 : c16 << 1;
            }
            crc8[i] = static_cast<std::uint8_t>(c8);
            crc16[i] = static_cast<std::uint16_t>(c16);
        }
    }
};

const CrcTables& Crc() {
    static const CrcTables tables;
    return tables;
}

std::uint8_t Crc8(const std::uint8_t* p, std::size_t n) {
    std::uint8_t c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        c = Crc().crc8[c ^ p[i]];
    }
    return c;
}

std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
    std::uint16_t c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        c = static_cast<std::uint16_t>((c << 8) ^ Crc().crc16[(c >> 8) ^ p[i]]);
    }
    return c;
}

// a * b mod the CRC-16 polynomial, both as polynomials over GF(2) of
// degree below 16.
std::uint16_t MultiplyCrc16(std::uint16_t a, std::uint16_t b) {
    std::uint32_t r = 0;
    for (int bit = 15; bit >= 0; --bit) {
        r <<= 1;
        if ((r & 0x10000) != 0) {
            r ^= 0x18005;
        }
        if (((b >> bit) & 1) != 0) {
            r ^= a;
        }
    }
    return static_cast<std::uint16_t>(r);
}

// The CRC-16 register c after n more zero bytes: c * x^(8n).
std::uint16_t AdvanceCrc16(std::uint16_t c, std::size_t n) {
    std::uint16_t power = 0x0100; // x^8
    for (; n > 0; n >>= 1) {
        if ((n & 1) != 0) {
            c = MultiplyCrc16(c, power);
        }
        power = MultiplyCrc16(power, power);
    }
    return c;
}

// The frame number of a fixed-block-size stream as the frame header codes
// it (UTF-8's scheme, up to 31 bits); its length.
std::size_t CodeNumber(std::uint32_t n, std::uint8_t* out) {
    if (n < 0x80) {
        out[0] = static_cast<std::uint8_t>(n);
        return 1;
    }
    std::size_t bytes = 2;
    while (bytes < 6 && n >= (std::uint32_t{1} << (5 * bytes + 1))) {
        ++bytes;
    }
    for (std::size_t i = bytes - 1; i > 0; --i) {
        out[i] = static_cast<std::uint8_t>(0x80 | (n & 0x3F));
        n >>= 6;
    }
    out[0] = static_cast<std::uint8_t>((0xFF00 >> bytes) | n);
    return bytes;
}

// The length of the coded number at p (its first byte says).
std::size_t CodedLength(std::uint8_t first) {
    std::size_t bytes = 1;
    for (std::uint8_t mask = 0x80; (first & mask) != 0 && bytes < 7; mask >>= 1) {
        ++bytes;
    }
    return bytes == 1 ? 1 : bytes - 1;
}

// One piece's encoding: its frames, renumbered from firstFrame on in the
// order they come, appended to out.
struct PieceEncoding {
    std::uint32_t firstFrame;
    std::uint8_t* out;
    std::size_t size = 0;
    std::size_t capacity;
    std::uint32_t frames = 0;
    std::uint32_t minFrame = 0xFFFFFFFF, maxFrame = 0;
    bool failed = false;

    // frame: a whole frame as libFLAC made it, numbered as it counts them.
    void Add(const std::uint8_t* frame, std::size_t bytes) {
        // libFLAC hands over each frame whole, from its sync code.
        if (bytes < 6 || frame[0] != 0xFF || frame[1] != 0xF8) {
            failed = true;
            return;
        }
        // Sync, block size and rate, channels and bits: 4 bytes; then the
        // number; then the block size and rate that did not fit their
        // codes; then the header's CRC-8.
        const std::size_t numberLength = CodedLength(frame[4]);
        const std::uint8_t sizeCode = frame[2] >> 4, rateCode = frame[2] & 0x0F;
        const std::size_t extra = (sizeCode == 6   ? 1
                                   : sizeCode == 7 ? 2
                                                   : 0) +
                                  (rateCode == 12                     ? 1
                                   : rateCode == 13 || rateCode == 14 ? 2
                                                                      : 0);
        const std::size_t oldHeader = 4 + numberLength + extra + 1;
        if (numberLength > 6 || bytes < oldHeader + 2) {
            failed = true;
            return;
        }
        std::uint8_t header[4 + 6 + 4 + 1];
        std::memcpy(header, frame, 4);
        const std::size_t coded = CodeNumber(firstFrame + frames, header + 4);
        std::memcpy(header + 4 + coded, frame + 4 + numberLength, extra);
        const std::size_t newHeader = 4 + coded + extra + 1;
        header[newHeader - 1] = Crc8(header, newHeader - 1);
        const std::size_t body = bytes - oldHeader - 2;
        const std::size_t total = newHeader + body + 2;
        if (size + total > capacity) {
            failed = true;
            return;
        }
        std::uint8_t* to = out + size;
        std::memcpy(to, header, newHeader);
        std::memcpy(to + newHeader, frame + oldHeader, body);
        // The CRC-16 is linear: the frame's register after its header runs
        // on through the body, whose own share is the same under either
        // header. So the new sum is the old one with the headers'
        // difference carried over the body, and the body is not read again.
        const std::uint16_t oldCrc =
            static_cast<std::uint16_t>((frame[bytes - 2] << 8) | frame[bytes - 1]);
        const std::uint16_t crc = static_cast<std::uint16_t>(
            oldCrc ^ AdvanceCrc16(static_cast<std::uint16_t>(Crc16(frame, oldHeader) ^
                                                             Crc16(header, newHeader)),
                                  body));
        to[newHeader + body] = static_cast<std::uint8_t>(crc >> 8);
        to[newHeader + body + 1] = static_cast<std::uint8_t>(crc & 0xFF);
        size += total;
        ++frames;
        minFrame = std::min<std::uint32_t>(minFrame, static_cast<std::uint32_t>(total));
        maxFrame = std::max<std::uint32_t>(maxFrame, static_cast<std::uint32_t>(total));
    }
};

// One thread's libFLAC encoder, kept open from piece to piece, as starting
// one costs tens of microseconds on a virtual machine (libFLAC's CPU
// queries trap there). libFLAC sends a block out only once a sample after
// it has come in, so a piece's last block goes out when the first sample
// of the thread's next piece is given to it; the encoder is finished with
// the thread's last piece. A frame does not depend on the blocks before it,
// so the frames are the same as those of one encoder per piece.
class ThreadEncoder {
public:
    ThreadEncoder() = default;
    ThreadEncoder(const ThreadEncoder&) = delete;
    ThreadEncoder& operator=(const ThreadEncoder&) = delete;
    ~ThreadEncoder() {
        if (m_pEncoder != nullptr) {
            // Left open when the stream stopped early: what it still holds
            // goes nowhere as libFLAC finishes it.
            PieceEncoding nowhere{0, nullptr, 0, 0};
            m_pTarget = &nowhere;
            m_pApi->destroy(m_pEncoder);
        }
    }

    // Frames first .. first + count - 1 (their samples, one run per
    // channel) into piece; then the first frame of the thread's next piece
    // (whose first frame claimNext gives once the piece's own samples are
    // in, -1 when there is none; take converts it), or the end. False when
    // libFLAC failed.
    template <typename ClaimNext, typename Take>
    bool Encode(const FlacApi* api, const SoundOutput& out, std::uint32_t bits, std::int64_t first,
                std::int32_t count, const FLAC__int32* const* channels, ClaimNext claimNext,
                Take take, PieceEncoding& piece) {
        m_pApi = api;
        m_pTarget = &piece;
        const bool held = m_iHeld == first;
        if (!held && !Start(out, bits)) {
            return false;
        }
        std::array<const FLAC__int32*, kMostChannels> from{};
        const std::int32_t skip = held ? 1 : 0;
        for (std::size_t c = 0; c < static_cast<std::size_t>(out.channels); ++c) {
            from[c] = channels[c] + skip;
        }
        bool ok = count <= skip ||
                  api->process(m_pEncoder, from.data(), static_cast<std::uint32_t>(count - skip));
        const std::int64_t next = ok ? claimNext() : -1;
        if (next >= 0) {
            std::array<FLAC__int32, kMostChannels> sample{};
            std::array<const FLAC__int32*, kMostChannels> one{};
            take(next, sample.data());
            for (std::size_t c = 0; c < sample.size(); ++c) {
                one[c] = &sample[c];
            }
            ok = ok && api->process(m_pEncoder, one.data(), 1);
            m_iHeld = next;
        } else {
            ok = api->finish(m_pEncoder) && ok;
            m_iHeld = -1;
        }
        if (!ok && m_iHeld >= 0) {
            api->finish(m_pEncoder);
            m_iHeld = -1;
        }
        m_pTarget = nullptr;
        return ok;
    }

private:
    bool Start(const SoundOutput& out, std::uint32_t bits) {
        if (m_iHeld >= 0) {
            // Holds a sample of another piece (not expected): dropped.
            m_pApi->finish(m_pEncoder);
            m_iHeld = -1;
        }
        if (m_pEncoder == nullptr) {
            m_pEncoder = m_pApi->create();
        }
        return m_pEncoder != nullptr && m_pApi->setChannels(m_pEncoder, out.channels) &&
               m_pApi->setBits(m_pEncoder, bits) &&
               m_pApi->setRate(m_pEncoder, static_cast<std::uint32_t>(out.sampleRate)) &&
               m_pApi->setLevel(m_pEncoder, bits == 16 ? kLevel16 : kLevel24) &&
               m_pApi->setBlockSize(m_pEncoder, kBlockSize) &&
               (m_pApi->setMd5 == nullptr || m_pApi->setMd5(m_pEncoder, false)) &&
               m_pApi->init(m_pEncoder, &ThreadEncoder::Write, nullptr, nullptr, nullptr, this) ==
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }

    static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*,
                                                const FLAC__byte* buffer, size_t bytes,
                                                uint32_t samples, uint32_t, void* self) {
        // The stream's own metadata (samples 0) is replaced by ours.
        auto* encoder = static_cast<ThreadEncoder*>(self);
        if (samples > 0 && encoder->m_pTarget != nullptr) {
            encoder->m_pTarget->Add(buffer, bytes);
        }
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    const FlacApi* m_pApi = nullptr;
    FLAC__StreamEncoder* m_pEncoder = nullptr;
    PieceEncoding* m_pTarget = nullptr; // where the frames go
    std::int64_t m_iHeld = -1; // the piece whose first sample it holds; -1: none (finished)
};

// What the pieces tell the STREAMINFO block.
struct PieceSummary {
    std::uint64_t size = 0;
    std::uint32_t minFrame = 0xFFFFFFFF, maxFrame = 0;
    bool failed = false;
};

std::array<std::uint8_t, 4 + 4 + 34> StreamInfo(const SoundOutput& out, std::uint32_t bits,
                                                std::uint32_t minFrame, std::uint32_t maxFrame) {
    std::array<std::uint8_t, 4 + 4 + 34> b{};
    std::memcpy(b.data(), "fLaC", 4);
    // The last (and only) metadata block: STREAMINFO, 34 bytes. The block
    // size is the encoder's, as libFLAC states it also for a shorter
    // last block.
    b[4] = 0x80;
    b[7] = 34;
    std::uint8_t* s = b.data() + 8;
    for (int i = 0; i < 4; i += 2) {
        s[i] = static_cast<std::uint8_t>(kBlockSize >> 8);
        s[i + 1] = static_cast<std::uint8_t>(kBlockSize & 0xFF);
    }
    for (int i = 0; i < 3; ++i) {
        s[4 + i] = static_cast<std::uint8_t>(minFrame >> (16 - 8 * i));
        s[7 + i] = static_cast<std::uint8_t>(maxFrame >> (16 - 8 * i));
    }
    // Rate (20 bits), channels - 1 (3), bits - 1 (5), total frames (36).
    const auto rate = static_cast<std::uint64_t>(out.sampleRate);
    const auto packed = (rate << 44) | (static_cast<std::uint64_t>(out.channels - 1) << 41) |
                        (static_cast<std::uint64_t>(bits - 1) << 36) |
                        (static_cast<std::uint64_t>(out.frames) & 0xFFFFFFFFFull);
    for (int i = 0; i < 8; ++i) {
        s[10 + i] = static_cast<std::uint8_t>(packed >> (56 - 8 * i));
    }
    // s[18 .. 33]: the MD5 signature, not computed.
    return b;
}

} // namespace

bool FlacPiecesAvailable(std::string* why) {
    return LoadFlac(why) != nullptr;
}

bool WriteFlacPieces(FileSink& sink, SampleEncoding encoding, const SoundOutput& out) {
    const FlacApi* api = LoadFlac(nullptr);
    if (api == nullptr || out.channels < 1 ||
        static_cast<std::size_t>(out.channels) > kMostChannels || out.frames < 1 ||
        encoding == SampleEncoding::Float32) {
        return false;
    }
    const std::uint32_t bits = encoding == SampleEncoding::Pcm16 ? 16 : 24;
    const auto channels = static_cast<std::size_t>(out.channels);
    const int threads = ResolveThreads(out.threads);
    const std::int64_t blocks = (out.frames + kBlockSize - 1) / kBlockSize;
    const std::int64_t pieceFrames =
        kBlockSize *
        std::clamp((blocks + threads * kPiecesPerThread - 1) / (threads * kPiecesPerThread),
                   kLeastBlocks, kMostBlocks);
    // Room for the largest piece: 4 bytes a sample, one more a frame for the
    // frames' headers, and a little more for a short sound's one frame.
    const auto largest = static_cast<std::size_t>(std::min(pieceFrames, out.frames));
    const std::size_t frameBytes = channels * 4 + 1 + (kFrameSlack + largest - 1) / largest;
    const std::size_t capacity = largest * frameBytes;
    std::vector<PieceSummary> summaries(
        static_cast<std::size_t>((out.frames + pieceFrames - 1) / pieceFrames));
    // The samples of frames first .. first + count - 1, widened to libFLAC's
    // 32 bits, one run of count per channel.
    const auto take = [&](std::int64_t first, std::int32_t count, FLAC__int32* planes) {
        const auto frames = static_cast<std::size_t>(count);
        thread_local std::vector<FLAC__int32> wide;
        thread_local std::vector<std::int16_t> narrow;
        if (encoding == SampleEncoding::Pcm16) {
            narrow.resize(frames * channels);
            out.source(first, count, narrow.data());
            Deinterleave(narrow.data(), frames, channels, planes);
        } else if (channels == 1) {
            out.source(first, count, planes);
        } else {
            wide.resize(frames * channels);
            out.source(first, count, wide.data());
            Deinterleave(wide.data(), frames, channels, planes);
        }
    };
    std::vector<ThreadEncoder> encoders(static_cast<std::size_t>(threads));
    // Each piece encoded into its slot by its thread's encoder.
    const auto encode = [&](std::int64_t first, std::int32_t count, void* slot,
                            PieceThread& thread) {
        const auto frames = static_cast<std::size_t>(count);
        thread_local std::vector<FLAC__int32> planes;
        planes.resize(frames * channels);
        take(first, count, planes.data());
        std::array<const FLAC__int32*, kMostChannels> channel{};
        for (std::size_t c = 0; c < channels; ++c) {
            channel[c] = planes.data() + c * frames;
        }
        PieceEncoding piece{static_cast<std::uint32_t>(first / kBlockSize),
                            static_cast<std::uint8_t*>(slot), 0, capacity};
        const bool ok = encoders[static_cast<std::size_t>(thread.Index())].Encode(
            api, out, bits, first, count, channel.data(),
            // Only the sound's last piece ends with a short block, and it
            // is never followed.
            [&] { return count % kBlockSize == 0 ? thread.ClaimNext() : -1; },
            [&](std::int64_t at, FLAC__int32* sample) { take(at, 1, sample); }, piece);
        PieceSummary& summary = summaries[static_cast<std::size_t>(first / pieceFrames)];
        summary.failed = !ok || piece.failed;
        summary.size = piece.size;
        summary.minFrame = piece.minFrame;
        summary.maxFrame = piece.maxFrame;
    };
    // The STREAMINFO block needs every frame's size: the frames go out
    // first, after room for it, which is filled in at the end.
    const auto info = StreamInfo(out, bits, 0, 0);
    if (!sink.Write(info.data(), info.size())) {
        return false;
    }
    std::uint32_t minFrame = 0xFFFFFFFF, maxFrame = 0;
    const bool written =
        StreamPieces({out.frames, pieceFrames, frameBytes, threads}, encode,
                     [&](std::int64_t first, std::int32_t, const void* slot) {
                         const PieceSummary& summary =
                             summaries[static_cast<std::size_t>(first / pieceFrames)];
                         if (summary.failed) {
                             sink.Fail(EIO);
                             return false;
                         }
                         minFrame = std::min(minFrame, summary.minFrame);
                         maxFrame = std::max(maxFrame, summary.maxFrame);
                         return sink.Write(slot, summary.size);
                     });
    if (!written) {
        return false;
    }
    // A pipe cannot go back: the STREAMINFO block written first, with the
    // frame sizes unknown (0), is a complete one too.
    if (::lseek(sink.Descriptor(), 0, SEEK_CUR) < 0 && errno == ESPIPE) {
        return sink.Error() == 0;
    }
    const auto done = StreamInfo(out, bits, minFrame, maxFrame);
    errno = 0;
    if (::pwrite(sink.Descriptor(), done.data(), done.size(), 0) !=
        static_cast<ssize_t>(done.size())) {
        sink.Fail(errno != 0 ? errno : EIO);
        return false;
    }
    return sink.Error() == 0;
}
