#include "ui/Readouts.h"

#include "block/Block.h"
#include "fft/BLOFFT.h"
#include "plot/MinMaxPyramid.h"
#include "plot/TimeAxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFullScale = 32768.0;

// The nearest element: 0.256 of 101 elements gives 26. The block must not be empty, or the clamp's
// upper bound would be -1; both callers test this first.
std::int32_t IndexOf(const Block& block, double fraction) {
    const double last = block.GetSize() - 1;
    return static_cast<std::int32_t>(std::clamp(std::round(fraction * last), 0.0, last));
}

} // namespace

QString TimeReadout(double seconds, double total) {
    // The flag follows the total, not the moment, so the form stays the same across one sound: 5
    // seconds into a 90-second sound still gets the long form.
    return QString::fromStdString(TimeText(seconds, 3, total >= 60.0));
}

double PeakDbfs(const Block& block, const MinMaxPyramid* pyramid, double first, double last) {
    if (block.GetSize() < 1) {
        return -std::numeric_limits<double>::infinity();
    }
    const std::int32_t kd = IndexOf(block, std::min(first, last));
    const std::int32_t kf = IndexOf(block, std::max(first, last));
    double dMax = 0.0;
    double dMin = 0.0;
    // A pyramid of another size does not describe this block, so the elements are scanned instead.
    if (pyramid != nullptr && pyramid->Size() == block.GetSize()) {
        const ValueRange r = pyramid->Find(block, kd, kf);
        dMax = r.dMax;
        dMin = r.dMin;
    } else {
        const Extremes e = block.FindExtremes(kd, kf);
        dMax = e.dMax;
        dMin = e.dMin;
    }
    const double peak = std::max(std::fabs(dMax), std::fabs(dMin));
    // Half of full scale, 16384, gives about -6.0. Zero is kept away from the logarithm.
    return peak > 0.0 ? 20.0 * std::log10(peak / kFullScale)
                      : -std::numeric_limits<double>::infinity();
}

double SpectrumDbfs(const Block& block, double fraction, double hz, std::int32_t blockSize) {
    if (block.GetSize() < 2 || blockSize < 2 || !(block.Delta() > 0.0)) {
        return -std::numeric_limits<double>::infinity();
    }
    const std::int32_t centre = IndexOf(block, fraction);
    Block frame(blockSize);
    for (std::int32_t i = 0; i < blockSize; ++i) {
        // The frame is centred: centre 100 and size 64 start at element 68. Near the ends k runs
        // outside the block, and those places are filled with zero.
        const std::int64_t k = std::int64_t{centre} - blockSize / 2 + i;
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / blockSize);
        frame.At(i) =
            k >= 0 && k < block.GetSize() ? block.At(static_cast<std::int32_t>(k)) * hann : 0.0;
    }
    Analyze(frame, false, false);
    const double rate = 1.0 / block.Delta();
    // 1000 Hz at a rate of 8000 and size 64 falls in bin 8; the highest bin allowed there is 31.
    const auto bin = static_cast<std::int32_t>(
        std::clamp(std::round(hz / rate * blockSize), 0.0, blockSize / 2.0 - 1.0));
    // A full-scale sine's bin under the Hann window: 32768 * sqrt(N) / 2.
    const double reference = kFullScale * std::sqrt(static_cast<double>(blockSize)) / 2.0;
    const double power = frame.At(bin);
    // The bin holds a power, hence 10 instead of 20 and the squared reference.
    return power > 0.0 ? 10.0 * std::log10(power / (reference * reference))
                       : -std::numeric_limits<double>::infinity();
}

QString LevelText(double dbfs, const char* unit) {
    if (!std::isfinite(dbfs)) {
        return QString("-inf %1").arg(unit);
    }
    return QString("%1 %2").arg(dbfs, 0, 'f', 1).arg(unit);
}
