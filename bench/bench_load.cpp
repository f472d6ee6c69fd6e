// Loading a minute of sound: our WAV reader beside libsndfile on the same
// 16-bit WAV file (mono and stereo, one channel kept, from the page cache),
// and libsndfile on the other formats the loader hands it. Each run loads
// the whole file; the time is per minute of sound.
//
//   bench_load [--benchmark_filter=...]
#include "audio/SoundBlock.h"
#include "audio/SoundLoader.h"
#include "audio/SoundWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

// Kept next to kFrames, since the generator, the writer and the length check all use the pair: 60
// * 44100 gives 2646000 frames per channel.
constexpr std::int32_t kRate = 44100;
constexpr std::int64_t kFrames = 60 * kRate;

std::string Folder() {
    // The static runs the lambda once, so later calls return the same path without touching the
    // disk. The process id keeps two benchmark runs at once from sharing, or deleting, each
    // other's files.
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("kelvane-bench-load-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

// A minute of a two-tone chord in the format, made once.
std::string File(SoundContainer container, SampleEncoding encoding, std::int32_t channels) {
    const OutputFormat format{container, encoding};
    std::string name = Folder() + "/" + format.Describe() + "-" + std::to_string(channels);
    name += container == SoundContainer::Flac   ? ".flac"
            : container == SoundContainer::Aiff ? ".aiff"
                                                : ".wav";
    for (char& c : name) {
        c = c == ' ' ? '-' : c;
    }
    // The library may call a benchmark function several times to settle its iteration count; the
    // file is written on the first call and found by name afterwards.
    if (!std::filesystem::exists(name)) {
        const SoundOutput output{
            channels, kRate, kFrames, [&](std::int64_t first, std::int32_t n, void* out) {
                // Samples are interleaved, so i / channels is the frame within this piece. In
                // stereo with first = 100, i = 4 and i = 5 both give frame 102, and both channels
                // carry the same value.
                for (std::int64_t i = 0; i < n * channels; ++i) {
                    const double t = static_cast<double>(first + i / channels) / kRate;
                    // The amplitudes add up to 0.7 at most, so no format clips: 16-bit values stay
                    // within 22936.
                    const double v =
                        0.4 * std::sin(2 * M_PI * 220 * t) + 0.3 * std::sin(2 * M_PI * 331 * t);
                    if (encoding == SampleEncoding::Pcm16) {
                        static_cast<std::int16_t*>(out)[i] = static_cast<std::int16_t>(v * 32767);
                    } else if (encoding == SampleEncoding::Pcm24) {
                        // 24-bit samples go into 32-bit integers unshifted, with full scale at
                        // 8388607. The element type of out follows the encoding.
                        static_cast<std::int32_t*>(out)[i] = static_cast<std::int32_t>(v * 8388607);
                    } else {
                        static_cast<float*>(out)[i] = static_cast<float>(v);
                    }
                }
            }};
        if (!WriteSoundFile(name, format, output)) {
            std::abort();
        }
    }
    return name;
}

void Load(benchmark::State& state, const std::string& file, bool sndfile) {
    SoundRequest request;
    request.channel = 0;
    request.libsndfileOnly = sndfile;
    for (auto _ : state) {
        Result<LoadedSound> sound = LoadSound(file, request);
        // The test for failure comes first, because value() is only meaningful on success. The
        // length test keeps a short read from passing as a fast one.
        if (!sound || sound.value().Length() != kFrames) {
            state.SkipWithError("the load failed");
            return;
        }
        // The sound is destroyed at the end of each pass, so freeing it is part of the measured
        // time.
        benchmark::DoNotOptimize(sound.value().channels.front().Data());
    }
    state.counters["frames"] = static_cast<double>(kFrames);
}

void BM_Wav16Ours(benchmark::State& state) {
    // The file is made while the arguments are evaluated, before the timed loop starts. The range
    // value is the channel count.
    Load(state, File(SoundContainer::Wav, SampleEncoding::Pcm16, static_cast<int>(state.range(0))),
         false);
}
void BM_Wav16Libsndfile(benchmark::State& state) {
    // Same container, encoding and channels give the same name, so both readers load the identical
    // file.
    Load(state, File(SoundContainer::Wav, SampleEncoding::Pcm16, static_cast<int>(state.range(0))),
         true);
}
// What the window does beside it: the Block of doubles with the mean removed.
void BM_Wav16OursIntoBlock(benchmark::State& state) {
    const std::string file = File(SoundContainer::Wav, SampleEncoding::Pcm16, 1);
    for (auto _ : state) {
        Result<SoundFile> sound = LoadSoundFile(file, 0);
        benchmark::DoNotOptimize(sound.value().block->Data());
    }
}
void BM_Wav24(benchmark::State& state) {
    Load(state, File(SoundContainer::Wav, SampleEncoding::Pcm24, 1), false);
}
void BM_WavFloat(benchmark::State& state) {
    Load(state, File(SoundContainer::Wav, SampleEncoding::Float32, 1), false);
}
void BM_Flac16(benchmark::State& state) {
    Load(state, File(SoundContainer::Flac, SampleEncoding::Pcm16, 1), false);
}
void BM_Flac24(benchmark::State& state) {
    Load(state, File(SoundContainer::Flac, SampleEncoding::Pcm24, 1), false);
}

} // namespace

// Arg is the number of channels: 1 for mono, 2 for stereo.
BENCHMARK(BM_Wav16Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav16Libsndfile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav16OursIntoBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flac16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flac24)->Unit(benchmark::kMillisecond);

// Written out instead of BENCHMARK_MAIN() because the folder has to go after the last benchmark
// has read its files.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(Folder());
}
