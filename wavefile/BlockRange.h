#pragma once

#include <cstdint>

namespace QVLib::QV {

// A half-open span of blocks (16 samples each): segments, take ranges, the
// range a progress display runs over. Empty when end == first.
struct BlockRange {
    uint32_t first = 0;
    uint32_t end = 0;

    BlockRange() = default;
    BlockRange(uint32_t f, uint32_t e) : first(f), end(e) {}

    bool operator==(const BlockRange&) const = default;
};

}  // namespace QVLib::QV
