// Temporary buffers: sizes in whole kilobytes, and the fall-back when the
// asked size cannot be had.
#include <gtest/gtest.h>

#include "fileaccess/TempBuffer.h"

using namespace QVLib::FileMgr;

namespace {

// An actual size of 0 stands for a null buffer; the other rows expect a buffer of exactly that
// many bytes.
struct BufferCase {
    const char* what;
    int32_t size;
    uint64_t freeBytes;
    uint64_t largestBlock;
    uint32_t actual;
};

TEST(TempBuffer, SizesAndFallBacks) {
    constexpr uint64_t kPlenty = 1ull << 30;
    // When the request does not fit, the size is the smaller of the largest block and the free
    // memory less 32768, cut to whole kilobytes. So 40960 free gives 8192, and a largest block of
    // 20000 gives 19 * 1024 = 19456. If that leaves nothing, 1024 is tried last.
    const BufferCase cases[] = {
        {"a multiple of 1024", 16384, kPlenty, kPlenty, 16384},
        {"cut to a multiple", 3000, kPlenty, kPlenty, 2048},
        {"at least 1024", 100, kPlenty, kPlenty, 1024},
        {"nothing asked", 0, kPlenty, kPlenty, 1024},
        {"negative", -5, kPlenty, kPlenty, 1024},
        {"the free memory less 32768 is the smaller", 65536, 40960, 60000, 8192},
        {"the largest block is the smaller", 65536, 1000000, 20000, 19456},
        {"nothing left gives 1024", 65536, 30000, 1024, 1024},
        {"1024 does not fit either", 65536, 30000, 1000, 0},
        {"no fall-back for 1024 or less", 1024, 0, 0, 0},
        {"never more than asked", 65536, kPlenty, 50000, 49152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset so that a failed request must set the size to 0 itself.
        uint32_t actual = 77;
        const auto buffer = AllocateTempBuffer(c.size, actual, MemoryFigures{c.freeBytes, c.largestBlock});
        EXPECT_EQ(actual, c.actual);
        EXPECT_EQ(buffer != nullptr, c.actual != 0);
        // The whole of it may be written (the sanitizer sees an overrun).
        if (buffer) buffer[actual - 1] = 1;
    }
}

TEST(TempBuffer, FromTheSystemsFreeMemory) {
    const MemoryFigures memory = SystemMemory();
    // The real figures vary by machine, so the limits are loose, yet far above the 16384 bytes
    // asked for below.
    EXPECT_GT(memory.freeBytes, 1u << 20);
    EXPECT_GT(memory.largestBlock, 1u << 20);
    EXPECT_LE(memory.largestBlock, memory.freeBytes);
    uint32_t actual = 0;
    const auto buffer = AllocateTempBuffer(16384, actual);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(actual, 16384u);
}

}  // namespace
