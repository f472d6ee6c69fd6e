/*
 * Turns stored samples of three element types into doubles: Take picks the matching Convert
 * instance by the type tag, while Direct skips the copy when the stored doubles already are the
 * values.
 */
#include "block/SampleView.h"

#include "block/Block.h"
#include "block/BlockAssert.h"

namespace {

template <typename T>
void Convert(const T* x, double shift, std::int32_t n, double* out) {
    // Widening to double is exact for all three types, so only the addition can round.
    for (std::int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<double>(x[i]) + shift;
    }
}

} // namespace

SampleView SampleView::Of(const Block& block) {
    return {SampleType::Double, block.Data(), block.GetSize(), 0.0};
}

void SampleView::Take(std::int32_t first, std::int32_t n, double* out) const {
    // Written as length - n because first + n could overflow; with length 10 and n 4, first may be
    // at most 6.
    BLOCK_ASSERT(first >= 0 && n >= 0 && first <= length - n);
    switch (type) {
    case SampleType::Double:
        return Convert(static_cast<const double*>(data) + first, shift, n, out);
    case SampleType::Int16:
        return Convert(static_cast<const std::int16_t*>(data) + first, shift, n, out);
    case SampleType::Float32:
        return Convert(static_cast<const float*>(data) + first, shift, n, out);
    }
}

// Does not check first against length, unlike Take; the caller must keep its reads inside the
// view.
const double* SampleView::Direct(std::int32_t first) const {
    if (!InPlace()) {
        return nullptr;
    }
    return static_cast<const double*>(data) + first;
}
