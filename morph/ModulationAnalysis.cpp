// The level of a modulation: the largest power of any bin of any whole block.
#include "block/BlockAssert.h"
#include "fft/RealFFT.h"
#include "morph/Morph.h"
#include "morph/SpectrumLoops.h"
#include "system/Parallel.h"

#include <algorithm>
#include <vector>

namespace {

// The largest bin power of the blocks first .. last - 1.
double LevelOf(const SampleView& modulation, const RealFFT& fft, std::int32_t first,
               std::int32_t last) {
    const std::int32_t n2 = fft.Size();
    FFTWork work(n2);
    std::vector<double> frame(static_cast<std::size_t>(n2));
    // A sound kept in its file's precision is taken block by block.
    std::vector<double> taken(!modulation.InPlace() ? static_cast<std::size_t>(n2) : 0);
    double level = 0.0;
    for (std::int32_t i = first; i < last; ++i) {
        const double* block = modulation.Direct(i * n2);
        if (block == nullptr) {
            modulation.Take(i * n2, n2, taken.data());
            block = taken.data();
        }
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
    return AnalyzeModulation(SampleView::Of(modulation), n2, threads);
}

double AnalyzeModulation(const SampleView& modulation, std::int32_t n2, int threads) {
    BLOCK_ASSERT(n2 >= 2 && (n2 & (n2 - 1)) == 0);
    const std::int32_t blocks = modulation.length / n2;
    if (blocks == 0) {
        return 0.0;
    }
    threads = ResolveThreads(threads);
    // The threads' scratch (about four blocks each) stays within about 2
    // bytes per modulation sample; the level is the same for any count.
    const std::int64_t affordable =
        2 * std::int64_t{modulation.length} / (4 * std::int64_t{n2} * 8);
    threads = static_cast<int>(std::clamp<std::int64_t>(affordable, 1, std::min(threads, blocks)));
    const RealFFT fft(n2);
    // The largest of the parts' levels is the same number however the
    // blocks are shared out.
    // Short blocks go some 64 Ki samples to a thread at least.
    const std::int64_t grain = std::max<std::int64_t>(1, (std::int64_t{1} << 16) / n2);
    std::vector<double> levels(static_cast<std::size_t>(ParallelParts(blocks, threads, grain)));
    ParallelFor(
        blocks, threads,
        [&](int part, std::int64_t first, std::int64_t last) {
            levels[static_cast<std::size_t>(part)] = LevelOf(
                modulation, fft, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
        },
        grain);
    return *std::max_element(levels.begin(), levels.end());
}

bool ModulationVaries(const SampleView& modulation, std::int32_t n2) {
    BLOCK_ASSERT(n2 >= 2 && (n2 & (n2 - 1)) == 0);
    const std::int32_t blocks = modulation.length / n2;
    if (modulation.type == SampleType::Int16) {
        // Different 16-bit samples stay different with the shift added.
        const auto* s = static_cast<const std::int16_t*>(modulation.data);
        for (std::int32_t b = 0; b < blocks; ++b) {
            const std::int16_t* block = s + static_cast<std::size_t>(b) * n2;
            if (std::find_if(block + 1, block + n2, [first = block[0]](std::int16_t v) {
                    return v != first;
                }) != block + n2) {
                return true;
            }
        }
        return false;
    }
    std::vector<double> taken(!modulation.InPlace() ? static_cast<std::size_t>(n2) : 0);
    for (std::int32_t b = 0; b < blocks; ++b) {
        const double* block = modulation.Direct(b * n2);
        if (block == nullptr) {
            modulation.Take(b * n2, n2, taken.data());
            block = taken.data();
        }
        if (!IsConstant(block, n2)) {
            return true;
        }
    }
    return false;
}
