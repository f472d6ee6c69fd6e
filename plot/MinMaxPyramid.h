// MinMaxPyramid: the largest and smallest element of any index range of a
// long Block, in time that grows with the logarithm of the range's length.
//
// Built once from a block (one pass over its elements), it holds the
// extremes of every group of kGroup elements and then of every two, four,
// ... neighbouring groups. Find answers exactly what Block::FindExtremes
// gives for the same range (dMax and dMin; the indices are not kept),
// reading at most 2 * kGroup elements of the block plus two entries per
// level. The pyramid does not keep the block: Find is given the same block
// it was built from, unchanged since or followed by Update for every part
// that changed (which reads that part and the groups it touches, and
// renews their entries on every level). About 1/8 of the block's memory.
//
// Thread safety: a value; const use from several threads at once is safe.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <vector>

struct ValueRange {
    double dMax = 0.0;
    double dMin = 0.0;
};

class MinMaxPyramid {
public:
    static constexpr std::int32_t kGroup = 128;

    MinMaxPyramid() = default;
    // The groups are gathered on threads (0: one per CPU), the same for any
    // count.
    explicit MinMaxPyramid(const Block& block, int threads = 1);

    // The extremes of block's elements kd ... kf, both included (kf = -1:
    // the last index); the range is checked as FindExtremes checks it.
    ValueRange Find(const Block& block, std::int32_t kd, std::int32_t kf) const;
    // Elements kd ... kf of block (the block it was built from, of the same
    // size) changed.
    void Update(const Block& block, std::int32_t kd, std::int32_t kf);
    // The size of the block it was built from.
    std::int32_t Size() const { return m_iSize; }

private:
    std::int32_t m_iSize = 0;
    // m_vLevels[0][g]: group g's elements g*kGroup ... (g+1)*kGroup - 1;
    // m_vLevels[l][i]: the groups i*2^l ... (i+1)*2^l - 1. Only whole groups.
    std::vector<std::vector<ValueRange>> m_vLevels;
};
