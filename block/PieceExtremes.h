// PieceExtremes: the extremes of a long block's values piece by piece
// (kPiece values each, the last piece shorter), kept beside it, so that
// after a change of a part of it the extremes of the whole, and its scale
// (ValueExtremes::Peak), are known without a pass over it: Update gathers
// again only the pieces a change touched, Whole joins them all. The same
// extremes as ValueExtremes gathers over the whole block at once.
//
// A value; the block is not kept. Any thread, one caller at a time.
#pragma once

#include "block/Block.h"
#include "block/ScaledSamples.h"

#include <cstdint>
#include <vector>

class PieceExtremes {
public:
    static constexpr std::int64_t kPiece = std::int64_t{1} << 16;

    PieceExtremes() = default;
    // Every piece of block, on threads (0: one per CPU).
    explicit PieceExtremes(const Block& block, int threads = 0);

    // Values first ... end - 1 of block (the one gathered, of the same
    // size) changed.
    void Update(const Block& block, std::int64_t first, std::int64_t end);
    ValueExtremes Whole() const;
    std::size_t Pieces() const { return m_vPieces.size(); }

private:
    void Gather(const Block& block, std::size_t piece);

    std::vector<ValueExtremes> m_vPieces;
};
