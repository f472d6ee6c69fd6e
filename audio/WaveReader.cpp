#include "audio/WaveReader.h"

#include "audio/LittleEndian.h"
#include "system/HugePages.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

namespace {

// Bytes of sample data asked of the source at a time: large enough that the
// calls cost nothing beside the copying, small enough to stay in the cache.
constexpr std::size_t kBytesPerRead = std::size_t{1} << 16;
// The frames a sample count of the older signatures holds.
constexpr std::int64_t kMaxWaveFrames = std::numeric_limits<std::int32_t>::max();

// Finds the chunks; a file without sample data cannot be loaded either.
std::optional<FileError> Locate(WaveSource& source, const std::string& fileName,
                                WaveLayout& layout) {
    if (!LocateWave(source, layout)) {
        return CanNotLoad(fileName, "not a WAV file: no format record and sample data found");
    }
    if (layout.iDataSize == 0) {
        return CanNotLoad(fileName, "the file holds no sample data");
    }
    return std::nullopt;
}

std::string FormatDetail(const WaveFormat& format) {
    return "format is not supported: " + WaveFormatProblem(format) + "; " + kWaveFormatsRead;
}

// One channel of count frames of FrameSize bytes each, p pointing at the
// channel's sample in the first frame. The frame size is a constant, so that
// the loop runs without a branch per sample and vectorises.
template <std::int32_t BytesPerSample, std::int32_t FrameSize>
void Extract(const std::uint8_t* p, std::size_t count, std::int16_t* out) {
    for (std::size_t i = 0; i < count; ++i, p += FrameSize) {
        // Unsigned 8-bit samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512. The condition is a template constant, so it costs nothing in the loop.
        out[i] = BytesPerSample == 1 ? static_cast<std::int16_t>((p[0] - 128) * 256)
                                     : static_cast<std::int16_t>(GetLE16(p));
    }
}

// The formats IsSupportedWaveFormat accepts: 1 byte per sample with 1 to 4
// channels, 2 bytes with 1 or 2; the last case is 2 bytes with 2 channels.
void ExtractChannel(std::int32_t bytesPerSample, std::int32_t frameSize, const std::uint8_t* p,
                    std::size_t count, std::int16_t* out) {
    // A supported frame has at most 4 bytes, so the sums cannot collide: 9 to 12 for 8-bit, 18 and
    // 20 for 16-bit. Any other format would fall into the default and be read with a stride of 4,
    // so the format check must come first.
    switch (bytesPerSample * 8 + frameSize) {
    case 8 + 1:
        return Extract<1, 1>(p, count, out);
    case 8 + 2:
        return Extract<1, 2>(p, count, out);
    case 8 + 3:
        return Extract<1, 3>(p, count, out);
    case 8 + 4:
        return Extract<1, 4>(p, count, out);
    case 16 + 2:
        return Extract<2, 2>(p, count, out);
    default:
        return Extract<2, 4>(p, count, out);
    }
}

} // namespace

bool ReadWaveFrames(WaveSource& source, const WaveLayout& layout, std::int64_t first,
                    std::int64_t count, std::span<const std::int32_t> channels,
                    std::span<std::int16_t* const> outs) {
    const std::int32_t bytesPerSample = BytesPerSample(layout.format);
    const std::int32_t frameSize = FrameSize(layout.format);
    const auto total = static_cast<std::size_t>(count);
    const std::size_t framesPerRead =
        std::min(total, std::max<std::size_t>(1, kBytesPerRead / frameSize));
    std::vector<std::uint8_t> piece(framesPerRead * frameSize);
    std::uint64_t offset = layout.iDataOffset + static_cast<std::uint64_t>(first) * frameSize;
    for (std::size_t done = 0; done < total;) {
        const std::size_t frames = std::min(framesPerRead, total - done);
        const std::size_t bytes = frames * frameSize;
        if (source.ReadAt(offset, piece.data(), bytes) != bytes) {
            return false;
        }
        for (std::size_t c = 0; c < channels.size(); ++c) {
            ExtractChannel(bytesPerSample, frameSize, piece.data() + channels[c] * bytesPerSample,
                           frames, outs[c] + done);
        }
        done += frames;
        offset += bytes;
    }
    return true;
}

namespace {

// channel receives the decision, also when the read fails after it.
Result<WaveSamples> ReadDeciding(WaveSource& source, const std::string& fileName,
                                 std::int32_t& channel, const ChannelQuestion& question) {
    WaveLayout layout;
    if (std::optional<FileError> error = Locate(source, fileName, layout)) {
        return *error;
    }
    const std::int32_t useChannel =
        DecideChannel(layout.format.iChannels, fileName, channel, question);
    if (!IsSupportedWaveFormat(layout.format)) {
        return Unsupported(fileName, FormatDetail(layout.format));
    }
    if (useChannel < 0 || useChannel >= layout.format.iChannels) {
        return Unsupported(fileName, "no channel " + std::to_string(useChannel + 1) + " in a " +
                                         std::to_string(layout.format.iChannels) + "-channel file");
    }
    const std::int64_t count = FrameCount(layout);
    if (count > kMaxWaveFrames) {
        return TooLong(fileName, count, kMaxWaveFrames,
                       static_cast<std::int32_t>(layout.format.iSamplesPerSec));
    }
    WaveSamples read;
    try {
        const auto frames = static_cast<std::size_t>(count);
        read.samples.reserve(frames);
        AdviseHugePages(read.samples.data(), frames * sizeof(std::int16_t));
        read.samples.resize(frames);
    } catch (const std::bad_alloc&) {
        return SystemCanNotLoad(fileName, ENOMEM);
    }
    std::int16_t* const out = read.samples.data();
    if (!ReadWaveFrames(source, layout, 0, static_cast<std::int64_t>(read.samples.size()),
                        std::span(&useChannel, 1), std::span(&out, 1))) {
        return SystemCanNotLoad(fileName, EIO);
    }
    read.sampleRate = static_cast<std::int32_t>(layout.format.iSamplesPerSec);
    read.channel = channel;
    return read;
}

Result<WaveSamples> ReadFileDeciding(const std::string& fileName, std::int32_t& channel,
                                     const ChannelQuestion& question) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        return OpenRefusal(fileName, source);
    }
    return ReadDeciding(source, fileName, channel, question);
}

} // namespace

Result<WaveSamples> ReadWaveSource(WaveSource& source, const std::string& fileName,
                                   std::int32_t channel, const ChannelQuestion& question) {
    return ReadDeciding(source, fileName, channel, question);
}

Result<WaveSamples> ReadWaveFile(const std::string& fileName, std::int32_t channel,
                                 const ChannelQuestion& question) {
    return ReadFileDeciding(fileName, channel, question);
}

Result<WaveLayout> InspectWaveFile(const std::string& fileName) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        return OpenRefusal(fileName, source);
    }
    return InspectWaveSource(source, fileName);
}

// A layout returned from here can still be refused by a read that names a channel the file lacks,
// since no channel is tested.
Result<WaveLayout> InspectWaveSource(WaveSource& source, const std::string& fileName) {
    WaveLayout layout;
    if (std::optional<FileError> error = Locate(source, fileName, layout)) {
        return *error;
    }
    if (!IsSupportedWaveFormat(layout.format)) {
        return Unsupported(fileName, FormatDetail(layout.format));
    }
    return layout;
}

namespace {

// Writes count and sampleRate only once the read is known to have succeeded.
std::optional<std::vector<std::int16_t>> Samples(Result<WaveSamples> read, std::int32_t& count,
                                                 std::int32_t& sampleRate, FileError* error) {
    if (!read) {
        if (error != nullptr) {
            *error = read.error();
        }
        return std::nullopt;
    }
    WaveSamples& r = read.value();
    // Taken before the return, which moves the vector out and leaves r.samples without its
    // contents.
    count = static_cast<std::int32_t>(r.samples.size());
    sampleRate = r.sampleRate;
    // r is a reference, so without std::move the samples would be copied.
    return std::move(r.samples);
}

} // namespace

std::optional<std::vector<std::int16_t>> ReadWaveFrom(WaveSource& source,
                                                      const std::string& fileName,
                                                      std::int32_t& count, std::int32_t& sampleRate,
                                                      std::int32_t& channel, FileError* error,
                                                      const ChannelQuestion& question) {
    return Samples(ReadDeciding(source, fileName, channel, question), count, sampleRate, error);
}

std::optional<std::vector<std::int16_t>> ReadWave(const std::string& fileName, std::int32_t& count,
                                                  std::int32_t& sampleRate, std::int32_t& channel,
                                                  FileError* error,
                                                  const ChannelQuestion& question) {
    return Samples(ReadFileDeciding(fileName, channel, question), count, sampleRate, error);
}

// On failure layout keeps what the caller had in it.
bool InspectWave(const std::string& fileName, WaveLayout& layout, FileError* error) {
    Result<WaveLayout> inspected = InspectWaveFile(fileName);
    if (inspected) {
        layout = inspected.value();
    } else if (error != nullptr) {
        *error = inspected.error();
    }
    return inspected.ok();
}
