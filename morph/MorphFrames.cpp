#include "morph/MorphFrames.h"

#include "block/BlockAssert.h"

MorphFrames::MorphFrames(std::int32_t bearerLength, std::int32_t modulationLength, std::int32_t n1,
                         std::int32_t n2)
    : hop(n1 / 2), frames(n1 >= 2 ? bearerLength / (n1 / 2) - 1 : 0) {
    BLOCK_ASSERT(n1 >= 2 && n2 >= 2);
    if (frames >= 1) {
        step = static_cast<double>(modulationLength - n2) / frames;
    }
}

std::int32_t MorphFrames::ReadPosition(std::int32_t k) const {
    // k * step stays below L2 - N2 + 1 for k < F, so the stretch ends inside
    // the modulation.
    return static_cast<std::int32_t>(static_cast<double>(k) * step);
}

std::int32_t MorphFrames::MixIndex(std::int32_t k, std::int32_t points) const {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(k) * points / frames);
}
