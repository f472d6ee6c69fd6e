#include "plot/FrequencyScale.h"

#include <algorithm>
#include <cmath>

FrequencyScale FrequencyScale::For(double dSampleRate, std::int32_t iBlockSize, bool bLog) {
    FrequencyScale scale;
    scale.dNyquist = dSampleRate / 2.0;
    scale.bLog = bLog;
    scale.dLowest = std::min(scale.dNyquist / 2.0,
                             std::max(10.0, dSampleRate / std::max<std::int32_t>(iBlockSize, 1)));
    return scale;
}

double FrequencyScale::FrequencyAt(double position) const {
    position = std::clamp(position, 0.0, 1.0);
    if (!bLog) {
        return position * dNyquist;
    }
    return dLowest * std::pow(dNyquist / dLowest, position);
}

double FrequencyScale::PositionOf(double dHz) const {
    if (!bLog) {
        return dNyquist > 0.0 ? std::clamp(dHz / dNyquist, 0.0, 1.0) : 0.0;
    }
    if (!(dHz > dLowest)) {
        return 0.0;
    }
    return std::clamp(std::log(dHz / dLowest) / std::log(dNyquist / dLowest), 0.0, 1.0);
}

std::int32_t FrequencyScale::RowOf(double dHz, std::int32_t iHeight) const {
    const auto j = static_cast<std::int32_t>(PositionOf(dHz) * iHeight);
    return iHeight - 1 - std::min(j, iHeight - 1);
}

std::vector<FrequencyLabel> LogFrequencyLabels(std::int32_t iHeight, const FrequencyScale& scale,
                                               std::int32_t iMinSpacing) {
    std::vector<FrequencyLabel> labels;
    if (iHeight < 1 || !(scale.dNyquist > scale.dLowest) || !(scale.dLowest > 0.0)) {
        return labels;
    }
    for (double decade = std::pow(10.0, std::floor(std::log10(scale.dLowest)));
         decade < scale.dNyquist; decade *= 10.0) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double f = m * decade;
            if (f <= scale.dLowest || f >= scale.dNyquist) {
                continue;
            }
            const std::int32_t row = scale.RowOf(f, iHeight);
            if (row < iMinSpacing / 2) {
                return labels;
            }
            if (!labels.empty() && labels.back().iRow - row < iMinSpacing) {
                continue;
            }
            labels.push_back({f, row, FrequencyText(f)});
        }
    }
    return labels;
}
