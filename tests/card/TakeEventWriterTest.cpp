// The test writer of take-event files lays its bytes out as the recorder
// does; the card tests rely on it.
#include <gtest/gtest.h>

#include "support/TakeEventWriter.h"

namespace QVTest {
namespace {

// Builds a small take-event file in memory, turns it into bytes and checks single fields at fixed
// offsets. U32At and U16At assemble the numbers from the low byte up, so the expected byte order
// does not depend on the machine running the test.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened before its shift; a byte of 0x80 or more shifted by 24 as an int would
    // reach the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(TakeEventWriter, WritesTheRecordersLayout) {
    TakeEventFileContent content = EmptyTakeEvents(5, 4, 8);
    content.rawHeader[0] = 0x11;
    content.rawHeader[47] = 0x47;
    content.clusterSize = 0x8000;
    content.header60 = 0xA1B2C3D4;
    content.trailing = {0xEE, 0xEF};
    const std::vector<uint16_t> added = AddTakes(content, 9, {{100, 3000, 7, 2, 0, 1, 5}, {4000, 10}});
    ASSERT_EQ(added, (std::vector<uint16_t>{0, 1}));

    const std::vector<uint8_t> b = TakeEventFileBytes(content);
    // 4 tracks of 8 virtual tracks make 32 heads of 8 bytes, so the entries start at 96 + 256 =
    // 352.
    const size_t heads = 96, entries = heads + 8 * 32;
    ASSERT_EQ(b.size(), entries + 5 * 32 + 2);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[47], 0x47);
    EXPECT_EQ(b[48], 4);
    EXPECT_EQ(b[49], 8);
    EXPECT_EQ(U16At(b, 50), 5);
    EXPECT_EQ(U32At(b, 52), 0x8000u);
    EXPECT_EQ(U32At(b, 60), 0xA1B2C3D4u);
    // Free list: entries 2 to 4.
    EXPECT_EQ(U16At(b, 64 + 8), 2);
    EXPECT_EQ(U16At(b, 64 + 10), 4);
    EXPECT_EQ(U16At(b, 64 + 12), 3);
    // Virtual track 9 (track 1, virtual track 1): entries 0 and 1.
    EXPECT_EQ(U16At(b, heads + 9 * 8), 0);
    EXPECT_EQ(U16At(b, heads + 9 * 8 + 2), 1);
    EXPECT_EQ(U16At(b, heads + 9 * 8 + 4), 2);
    // Slot 8 has no takes, so its first index is 0xFFFF, not 0, which would name entry 0.
    EXPECT_EQ(U16At(b, heads + 8 * 8), 0xFFFF);
    // Entry 0.
    EXPECT_EQ(b[entries + 0], 1);
    EXPECT_EQ(b[entries + 1], 1);
    EXPECT_EQ(b[entries + 3], 1);
    EXPECT_EQ(U16At(b, entries + 4), 5);
    EXPECT_EQ(U16At(b, entries + 6), 0xFFFF);
    EXPECT_EQ(U16At(b, entries + 8), 1);
    EXPECT_EQ(U32At(b, entries + 12), 7u);
    EXPECT_EQ(U32At(b, entries + 16), 2u);
    EXPECT_EQ(U32At(b, entries + 20), 100u);
    EXPECT_EQ(U32At(b, entries + 24), 3000u);
    // Entry 2 heads the free list.
    EXPECT_EQ(U16At(b, entries + 64 + 6), 0xFFFF);
    // Entry 2 starts 2 * 32 = 64 bytes into the entries.
    EXPECT_EQ(U16At(b, entries + 64 + 8), 3);
    EXPECT_EQ(b[b.size() - 1], 0xEF);
}

}  // namespace
}  // namespace QVTest
