// Fuzz target: libsndfile's path of the sound loader on any bytes, in
// memory, through its virtual I/O on a MemoryWaveSource, the code that reads
// every file our WAV reader does not take (16-bit WAV included, so that
// those bytes reach libsndfile too). Beyond the sanitizers it checks that
// what loads is a sound: one or two channels of equal length within the
// frame limit, a sample rate, finite values; and that a refusal says why.
#include "audio/SoundLoader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Decoding stops here: a tiny compressed input may declare, and decode to,
// far more than the fuzzer's memory limit.
constexpr std::int64_t kMaxFrames = std::int64_t{1} << 18;

// Answers every channel question with channel 1 (the second), or the last
// of a file with more.
ChannelQuestion SecondOrLast() {
    ChannelQuestion question;
    question.chooseChannel = [](const std::string&, std::int32_t* pChannel) { *pChannel = 1; };
    question.chooseAmong = [](const std::string&, const std::string&, std::int32_t channels) {
        return channels - 1;
    };
    return question;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void Load(WaveSource& source, bool both) {
    SoundRequest request;
    request.bothOfStereo = both;
    request.maxFrames = kMaxFrames;
    request.libsndfileOnly = true;
    request.question = SecondOrLast();
    const Result<LoadedSound> loaded = LoadSoundFrom(source, "fuzz", request);
    if (!loaded) {
        Check(!loaded.error().detail.empty());
        return;
    }
    const LoadedSound& s = loaded.value();
    Check(s.sampleRate > 0 && s.Length() > 0 && s.Length() <= kMaxFrames);
    Check(!s.channels.empty() && s.channels.size() <= 2);
    Check(s.channels.size() == s.fileChannels.size());
    std::vector<double> values(static_cast<std::size_t>(s.Length()));
    for (const SoundChannel& c : s.channels) {
        Check(c.Length() == s.Length() && std::isfinite(c.Shift()));
        c.View().Take(0, c.Length(), values.data());
        for (const double v : values) {
            Check(std::isfinite(v));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryWaveSource source(data, size);
    Load(source, false);
    Load(source, true);
    return 0;
}
