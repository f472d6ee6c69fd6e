#include "plot/MinMaxPyramid.h"

#include <limits>

namespace {

// The same comparisons as Block::FindExtremes, so that equal inputs give
// equal answers (NaN included).
void Widen(ValueRange& range, double value) {
    if (value < range.dMin) {
        range.dMin = value;
    } else if (value > range.dMax) {
        range.dMax = value;
    }
}

void Join(ValueRange& range, const ValueRange& part) {
    if (part.dMin > part.dMax) {
        return;
    }
    // Two separate tests: range may be empty itself while a level is built.
    if (part.dMin < range.dMin) {
        range.dMin = part.dMin;
    }
    if (part.dMax > range.dMax) {
        range.dMax = part.dMax;
    }
}

void Scan(ValueRange& range, const double* p, std::int64_t first, std::int64_t end) {
    for (std::int64_t i = first; i < end; ++i) {
        Widen(range, p[i]);
    }
}

} // namespace

MinMaxPyramid::MinMaxPyramid(const Block& block) : m_iSize(block.GetSize()) {
    const std::int64_t groups = m_iSize / kGroup;
    if (groups == 0) {
        return;
    }
    const double* p = block.Data();
    std::vector<ValueRange> level(static_cast<std::size_t>(groups));
    for (std::int64_t g = 0; g < groups; ++g) {
        const double* q = p + g * kGroup;
        // NaN takes part in no comparison, as in FindExtremes; a group of
        // NaN alone stays empty (dMin > dMax) and joins nothing.
        double dMax = -std::numeric_limits<double>::infinity();
        double dMin = std::numeric_limits<double>::infinity();
        for (std::int32_t i = 0; i < kGroup; ++i) {
            dMax = q[i] > dMax ? q[i] : dMax;
            dMin = q[i] < dMin ? q[i] : dMin;
        }
        const ValueRange r{dMax, dMin};
        level[static_cast<std::size_t>(g)] = r;
    }
    m_vLevels.push_back(std::move(level));
    while (m_vLevels.back().size() > 1) {
        const std::vector<ValueRange>& below = m_vLevels.back();
        std::vector<ValueRange> above(below.size() / 2);
        for (std::size_t i = 0; i < above.size(); ++i) {
            above[i] = below[2 * i];
            Join(above[i], below[2 * i + 1]);
        }
        m_vLevels.push_back(std::move(above));
    }
}

ValueRange MinMaxPyramid::Find(const Block& block, std::int32_t kd, std::int32_t kf) const {
    block.CheckRange(kd, kf);
    BLOCK_ASSERT(block.GetSize() == m_iSize);
    const double* p = block.Data();
    ValueRange range{p[kd], p[kd]};
    const std::int64_t end = std::int64_t{kf} + 1;
    std::int64_t g0 = (std::int64_t{kd} + kGroup - 1) / kGroup;
    std::int64_t g1 = end / kGroup;
    if (g0 >= g1) {
        Scan(range, p, kd + 1, end);
        return range;
    }
    Scan(range, p, kd + 1, g0 * kGroup);
    Scan(range, p, g1 * kGroup, end);
    for (const std::vector<ValueRange>& level : m_vLevels) {
        if (g0 >= g1) {
            break;
        }
        if (g0 & 1) {
            Join(range, level[static_cast<std::size_t>(g0++)]);
        }
        if (g1 & 1) {
            Join(range, level[static_cast<std::size_t>(--g1)]);
        }
        g0 /= 2;
        g1 /= 2;
    }
    return range;
}
