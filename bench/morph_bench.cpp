// Times the morph engine on two WAV files, without the file I/O of
// kelvane-cli: Morph at 1 thread, 2 threads and all cores, the best of a few
// runs each, and prints the result's peak and RMS, by which two builds of
// the engine can be compared.
//
//   morph_bench BEARER.wav MODULATION.wav N1 N2 [repetitions] [label]
#include "audio/SoundBlock.h"
#include "morph/Morph.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

template <typename F>
double Best(int repetitions, F run) {
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: morph_bench BEARER.wav MODULATION.wav N1 N2 [repetitions]\n");
        return 2;
    }
    std::int32_t rate = 0, modRate = 0;
    const auto bearer = ReadSoundBlock(argv[1], rate);
    const auto modulation = ReadSoundBlock(argv[2], modRate);
    if (!bearer || !modulation) {
        std::fprintf(stderr, "morph_bench: cannot read the sounds\n");
        return 1;
    }
    const int n1 = std::atoi(argv[3]), n2 = std::atoi(argv[4]);
    const int reps = argc > 5 ? std::atoi(argv[5]) : 5;
    const char* label = argc > 6 ? argv[6] : "engine";
    Block balance(kMixSize), compression(kMixSize);
    balance.Fill(3.0);
    compression.Fill(3.0);
    const double seconds = static_cast<double>(bearer->GetSize()) / rate;
    const auto report = [&](const char* what, double t) {
        std::printf("%-22s %9.1f ms %12.0f samples/s %9.1fx realtime\n", what, t * 1e3,
                    bearer->GetSize() / t, seconds / t);
    };

    std::unique_ptr<Block> ours;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int threads : {1, 2, cores}) {
        MorphSettings settings;
        settings.bearerBlock = n1;
        settings.modulationBlock = n2;
        settings.threads = threads;
        const double t = Best(reps, [&] {
            ours = Morph(*bearer, *modulation, balance, compression, settings).result;
        });
        char what[48];
        std::snprintf(what, sizeof what, "%s, %d thread%s", label, threads,
                      threads == 1 ? "" : "s");
        report(what, t);
    }
    // How soon a stop takes effect: the callback asks for one halfway, and
    // the time until Morph returns is taken, with the longest wait between
    // two calls before it.
    {
        using Clock = std::chrono::steady_clock;
        MorphSettings settings;
        settings.bearerBlock = n1;
        settings.modulationBlock = n2;
        Clock::time_point asked, last = Clock::now();
        double gap = 0.0;
        const MorphProgress stopHalfway = [&](std::int32_t pass, std::int32_t frames) {
            const Clock::time_point now = Clock::now();
            gap = std::max(gap, std::chrono::duration<double>(now - last).count());
            last = now;
            if (pass < frames / 2) {
                return true;
            }
            asked = now;
            return false;
        };
        Morph(*bearer, *modulation, balance, compression, settings, stopHalfway);
        const double latency = std::chrono::duration<double>(Clock::now() - asked).count();
        std::printf("%-22s %9.2f ms after the stop, at most %.2f ms between calls\n",
                    "stop, all cores", latency * 1e3, gap * 1e3);
    }
    double peak = 0.0, energy = 0.0;
    for (std::int32_t i = 0; i < ours->GetSize(); ++i) {
        peak = std::max(peak, std::fabs(ours->Data()[i]));
        energy += ours->Data()[i] * ours->Data()[i];
    }
    std::printf("%-22s peak %.12g, rms %.12g\n", "result", peak,
                std::sqrt(energy / ours->GetSize()));
    return 0;
}
