#include "morph/MixFile.h"

#include "block/CurveTools.h"
#include "morph/Morph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

bool IsMixValue(double value) {
    constexpr double kHair = 1e-9;
    return value >= kMixLowest - kHair && value <= kMixHighest + kHair;
}

std::string MixRangeText() {
    return "1 to 5";
}

std::string OutOfRangeText(const MixLoadResult& result) {
    const bool balance = result.index < kMixSize;
    char value[32];
    std::snprintf(value, sizeof value, "%g", result.value);
    return std::string("a ") + (balance ? "Balance" : "Compression") + " value outside " +
           MixRangeText() + " (" + value + " at point " +
           std::to_string(result.index % kMixSize + 1) + " of " + std::to_string(kMixSize) + ")";
}

MixLoadResult LoadMixFile(const std::string& fileName, Block& balance, Block& compression) {
    // Block::Load cuts the header's count to the values the file holds, so a
    // forged count cannot make it allocate more than the file's size.
    Block both;
    if (Result<void> loaded = both.LoadFile(fileName, 0, -1); !loaded) {
        FileError error = loaded.error();
        if (error.osError == 0) {
            error.detail = "not a .mix file";
        }
        return {MixLoadStatus::Unreadable, 0, std::move(error)};
    }
    const std::int32_t count = both.GetSize();
    if (count < 2 * kMixSize) {
        return {MixLoadStatus::TooShort, count, {}};
    }
    const double* v = both.Data();
    for (std::int32_t i = 0; i < 2 * kMixSize; ++i) {
        if (!std::isfinite(v[i]) || !IsMixValue(v[i])) {
            const MixLoadStatus status =
                std::isfinite(v[i]) ? MixLoadStatus::OutOfRange : MixLoadStatus::NotFinite;
            return {status, count, {}, i, v[i]};
        }
    }
    for (Block* function : {&balance, &compression}) {
        if (function->GetSize() != kMixSize) {
            function->SetSize(kMixSize);
        }
    }
    balance.CopyRange(both, 0, kMixSize - 1, 0);
    compression.CopyRange(both, kMixSize, 2 * kMixSize - 1, 0);
    return {MixLoadStatus::Loaded, count, {}};
}

bool SaveMixFile(const std::string& fileName, const Block& balance, const Block& compression) {
    return SaveMix(fileName, balance, compression).ok();
}

Block AsMixFileCurve(const Block& curve) {
    return curve.GetSize() == kMixSize ? Block(curve) : ResampleCurve(curve, kMixSize);
}

Result<void> SaveMix(const std::string& fileName, const Block& balance, const Block& compression) {
    Block both(2 * kMixSize);
    both.CopyRange(AsMixFileCurve(balance), 0, kMixSize - 1, 0);
    both.CopyRange(AsMixFileCurve(compression), 0, kMixSize - 1, kMixSize);
    return both.SaveFile(fileName);
}
