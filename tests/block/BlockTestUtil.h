// Small helpers shared by the Block tests: building a block from a list of
// values and reading its elements back.
#pragma once

#include "block/Block.h"

#include <initializer_list>
#include <vector>

inline Block MakeBlock(std::initializer_list<double> values, BlockDomain domain = dmTime) {
    Block b(static_cast<std::int32_t>(values.size()));
    std::int32_t i = 0;
    for (double v : values) {
        b.At(i++) = v;
    }
    b.Domain() = domain;
    return b;
}

inline std::vector<double> Elements(const Block& b) {
    return std::vector<double>(b.Data(), b.Data() + b.GetSize());
}
