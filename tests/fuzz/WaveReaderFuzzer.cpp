// Fuzz target: the WAV reader on any bytes, in memory, through the same
// code that reads files. Beyond the sanitizers it checks that the reader
// keeps to the bytes it was given: the data it locates lies inside the
// input, and it never returns more samples than the input has bytes.
#include "audio/WaveHeader.h"
#include "audio/WaveReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Answers the channel question with channels 0 and 1 in turn.
ChannelQuestion Alternating() {
    static std::int32_t next = 0;
    ChannelQuestion question;
    question.chooseChannel = [](const std::string&, std::int32_t* pChannel) {
        *pChannel = next;
        next ^= 1;
    };
    return question;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void ReadWithChannel(WaveSource& source, std::size_t size, std::int32_t channel) {
    std::int32_t count = -1;
    std::int32_t rate = -1;
    const auto samples =
        ReadWaveFrom(source, "fuzz.wav", count, rate, channel, nullptr, Alternating());
    if (samples) {
        Check(count >= 0 && static_cast<std::size_t>(count) == samples->size());
        Check(static_cast<std::size_t>(count) <= size);
        Check(rate > 0);
    } else {
        Check(count == -1 && rate == -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryWaveSource source(data, size);

    WaveLayout layout;
    if (LocateWave(source, layout)) {
        Check(layout.iDataOffset + layout.iDataSize <= size);
        Check(FrameCount(layout) >= 0 && static_cast<std::uint64_t>(FrameCount(layout)) <= size);
    }
    ReadWithChannel(source, size, -1);
    ReadWithChannel(source, size, 1);
    return 0;
}
