#include "plot/MinMaxPyramid.h"

#include "system/Parallel.h"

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

ValueRange GroupRange(const double* q) {
    // NaN takes part in no comparison, as in FindExtremes; a group of
    // NaN alone stays empty (dMin > dMax) and joins nothing.
    double dMax = -std::numeric_limits<double>::infinity();
    double dMin = std::numeric_limits<double>::infinity();
    for (std::int32_t i = 0; i < MinMaxPyramid::kGroup; ++i) {
        dMax = q[i] > dMax ? q[i] : dMax;
        dMin = q[i] < dMin ? q[i] : dMin;
    }
    return {dMax, dMin};
}

} // namespace

MinMaxPyramid::MinMaxPyramid(const Block& block, int threads) : m_iSize(block.GetSize()) {
    const std::int64_t groups = m_iSize / kGroup;
    if (groups == 0) {
        return;
    }
    const double* p = block.Data();
    std::vector<ValueRange> level(static_cast<std::size_t>(groups));
    // Some 0.1 ms of work per thread at least.
    constexpr std::int64_t kGrain = 1024;
    ParallelFor(
        groups, ResolveThreads(threads),
        [&](int, std::int64_t first, std::int64_t last) {
            for (std::int64_t g = first; g < last; ++g) {
                level[static_cast<std::size_t>(g)] = GroupRange(p + g * kGroup);
            }
        },
        kGrain);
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

void MinMaxPyramid::Update(const Block& block, std::int32_t kd, std::int32_t kf) {
    block.CheckRange(kd, kf);
    BLOCK_ASSERT(block.GetSize() == m_iSize);
    if (m_vLevels.empty()) {
        return;
    }
    // The groups that hold a changed element, then their parents level by
    // level; the tail that fills no group has no entry.
    std::size_t g0 = static_cast<std::size_t>(kd / kGroup);
    std::size_t g1 = std::min(static_cast<std::size_t>(kf / kGroup), m_vLevels[0].size() - 1);
    for (std::size_t g = g0; g <= g1; ++g) {
        m_vLevels[0][g] = GroupRange(block.Data() + static_cast<std::ptrdiff_t>(g) * kGroup);
    }
    for (std::size_t l = 1; l < m_vLevels.size(); ++l) {
        const std::vector<ValueRange>& below = m_vLevels[l - 1];
        std::vector<ValueRange>& level = m_vLevels[l];
        g0 /= 2;
        g1 = std::min(g1 / 2, level.size() - 1);
        for (std::size_t i = g0; i <= g1; ++i) {
            level[i] = below[2 * i];
            Join(level[i], below[2 * i + 1]);
        }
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
