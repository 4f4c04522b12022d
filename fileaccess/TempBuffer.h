#pragma once

#include <cstdint>
#include <memory>

namespace QVLib::FileMgr {

// The memory a temporary buffer may take.
struct MemoryFigures {
    uint64_t freeBytes = 0;     // what the system could still give (MemAvailable)
    uint64_t largestBlock = 0;  // the largest single block: the free memory, less under an address-space limit
};

MemoryFigures SystemMemory();

// A buffer of `size` bytes cut to a multiple of 1024, at least 1024. When
// that cannot be had (more than the largest block, or the allocation
// fails) and more than 1024 was asked, the smaller of the free memory less
// 32768 and the largest block, cut to a multiple of 1024 (1024 when that
// gives 0). `actual` is the size handed back, 0 (and no buffer) when nothing
// could be had.
std::unique_ptr<uint8_t[]> AllocateTempBuffer(int32_t size, uint32_t& actual);
std::unique_ptr<uint8_t[]> AllocateTempBuffer(int32_t size, uint32_t& actual, const MemoryFigures& memory);

}  // namespace QVLib::FileMgr
