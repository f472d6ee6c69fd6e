#include "audio/WaveReader.h"

#include "audio/LittleEndian.h"
#include "audio/WaveUser.h"

#include <algorithm>
#include <new>

std::int32_t ChannelToUse = 0;

namespace {

// Frames converted per read of the source.
constexpr std::int32_t kFramesPerRead = 16384;

void Report(const std::string& text) {
    if (WaveUser* user = GetWaveUser()) {
        user->ShowError(text, kWaveErrorTitle);
    }
}

void ReportCanNotLoad(const std::string& fileName) {
    if (!fileName.empty()) {
        Report(kCanNotLoadText + fileName);
    }
}

// Finds the chunks; a file without sample data cannot be loaded either.
bool Locate(WaveSource& source, const std::string& fileName, WaveLayout& layout) {
    if (!LocateWave(source, layout) || layout.iDataSize == 0) {
        ReportCanNotLoad(fileName);
        return false;
    }
    return true;
}

std::int32_t DecideChannel(const WaveFormat& format, const std::string& fileName,
                           std::int32_t& channel) {
    if (channel >= 0) {
        ChannelToUse = channel;
        return ChannelToUse;
    }
    WaveUser* user = GetWaveUser();
    if (format.iChannels == 2 && user != nullptr) {
        user->ChooseChannel(fileName, &ChannelToUse);
    } else {
        ChannelToUse = 0;
    }
    channel = ChannelToUse;
    return ChannelToUse;
}

// Converts the frames from the source; false on a read error.
bool ReadFrames(WaveSource& source, const WaveLayout& layout, std::int32_t useChannel,
                std::vector<std::int16_t>& samples) {
    const std::int32_t bytesPerSample = BytesPerSample(layout.format);
    const std::int32_t frameSize = FrameSize(layout.format);
    const std::size_t total = samples.size();
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(kFramesPerRead) * frameSize);
    std::uint64_t offset = layout.iDataOffset;
    for (std::size_t done = 0; done < total;) {
        const std::size_t frames = std::min<std::size_t>(kFramesPerRead, total - done);
        const std::size_t bytes = frames * frameSize;
        if (source.ReadAt(offset, piece.data(), bytes) != bytes) {
            return false;
        }
        const std::uint8_t* p = piece.data() + useChannel * bytesPerSample;
        for (std::size_t i = 0; i < frames; ++i, p += frameSize) {
            samples[done + i] = bytesPerSample == 1 ? static_cast<std::int16_t>((*p - 128) * 256)
                                                    : static_cast<std::int16_t>(GetLE16(p));
        }
        done += frames;
        offset += bytes;
    }
    return true;
}

} // namespace

std::optional<std::vector<std::int16_t>> ReadWaveFrom(WaveSource& source,
                                                      const std::string& fileName,
                                                      std::int32_t& count, std::int32_t& sampleRate,
                                                      std::int32_t& channel) {
    WaveLayout layout;
    if (!Locate(source, fileName, layout)) {
        return std::nullopt;
    }
    const std::int32_t useChannel = DecideChannel(layout.format, fileName, channel);
    if (!IsSupportedWaveFormat(layout.format) || useChannel < 0 ||
        useChannel >= layout.format.iChannels) {
        Report(kUnsupportedFormatText);
        return std::nullopt;
    }
    std::vector<std::int16_t> samples;
    try {
        samples.resize(static_cast<std::size_t>(FrameCount(layout)));
    } catch (const std::bad_alloc&) {
        ReportCanNotLoad(fileName);
        return std::nullopt;
    }
    if (!ReadFrames(source, layout, useChannel, samples)) {
        ReportCanNotLoad(fileName);
        return std::nullopt;
    }
    count = static_cast<std::int32_t>(samples.size());
    sampleRate = static_cast<std::int32_t>(layout.format.iSamplesPerSec);
    return samples;
}

std::optional<std::vector<std::int16_t>> ReadWave(const std::string& fileName, std::int32_t& count,
                                                  std::int32_t& sampleRate, std::int32_t& channel) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        ReportCanNotLoad(fileName);
        return std::nullopt;
    }
    return ReadWaveFrom(source, fileName, count, sampleRate, channel);
}

bool InspectWave(const std::string& fileName, WaveLayout& layout) {
    FileWaveSource source(fileName);
    if (!source.IsOpen()) {
        ReportCanNotLoad(fileName);
        return false;
    }
    if (!Locate(source, fileName, layout)) {
        return false;
    }
    if (!IsSupportedWaveFormat(layout.format)) {
        Report(kUnsupportedFormatText);
        return false;
    }
    return true;
}
