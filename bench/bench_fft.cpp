// Times a forward and an inverse real FFT in a row, ours beside FFTW's real
// transforms of the same size (r2c + c2r, planned with FFTW_MEASURE), and
// prints the ratios. Ours twice: on a plan, as the morph's frame loop calls
// it, on samples aligned as FFTW's own arrays are (BM_Plan), and through
// ForwardFFT + InverseFFT on a Block (BM_Kelvane), which adds the per-thread
// plan lookup and runs on the Block's calloc alignment (16 bytes).
// The table keeps the fastest of all runs, so --benchmark_repetitions=10
// steadies it on a busy machine. FFTW times its candidate plans to choose
// one, which on a busy machine picks a slow one now and then: every run
// plans afresh, and the table keeps the fastest plan's time as well.
// bench_fft_baseline is the same program on the transform's baseline build
// (no AVX2 path). FFTW is a dependency of the benchmarks only.
#include "fft/BLOFFT.h"
#include "fft/RealFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

void FillRandom(double* x, int n) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int i = 0; i < n; ++i) {
        x[i] = dist(rng);
    }
}

void BM_Kelvane(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Block block(n);
    FillRandom(block.Data(), n);
    for (auto _ : state) {
        ForwardFFT(block);
        InverseFFT(block);
        benchmark::DoNotOptimize(block.Data());
        benchmark::ClobberMemory();
    }
}

void BM_Plan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const RealFFT fft(n);
    FFTWork work(n);
    double* x = fftw_alloc_real(static_cast<size_t>(n));
    FillRandom(x, n);
    for (auto _ : state) {
        fft.Forward(x, work);
        fft.Inverse(x, work);
        benchmark::DoNotOptimize(x);
        benchmark::ClobberMemory();
    }
    fftw_free(x);
}

// FFTW's unnormalised pair; the input stays untouched (r2c out of place), so
// the values do not grow from one iteration to the next.
void BM_FFTW(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double* in = fftw_alloc_real(static_cast<size_t>(n));
    double* back = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* spectrum = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_forget_wisdom();
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, back, FFTW_MEASURE);
    FillRandom(in, n);
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(inverse);
        benchmark::DoNotOptimize(back);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(spectrum);
    fftw_free(back);
    fftw_free(in);
}

// Interleaved by size, so that a busy moment of the machine hits all three
// alike.
void Register() {
    for (int n : kSizes) {
        benchmark::RegisterBenchmark("BM_Plan", BM_Plan)->Arg(n);
        benchmark::RegisterBenchmark("BM_Kelvane", BM_Kelvane)->Arg(n);
        benchmark::RegisterBenchmark("BM_FFTW", BM_FFTW)->Arg(n);
    }
}

// Console output as usual, and the fastest time of every run kept for the
// ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const double ns = run.GetAdjustedRealTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto& best = m_times[run.run_name.function_name][run.run_name.args];
            if (best == 0.0 || ns < best) {
                best = ns;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\n%8s %12s %12s %12s %8s %8s\n", "N", "plan ns", "Block ns", "FFTW ns",
                    "plan/F", "Block/F");
        for (int n : kSizes) {
            const std::string arg = std::to_string(n);
            const double plan = Lookup("BM_Plan", arg);
            const double block = Lookup("BM_Kelvane", arg);
            const double fftw = Lookup("BM_FFTW", arg);
            // A filter may have left some out; 0 marks them.
            if (plan > 0.0 || block > 0.0 || fftw > 0.0) {
                const double f = fftw > 0.0 ? fftw : 1e300;
                std::printf("%8d %12.1f %12.1f %12.1f %8.2f %8.2f\n", n, plan, block, fftw,
                            plan / f, block / f);
            }
        }
    }

private:
    double Lookup(const std::string& name, const std::string& arg) const {
        const auto byName = m_times.find(name);
        if (byName == m_times.end()) {
            return 0.0;
        }
        const auto byArg = byName->second.find(arg);
        return byArg == byName->second.end() ? 0.0 : byArg->second;
    }

    std::map<std::string, std::map<std::string, double>> m_times;
};

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    fftw_cleanup();
    return 0;
}
