#include "audio/SndfileReader.h"

#include "audio/SndfileLibrary.h"
#include "audio/SoundRequest.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Loaded before the first call (SndfileReader::Open).
const SndfileApi& Api() {
    // Dereferenced without a test: Open returns early when the library is absent, so no reader
    // exists without it.
    return *Sndfile();
}

// Frames asked of the decoder at a time, for all channels together.
constexpr std::int64_t kSamplesPerRead = std::int64_t{1} << 16;
// A compressed file is granted this many frames per byte before it has to
// prove it holds more by decoding them; the reservation grows from there.
constexpr std::int64_t kFramesPerCompressedByte = 16;

// libsndfile's view of a WaveSource.
struct VirtualFile {
    WaveSource* source = nullptr;
    // ReadAt takes an absolute offset, so the current position that libsndfile expects of a file
    // is kept here.
    sf_count_t position = 0;
    bool reachedEnd = false; // a read came to the end of the bytes

    static sf_count_t Length(void* user) {
        return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->source->Size());
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        auto* f = static_cast<VirtualFile*>(user);
        const auto size = static_cast<sf_count_t>(f->source->Size());
        sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? size : 0;
        // Tested before adding, as signed overflow is undefined. With a base of 100, an offset
        // above the maximum less 100 is refused.
        if (offset > std::numeric_limits<sf_count_t>::max() - base) {
            return -1;
        }
        const sf_count_t to = base + offset;
        // Only a negative target fails. A position beyond the end is accepted, and the next Read
        // then decides what it yields.
        if (to < 0) {
            return -1;
        }
        f->position = to;
        return to;
    }
    static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
        auto* f = static_cast<VirtualFile*>(user);
        if (count <= 0) {
            return 0;
        }
        const std::size_t got =
            f->source->ReadAt(static_cast<std::uint64_t>(f->position),
                              static_cast<std::uint8_t*>(ptr), static_cast<std::size_t>(count));
        f->position += static_cast<sf_count_t>(got);
        // Fewer bytes than asked for count as the end of the source. Read later uses this flag to
        // choose between "cut short" and "damaged".
        if (static_cast<sf_count_t>(got) < count) {
            f->reachedEnd = true;
        }
        return static_cast<sf_count_t>(got);
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* user) { return static_cast<VirtualFile*>(user)->position; }
};

// Filled by position, so the order must stay that of SF_VIRTUAL_IO: length, seek, read, write,
// tell.
SF_VIRTUAL_IO g_ReadIO = {&VirtualFile::Length, &VirtualFile::Seek, &VirtualFile::Read,
                          &VirtualFile::Write, &VirtualFile::Tell};

// The sub-formats whose samples are 16 bits or fewer: read as 16-bit
// integers, exactly.
bool IsShortFormat(int subformat) {
    // Anything not listed is decoded as float, so a sub-format added here also changes the channel
    // type that Read creates.
    switch (subformat) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16:
        return true;
    default:
        return false;
    }
}

// Bytes per sample of an uncompressed sub-format; 0 for the others.
int UncompressedBytes(int subformat) {
    switch (subformat) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

std::string ContainerName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return "WAV";
    case SF_FORMAT_AIFF:
        return "AIFF";
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_OGG:
        return "Ogg";
    case SF_FORMAT_CAF:
        return "CAF";
    case SF_FORMAT_RF64:
        return "RF64";
    case SF_FORMAT_W64:
        return "W64";
    case SF_FORMAT_AU:
        return "AU";
    case SF_FORMAT_MPEG:
        switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_MPEG_LAYER_I:
            return "MP1";
        case SF_FORMAT_MPEG_LAYER_II:
            return "MP2";
        default:
            return "MP3";
        }
    default: {
        // The library names the containers not listed above. This command needs no open file,
        // hence the null handle, and takes the type bits alone.
        SF_FORMAT_INFO info{};
        info.format = format & SF_FORMAT_TYPEMASK;
        Api().command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info);
        return info.name != nullptr ? info.name : "sound";
    }
    }
}

// The encoding's name and bits per sample (0 for lossy encodings).
std::pair<std::string, std::int32_t> EncodingOf(int format) {
    const int sub = format & SF_FORMAT_SUBMASK;
    const bool flac = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    const bool extensible = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
    // SoundInfo::Describe looks for a leading "PCM" or "float", or exactly "FLAC" or "ALAC",
    // before it prints the bits. These texts must keep those forms.
    const std::string pcm = flac ? "FLAC" : extensible ? "PCM (WAVE_FORMAT_EXTENSIBLE)" : "PCM";
    const std::string fl = extensible ? "float (WAVE_FORMAT_EXTENSIBLE)" : "float";
    switch (sub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return {pcm, 8};
    case SF_FORMAT_PCM_16:
        return {pcm, 16};
    case SF_FORMAT_PCM_24:
        return {pcm, 24};
    case SF_FORMAT_PCM_32:
        return {pcm, 32};
    case SF_FORMAT_FLOAT:
        return {fl, 32};
    case SF_FORMAT_DOUBLE:
        return {fl, 64};
    case SF_FORMAT_ULAW:
        return {"mu-law", 8};
    case SF_FORMAT_ALAW:
        return {"A-law", 8};
    case SF_FORMAT_IMA_ADPCM:
        return {"IMA ADPCM", 4};
    case SF_FORMAT_MS_ADPCM:
        return {"MS ADPCM", 4};
    case SF_FORMAT_GSM610:
        return {"GSM 6.10", 0};
    case SF_FORMAT_VORBIS:
        return {"Vorbis", 0};
    case SF_FORMAT_OPUS:
        return {"Opus", 0};
    case SF_FORMAT_ALAC_16:
        return {"ALAC", 16};
    case SF_FORMAT_ALAC_20:
        return {"ALAC", 20};
    case SF_FORMAT_ALAC_24:
        return {"ALAC", 24};
    case SF_FORMAT_ALAC_32:
        return {"ALAC", 32};
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        // The three layer constants follow one another, so layer III gives 2 + 1 = 3.
        return {"MPEG layer " + std::to_string(sub - SF_FORMAT_MPEG_LAYER_I + 1), 0};
    default: {
        SF_FORMAT_INFO info{};
        info.format = sub;
        Api().command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info);
        return {info.name != nullptr ? info.name : "unknown encoding", 0};
    }
    }
}

FileError LoadError(const std::string& fileName, std::string text, std::string detail,
                    int osError = 0) {
    return FileError{std::move(text), std::move(detail), fileName, osError};
}

// Compares text with the bytes at offset at, where n is how many bytes were really read. A file
// too short to hold the text fails the length test before memcmp touches anything.
bool Starts(const std::uint8_t* b, std::size_t n, std::size_t at, const char* text) {
    const std::size_t len = std::strlen(text);
    return n >= at + len && std::memcmp(b + at, text, len) == 0;
}

// The first bytes of an MPEG audio frame: the sync bits, and no reserved
// version, layer, bit rate or sample rate.
bool IsMpegFrameHeader(const std::uint8_t* b) {
    // Reads three bytes, which the caller must have. FF FB 90 passes: the sync bits are set,
    // version is 3, layer 1, bit rate index 9 and sample rate index 0. FF FB F0 fails on bit rate
    // index 15.
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 &&
           ((b[1] >> 1) & 3) != 0 && (b[2] >> 4) != 15 && ((b[2] >> 2) & 3) != 3;
}

} // namespace

std::string SniffSoundKind(WaveSource& source) {
    std::uint8_t b[64] = {};
    const std::size_t n = source.ReadAt(0, b, sizeof b);
    // RIFF is a general container, so the form type at byte 8 must say WAVE too.
    if (Starts(b, n, 0, "RIFF") && Starts(b, n, 8, "WAVE")) {
        return "WAV";
    }
    if (Starts(b, n, 0, "RF64")) {
        return "RF64";
    }
    // The comparison is case-sensitive: lower-case riff begins the W64 identifier, upper-case RIFF
    // a WAV file.
    if (Starts(b, n, 0, "riff")) {
        return "W64";
    }
    if (Starts(b, n, 0, "FORM") && (Starts(b, n, 8, "AIFF") || Starts(b, n, 8, "AIFC"))) {
        return "AIFF";
    }
    if (Starts(b, n, 0, "fLaC")) {
        return "FLAC";
    }
    if (Starts(b, n, 0, "caff")) {
        return "CAF";
    }
    if (Starts(b, n, 0, "OggS")) {
        // An Ogg page header with a single segment entry takes 28 bytes, so the first packet
        // starts at byte 28. Opus opens it with its name, while Vorbis and FLAC put a type byte
        // first, which moves theirs to 29.
        return Starts(b, n, 28, "OpusHead") ? "Ogg Opus"
               : Starts(b, n, 29, "vorbis") ? "Ogg Vorbis"
               : Starts(b, n, 29, "FLAC")   ? "Ogg FLAC"
                                            : "Ogg";
    }
    // A bare frame header is the loosest match of all, so it comes after the spelled-out
    // signatures.
    if (Starts(b, n, 0, "ID3") || (n >= 3 && IsMpegFrameHeader(b))) {
        return "MP3";
    }
    return {};
}

// libsndfile keeps the address of file as its callback argument. The Impl therefore lives on the
// heap and only its unique_ptr moves; file must not change place while sf is open.
struct SndfileReader::Impl {
    VirtualFile file;
    SNDFILE* sf = nullptr;
    SF_INFO info{};
    std::string fileName;
};

SndfileReader::SndfileReader(std::unique_ptr<Impl> impl) : m_pImpl(std::move(impl)) {
    const SF_INFO& i = m_pImpl->info;
    m_Info.container = ContainerName(i.format);
    std::tie(m_Info.encoding, m_Info.bits) = EncodingOf(i.format);
    m_Info.channels = i.channels;
    m_Info.sampleRate = i.samplerate;
    // SF_COUNT_MAX stands for an unknown length and becomes -1, which FirstReservation and Read
    // test for.
    m_Info.frames = i.frames == SF_COUNT_MAX ? -1 : i.frames;
}

SndfileReader::~SndfileReader() {
    // Closed in the destructor's body, while m_pImpl and the VirtualFile that the handle refers to
    // still exist.
    Api().close(m_pImpl->sf);
}

Result<std::unique_ptr<SndfileReader>> SndfileReader::Open(WaveSource& source,
                                                           const std::string& fileName) {
    std::string missing;
    // Sniffing needs no library, so the message can still name the kind of file, with the loading
    // failure as its detail.
    if (Sndfile(&missing) == nullptr) {
        const std::string kind = SniffSoundKind(source);
        return LoadError(fileName,
                         kind.empty() ? fileName + " is not a sound file"
                                      : fileName + " is " + WithArticle(kind) + " file",
                         missing);
    }
    auto impl = std::make_unique<Impl>();
    impl->file.source = &source;
    impl->fileName = fileName;
    impl->sf = Api().open_virtual(&g_ReadIO, SFM_READ, &impl->info, &impl->file);
    if (impl->sf == nullptr) {
        // A null handle asks for the error of the last failed open, so it is fetched before any
        // other library call.
        const std::string why = Api().strerror(nullptr);
        const std::string kind = SniffSoundKind(source);
        if (kind.empty()) {
            return LoadError(fileName, fileName + " is not a sound file",
                             "kelvane reads WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and CAF files "
                             "(libsndfile: " +
                                 why + ")");
        }
        return LoadError(fileName, fileName + " is a damaged or cut-short " + kind + " file",
                         "libsndfile: " + why);
    }
    const SF_INFO& i = impl->info;
    // Later code divides by both numbers: the reservation and the block size by channels, the
    // durations by sample rate. No SndfileReader owns the handle yet, so it is closed by hand.
    if (i.channels < 1 || i.samplerate < 1) {
        Api().close(impl->sf);
        return LoadError(fileName, fileName + " is not a sound file",
                         "it declares " + std::to_string(i.channels) + " channels at " +
                             std::to_string(i.samplerate) + " Hz");
    }
    // Only what the decoding reads says whether the file is cut short.
    impl->file.reachedEnd = false;
    // The constructor is private, which rules out make_unique. From here the reader's destructor
    // closes the handle.
    return std::unique_ptr<SndfileReader>(new SndfileReader(std::move(impl)));
}

namespace {

// The reservation for a sound that declares `declared` frames (-1: does not
// say) in a file of `bytes` bytes.
std::int64_t FirstReservation(const SF_INFO& info, std::int64_t declared, std::uint64_t bytes,
                              std::int64_t maxFrames) {
    const int perSample = UncompressedBytes(info.format & SF_FORMAT_SUBMASK);
    // Capped so that the multiplication by kFramesPerCompressedByte below cannot overflow.
    const auto size = static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX / 64));
    // A 16-bit stereo file of 4,000,044 bytes justifies 4,000,044 / 4 + 1 = 1,000,012 frames. If
    // it declares 1,000,000, that is reserved; if it declares two thousand million, 1,000,012 is.
    // FLAC with a PCM sub-format is measured the same way, and Decode grows the channels as its
    // frames arrive.
    const std::int64_t justified =
        perSample > 0 ? size / (static_cast<std::int64_t>(perSample) * info.channels) + 1
                      : std::max<std::int64_t>(4096, size * kFramesPerCompressedByte);
    const std::int64_t want = declared >= 0 ? std::min(declared, justified) : justified;
    // clamp needs maxFrames to be at least 1.
    return std::clamp<std::int64_t>(want, 1, maxFrames);
}

template <typename T>
sf_count_t ReadFrames(SNDFILE* sf, T* buffer, sf_count_t frames);

template <>
sf_count_t ReadFrames<std::int16_t>(SNDFILE* sf, std::int16_t* buffer, sf_count_t frames) {
    return Api().readf_short(sf, buffer, frames);
}

template <>
sf_count_t ReadFrames<float>(SNDFILE* sf, float* buffer, sf_count_t frames) {
    return Api().readf_float(sf, buffer, frames);
}

// What Decode found: the frames decoded, or why it stopped.
struct Decoded {
    // When a block is rejected this counts the frames before it, from which Read words the place
    // of a bad sample.
    std::int64_t frames = 0;
    bool tooLong = false;   // more than maxFrames
    bool notFinite = false; // a float file's sample is infinite or NaN
};

// Decodes into the channels, growing them up to maxFrames; without
// channels only counts the frames, checking every channel's samples.
template <typename T>
Decoded Decode(SNDFILE* sf, std::int32_t fileChannels, const std::vector<std::int32_t>& pick,
               std::vector<SoundChannel>& out, std::int64_t maxFrames) {
    const sf_count_t perRead = std::max<sf_count_t>(1, kSamplesPerRead / fileChannels);
    std::vector<T> buffer(static_cast<std::size_t>(perRead) * fileChannels);
    // Floats on the scale of 16-bit samples; libsndfile gives them at +-1.
    constexpr float kScale = 32768.0f;
    Decoded result;
    std::int64_t& done = result.frames;
    for (;;) {
        const sf_count_t got = ReadFrames<T>(sf, buffer.data(), perRead);
        if (got <= 0) {
            return result;
        }
        if (done + got > maxFrames) {
            result.tooLong = true;
            return result;
        }
        if (!out.empty() && done + got > out.front().Length()) {
            const std::int64_t grown = std::min<std::int64_t>(
                maxFrames, std::max<std::int64_t>(done + got, out.front().Length() * 3 / 2));
            for (SoundChannel& c : out) {
                c.Resize(static_cast<std::int32_t>(grown));
            }
        }
        if constexpr (std::is_same_v<T, float>) {
            if (out.empty()) {
                const T* begin = buffer.data();
                const T* end = begin + got * fileChannels;
                // Scaled as a load scales them, which may overflow too.
                result.notFinite =
                    std::any_of(begin, end, [](float v) { return !std::isfinite(v * kScale); });
                if (result.notFinite) {
                    return result;
                }
            }
        }
        for (std::size_t c = 0; c < pick.size(); ++c) {
            T* to = static_cast<T*>(out[c].Data()) + done;
            const T* from = buffer.data() + pick[c];
            bool finite = true;
            for (sf_count_t i = 0; i < got; ++i, from += fileChannels) {
                if constexpr (std::is_same_v<T, float>) {
                    to[i] = *from * kScale;
                    finite = finite && std::isfinite(to[i]);
                } else {
                    to[i] = *from;
                }
            }
            if (!finite) {
                result.notFinite = true;
                return result;
            }
        }
        done += got;
    }
}

// How many frames fewer than a whole file declares its decoding may give.
// An MP3's declared length counts the encoder's delay and padding, which the
// decoder leaves out: a whole file decodes up to a few MPEG frames short.
std::int64_t DeclaredSlack(const SF_INFO& info) {
    constexpr std::int64_t kMpegFrame = 1152;
    // 4 * 1152 = 4608 frames, about 0.1 s at 44100 Hz.
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ? 4 * kMpegFrame : 0;
}

} // namespace

bool SndfileReader::HeaderTellsAll() const {
    const int format = m_pImpl->info.format;
    const int sub = format & SF_FORMAT_SUBMASK;
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
        return false;
    default:
        return UncompressedBytes(sub) > 0 && sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE;
    }
}

std::optional<FileError> SndfileReader::Refusal(std::int64_t maxFrames) const {
    maxFrames = std::min<std::int64_t>(maxFrames, std::numeric_limits<std::int32_t>::max());
    const std::string& name = m_pImpl->fileName;
    if (m_Info.frames > maxFrames) {
        return TooLong(name, m_Info.frames, maxFrames, m_Info.sampleRate);
    }
    // What a read would find, without one.
    if (m_Info.frames == 0 && HeaderTellsAll()) {
        return LoadError(name, kCanNotLoadText + name, "the file holds no sample data");
    }
    return std::nullopt;
}

Result<LoadedSound> SndfileReader::Read(const std::vector<std::int32_t>& channels,
                                        std::int64_t maxFrames) {
    Impl& impl = *m_pImpl;
    const std::string& name = impl.fileName;
    if (std::optional<FileError> refused = Refusal(maxFrames)) {
        return *refused;
    }
    const bool shorts = IsShortFormat(impl.info.format & SF_FORMAT_SUBMASK);
    maxFrames = std::min<std::int64_t>(maxFrames, std::numeric_limits<std::int32_t>::max());
    LoadedSound sound;
    sound.info = m_Info;
    sound.sampleRate = m_Info.sampleRate;
    sound.fileChannels = channels;
    Decoded decoded;
    try {
        if (!channels.empty()) {
            const auto reserve = static_cast<std::int32_t>(
                FirstReservation(impl.info, m_Info.frames, impl.file.source->Size(), maxFrames));
            for (std::size_t c = 0; c < channels.size(); ++c) {
                sound.channels.emplace_back(shorts ? SampleType::Int16 : SampleType::Float32,
                                            reserve);
            }
        }
        decoded = shorts ? Decode<std::int16_t>(impl.sf, impl.info.channels, channels,
                                                sound.channels, maxFrames)
                         : Decode<float>(impl.sf, impl.info.channels, channels, sound.channels,
                                         maxFrames);
    } catch (const std::bad_alloc&) {
        return SystemError(kCanNotLoadText + name, name, ENOMEM);
    }
    if (decoded.tooLong) {
        return TooLong(name, maxFrames, maxFrames, m_Info.sampleRate, true);
    }
    if (decoded.notFinite) {
        return LoadError(name, name + " holds samples that are no numbers",
                         "a sample after " +
                             SecondsText(static_cast<double>(decoded.frames) / m_Info.sampleRate) +
                             " is infinite or not a number (NaN)");
    }
    const std::int64_t frames = decoded.frames;
    const double rate = static_cast<double>(m_Info.sampleRate);
    if (frames == 0) {
        if (m_Info.frames == 0) {
            return LoadError(name, kCanNotLoadText + name, "the file holds no sample data");
        }
        return LoadError(name, name + " is cut short or damaged before its first sample",
                         "no sound could be decoded from it" +
                             (Api().error(impl.sf) != 0
                                  ? std::string(" (libsndfile: ") + Api().strerror(impl.sf) + ")"
                                  : std::string()));
    }
    for (SoundChannel& c : sound.channels) {
        c.Resize(static_cast<std::int32_t>(frames));
        c.ComputeShift();
    }
    if (channels.empty()) {
        sound.info.frames = frames;
    }
    const std::string loaded = SecondsText(static_cast<double>(frames) / rate);
    if (m_Info.frames < 0) {
        sound.notice = name + " is cut short after " + loaded + ": the " + loaded +
                       " were loaded (its end is missing)";
    } else if (frames + DeclaredSlack(impl.info) < m_Info.frames) {
        sound.notice =
            PartLoadedNote(name, !impl.file.reachedEnd, static_cast<double>(frames) / rate,
                           static_cast<double>(m_Info.frames) / rate);
    }
    return sound;
}
