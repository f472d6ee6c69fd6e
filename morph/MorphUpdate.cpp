#include "morph/MorphUpdate.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Walks the point a frame reads of a curve of `points` values, k * points
// / F, frame after frame without a division.
class PointWalk {
public:
    PointWalk(std::int32_t points, std::int32_t frames)
        : m_iWhole(points / frames), m_iPart(points % frames), m_iFrames(frames) {}
    std::int32_t Point() const { return m_iPoint; }
    void Next() {
        m_iPoint += m_iWhole;
        m_iRest += m_iPart;
        if (m_iRest >= m_iFrames) {
            m_iRest -= m_iFrames;
            ++m_iPoint;
        }
    }

private:
    std::int32_t m_iWhole, m_iPart, m_iFrames;
    std::int32_t m_iPoint = 0, m_iRest = 0;
};

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

std::vector<FrameSpan> ChangedFrames(const MorphFrames& frames, const Block& balanceBefore,
                                     const Block& compressionBefore, const Block& balance,
                                     const Block& compression) {
    std::vector<FrameSpan> spans;
    const std::int32_t f = frames.frames;
    if (f <= 0) {
        return spans;
    }
    BLOCK_ASSERT(balanceBefore.GetSize() >= 1 && compressionBefore.GetSize() >= 1 &&
                 balance.GetSize() >= 1 && compression.GetSize() >= 1);
    PointWalk b0(balanceBefore.GetSize(), f), c0(compressionBefore.GetSize(), f);
    PointWalk b1(balance.GetSize(), f), c1(compression.GetSize(), f);
    const double* pb0 = balanceBefore.Data();
    const double* pc0 = compressionBefore.Data();
    const double* pb1 = balance.Data();
    const double* pc1 = compression.Data();
    for (std::int32_t k = 0; k < f; ++k) {
        const bool changed = !SameBits(pb0[b0.Point()], pb1[b1.Point()]) ||
                             !SameBits(pc0[c0.Point()], pc1[c1.Point()]);
        if (changed) {
            if (!spans.empty() && k - spans.back().last <= kJoinFrames) {
                spans.back().last = k;
            } else {
                spans.push_back({k, k});
            }
        }
        b0.Next();
        c0.Next();
        b1.Next();
        c1.Next();
    }
    return spans;
}

std::int64_t FrameCount(const std::vector<FrameSpan>& spans) {
    std::int64_t count = 0;
    for (const FrameSpan& span : spans) {
        count += std::int64_t{span.last} - span.first + 1;
    }
    return count;
}

SampleSpan SamplesOf(const MorphFrames& frames, const FrameSpan& span) {
    return {std::int64_t{span.first} * frames.hop, (std::int64_t{span.last} + 2) * frames.hop};
}

void ApplyPatch(const MorphPatch& patch, Block& result, PieceExtremes& pieces) {
    for (const PatchPart& part : patch.parts) {
        BLOCK_ASSERT(part.first >= 0 && part.first + part.count <= result.GetSize() &&
                     part.from + part.count <= part.values.GetSize());
        std::memcpy(result.Data() + part.first, part.Values(),
                    static_cast<std::size_t>(part.count) * sizeof(double));
        pieces.Update(result, part.first, part.first + part.count);
    }
}
