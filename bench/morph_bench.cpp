// Times the morph engine on two WAV files, without the file I/O of
// kelvane-cli: Morph at 1 thread, 2 threads and all cores, and beside it the
// same frame loop on one thread with FFTW doing the transforms (FFTW's
// halfcomplex transforms, planned with FFTW_MEASURE), as the yardstick for
// our own FFT. Prints one line per setting. FFTW is a dependency of this
// benchmark only; bench/morph.sh builds and runs it.
//
//   morph_bench BEARER.wav MODULATION.wav N1 N2 [repetitions]
#include "audio/SoundBlock.h"
#include "morph/Morph.h"
#include "morph/MorphFrames.h"
#include "morph/Placement.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct FftwPlan {
    FftwPlan(int n, fftw_r2r_kind kind) : in(fftw_alloc_real(n)), out(fftw_alloc_real(n)) {
        plan = fftw_plan_r2r_1d(n, in, out, kind, FFTW_MEASURE);
    }
    ~FftwPlan() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    double* in;
    double* out;
    fftw_plan plan;
};

// The engine's frame loop, one frame after the other, with FFTW's
// transforms in FFTW's layout (re 0..N/2, then im N/2-1..1) and the
// library's scaling applied where the values are used.
std::unique_ptr<Block> MorphWithFftw(const Block& bearer, const Block& modulation,
                                     const Block& balance, const Block& compression, int n1,
                                     int n2) {
    const MorphFrames frames(bearer.GetSize(), modulation.GetSize(), n1, n2);
    const int h = n1 / 2, h2 = n2 / 2, f = frames.frames;
    auto result = std::make_unique<Block>(bearer.GetSize());
    if (f <= 0) {
        return result;
    }
    FftwPlan fwd1(n1, FFTW_R2HC), inv1(n1, FFTW_HC2R), fwd2(n2, FFTW_R2HC);
    Block window(n1), placed(h);
    MakeHannWindow(window);
    std::vector<double> cur(static_cast<std::size_t>(n1)), prev(static_cast<std::size_t>(n1));
    std::vector<double> a(static_cast<std::size_t>(h)), mag(static_cast<std::size_t>(h2));
    const double scale1 = 2.0 / std::sqrt(static_cast<double>(n1));
    const double scale2 = 2.0 / std::sqrt(static_cast<double>(n2));
    int stretchAt = -1;
    double meanM = 0.0;
    bool silentStretch = false;
    for (int k = 0; k <= f; ++k) {
        std::fill(cur.begin(), cur.end(), 0.0);
        const double* frame = bearer.Data() + static_cast<std::size_t>(k) * h;
        const bool compute = k < f && !std::all_of(frame + 1, frame + n1,
                                                   [frame](double x) { return x == frame[0]; });
        if (compute) {
            const int u = frames.ReadPosition(k);
            if (u != stretchAt) {
                stretchAt = u;
                const double* s = modulation.Data() + u;
                silentStretch = std::all_of(s + 1, s + n2, [s](double x) { return x == s[0]; });
                if (!silentStretch) {
                    double sum = 0.0;
                    for (int i = 0; i < n2; ++i) {
                        sum += s[i];
                    }
                    const double mean = sum / n2;
                    for (int i = 0; i < n2; ++i) {
                        fwd2.in[i] = s[i] - mean;
                    }
                    fftw_execute(fwd2.plan);
                    const double* x = fwd2.out;
                    double total = 0.0;
                    mag[0] = scale2 * std::sqrt(x[0] * x[0] + x[h2] * x[h2]);
                    total += mag[0];
                    for (int i = 1; i < h2; ++i) {
                        mag[static_cast<std::size_t>(i)] =
                            scale2 * std::sqrt(x[i] * x[i] + x[n2 - i] * x[n2 - i]);
                        total += mag[static_cast<std::size_t>(i)];
                    }
                    meanM = total / h2;
                } else {
                    std::fill(mag.begin(), mag.end(), 0.0);
                    meanM = 0.0;
                }
            }
            const int v = frames.MixIndex(k);
            const double beta = MixWeight(balance.Data()[v]);
            const double gamma = 2.0 * MixWeight(compression.Data()[v]);
            const double inv = meanM != 0.0 ? 1.0 / meanM : 1.0, shift = meanM != 0.0 ? -1.0 : 0.0;
            PlaceShape(
                n2,
                [&](int i) {
                    const double b = i < h2 ? mag[static_cast<std::size_t>(i)] : 0.0;
                    return (b * inv + shift) * gamma + 1.0;
                },
                placed);

            std::memcpy(fwd1.in, frame, sizeof(double) * static_cast<std::size_t>(n1));
            fftw_execute(fwd1.plan);
            double* x = fwd1.out;
            double total = 0.0;
            a[0] = scale1 * std::sqrt(x[0] * x[0] + x[h] * x[h]);
            total += a[0];
            for (int j = 1; j < h; ++j) {
                a[static_cast<std::size_t>(j)] =
                    scale1 * std::sqrt(x[j] * x[j] + x[n1 - j] * x[n1 - j]);
                total += a[static_cast<std::size_t>(j)];
            }
            const double meanX = total / h;
            const double bInv = meanX != 0.0 ? 1.0 / meanX : 1.0,
                         bShift = meanX != 0.0 ? -1.0 : 0.0;
            for (int j = 0; j < h; ++j) {
                const double aj = a[static_cast<std::size_t>(j)];
                const double newMag =
                    ((aj * bInv + bShift) * (1.0 - gamma) + 1.0) * placed.Data()[j];
                const int im = j == 0 ? h : n1 - j;
                if (aj != 0.0) {
                    const double s = newMag / aj;
                    x[j] *= s;
                    x[im] *= s;
                } else {
                    x[j] = newMag / scale1;
                    x[im] = 0.0;
                }
            }
            std::memcpy(inv1.in, x, sizeof(double) * static_cast<std::size_t>(n1));
            fftw_execute(inv1.plan);
            const double gain = (1.0 - beta) * meanX + beta * meanM;
            for (int i = 0; i < n1; ++i) {
                cur[static_cast<std::size_t>(i)] = inv1.out[i] / n1 * window.Data()[i] * gain;
            }
        }
        double* r = result->Data() + static_cast<std::size_t>(k) * h;
        for (int i = 0; i < h; ++i) {
            r[i] = cur[static_cast<std::size_t>(i)] + prev[static_cast<std::size_t>(h + i)];
        }
        std::swap(cur, prev);
    }
    result->Delta() = bearer.Delta();
    return result;
}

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
        std::snprintf(what, sizeof what, "engine, %d thread%s", threads, threads == 1 ? "" : "s");
        report(what, t);
    }
    std::unique_ptr<Block> yardstick;
    report("FFTW loop, 1 thread", Best(reps, [&] {
               yardstick = MorphWithFftw(*bearer, *modulation, balance, compression, n1, n2);
           }));
    // The two loops compute the same frames; a difference beyond rounding
    // would make the comparison meaningless.
    double diff = 0.0, peak = 0.0;
    for (std::int32_t i = 0; i < ours->GetSize(); ++i) {
        diff = std::max(diff, std::fabs(ours->Data()[i] - yardstick->Data()[i]));
        peak = std::max(peak, std::fabs(yardstick->Data()[i]));
    }
    std::printf("%-22s %9.2g of the peak\n", "difference", peak > 0.0 ? diff / peak : diff);
    return diff <= 1e-9 * peak ? 0 : 1;
}
