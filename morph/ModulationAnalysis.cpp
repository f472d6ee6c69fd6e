// The level of a modulation: the largest power of any bin of any whole block.
#include "block/BlockAssert.h"
#include "block/CpuCount.h"
#include "block/RealFFT.h"
#include "morph/Morph.h"
#include "morph/SpectrumLoops.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The largest bin power of the blocks first .. last - 1.
double LevelOf(const Block& modulation, const RealFFT& fft, std::int32_t first, std::int32_t last) {
    const std::int32_t n2 = fft.Size();
    FFTWork work(n2);
    std::vector<double> frame(static_cast<std::size_t>(n2));
    double level = 0.0;
    for (std::int32_t i = first; i < last; ++i) {
        const double* block = modulation.Data() + static_cast<std::size_t>(i) * n2;
        // Removing the mean of a constant block leaves exact zeros: no power.
        if (IsConstant(block, n2)) {
            continue;
        }
        AddTo(block, -(Sum(block, n2) / static_cast<double>(n2)), frame.data(), n2);
        fft.Forward(frame.data(), work);
        // The power of bin 0 is DC^2 + Nyquist^2, as in ToPower.
        level = std::max(level, MaxPower(frame.data(), n2 / 2));
    }
    return level;
}

} // namespace

double AnalyzeModulation(const Block& modulation, std::int32_t n2, int threads) {
    BLOCK_ASSERT(n2 >= 2 && (n2 & (n2 - 1)) == 0);
    const std::int32_t blocks = modulation.GetSize() / n2;
    if (blocks == 0) {
        return 0.0;
    }
    if (threads <= 0) {
        threads = AvailableCpus();
    }
    threads = std::min(threads, blocks);
    const RealFFT fft(n2);
    // The largest of the parts' levels is the same number however the
    // blocks are shared out.
    std::vector<double> levels(static_cast<std::size_t>(threads));
    std::vector<std::jthread> workers;
    for (int t = 1; t < threads; ++t) {
        workers.emplace_back([&, t] {
            levels[static_cast<std::size_t>(t)] = LevelOf(
                modulation, fft,
                static_cast<std::int32_t>(static_cast<std::int64_t>(blocks) * t / threads),
                static_cast<std::int32_t>(static_cast<std::int64_t>(blocks) * (t + 1) / threads));
        });
    }
    levels[0] = LevelOf(modulation, fft, 0,
                        static_cast<std::int32_t>(static_cast<std::int64_t>(blocks) / threads));
    workers.clear(); // joins them
    return *std::max_element(levels.begin(), levels.end());
}
