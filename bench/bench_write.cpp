// Writing a minute of a morph's result: the 16-bit WAV file and the 24-bit
// FLAC file of the same blocks, converted (and encoded) on 1 and on 8
// threads, each write replacing the file of the one before, as a repeated
// `kelvane-cli morph` does (the rename frees the old file). This is the
// write phase of bench/morph.sh's FLAC figure without the process start,
// the loading and the morph, so that its changes show through less noise.
//
//   bench_write [--benchmark_filter=...] [--benchmark_repetitions=N]
#include "audio/SoundWriter.h"
#include "block/Block.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int64_t kFrames = 60 * kRate;

// A minute that a morph could have made: a few partials that come and go,
// over noise about 30 dB below them (the low bits of a 24-bit sample are
// noise, as in a morph's result).
const Block& Result() {
    static const Block result = [] {
        Block b(static_cast<std::int32_t>(kFrames));
        std::uint32_t x = 12345;
        for (std::int64_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            x = x * 1664525u + 1013904223u;
            const double noise = static_cast<double>(x >> 8) / (1 << 24) - 0.5;
            b.Data()[i] = 0.5 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 0.3 * t) +
                          0.3 * std::sin(2 * M_PI * 663 * t + std::sin(2 * M_PI * 0.7 * t)) +
                          0.03 * noise;
        }
        return b;
    }();
    return result;
}

std::string Path(const char* name) {
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("kelvane-bench-write-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder + "/" + name;
}

void Write(benchmark::State& state, const OutputFormat& format, const char* name) {
    const std::vector<const Block*> channels{&Result()};
    const int threads = static_cast<int>(state.range(0));
    const std::string path = Path(name);
    for (auto _ : state) {
        if (!WriteScaledBlocks(path, format, channels, kRate, 1.0, threads)) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(path)) + " bytes");
}

void Wav16(benchmark::State& state) {
    Write(state, {SoundContainer::Wav, SampleEncoding::Pcm16}, "result.wav");
}
void Flac24(benchmark::State& state) {
    Write(state, {SoundContainer::Flac, SampleEncoding::Pcm24}, "result.flac");
}

BENCHMARK(Wav16)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Flac24)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(std::filesystem::path(Path("")).parent_path());
    return 0;
}
