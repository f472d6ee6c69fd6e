#include "block/PieceExtremes.h"

#include "block/BlockAssert.h"
#include "system/Parallel.h"

#include <algorithm>

PieceExtremes::PieceExtremes(const Block& block, int threads)
    : m_vPieces(static_cast<std::size_t>((std::int64_t{block.GetSize()} + kPiece - 1) / kPiece)) {
    const auto pieces = static_cast<std::int64_t>(m_vPieces.size());
    ParallelFor(
        pieces, ResolveThreads(threads),
        [&](int, std::int64_t first, std::int64_t last) {
            for (std::int64_t p = first; p < last; ++p) {
                Gather(block, static_cast<std::size_t>(p));
            }
        },
        2);
}

void PieceExtremes::Gather(const Block& block, std::size_t piece) {
    const std::int64_t first = static_cast<std::int64_t>(piece) * kPiece;
    const std::int64_t end = std::min<std::int64_t>(first + kPiece, block.GetSize());
    ValueExtremes extremes;
    extremes.Add(block.Data() + first, static_cast<std::int32_t>(end - first));
    m_vPieces[piece] = extremes;
}

void PieceExtremes::Update(const Block& block, std::int64_t first, std::int64_t end) {
    BLOCK_ASSERT(static_cast<std::size_t>((std::int64_t{block.GetSize()} + kPiece - 1) / kPiece) ==
                 m_vPieces.size());
    BLOCK_ASSERT(first >= 0 && first <= end && end <= block.GetSize());
    if (first == end) {
        return;
    }
    for (std::int64_t p = first / kPiece; p <= (end - 1) / kPiece; ++p) {
        Gather(block, static_cast<std::size_t>(p));
    }
}

ValueExtremes PieceExtremes::Whole() const {
    ValueExtremes whole;
    for (const ValueExtremes& piece : m_vPieces) {
        whole.Add(piece);
    }
    return whole;
}
