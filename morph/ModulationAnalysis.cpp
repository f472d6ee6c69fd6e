// The level of a modulation: the largest power of any bin of any whole block.
#include "block/BlockAssert.h"
#include "morph/Morph.h"
#include "morph/RealFFT.h"

double AnalyzeModulation(const Block& modulation, std::int32_t n2) {
    BLOCK_ASSERT(n2 >= 2 && (n2 & (n2 - 1)) == 0);
    const std::int32_t blocks = modulation.GetSize() / n2;
    if (blocks == 0) {
        return 0.0;
    }
    const RealFFT fft(n2);
    FFTWork work(n2);
    Block frame(n2);
    const std::int32_t h = n2 / 2;
    double level = 0.0;
    for (std::int32_t i = 0; i < blocks; ++i) {
        frame.CopyRange(modulation, i * n2, (i + 1) * n2 - 1, 0);
        frame.Domain() = dmTime;
        // A constant block becomes exact zeros here, so silence has no power.
        frame.RemoveMean();
        double* x = frame.Data();
        fft.Forward(x, work);
        // The power of bin 0 is DC^2 + Nyquist^2, as in ToPower.
        for (std::int32_t k = 0; k < h; ++k) {
            const double power = x[k] * x[k] + x[h + k] * x[h + k];
            level = power > level ? power : level;
        }
    }
    return level;
}
