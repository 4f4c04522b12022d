// The byte-order stream over a fork stream, and ReverseBytes.
#include <gtest/gtest.h>

#include "fileaccess/ByteOrderStream.h"
#include "support/TestVolume.h"

using QVLib::CByteOrderStream;
using QVLib::CForkStream;
using QVTest::Bytes;

namespace {

constexpr uint32_t kReadWrite = CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary;

class ByteOrderStreamTest : public ::testing::Test {
protected:
    // The first opening in a test may find no file and must still succeed. A later one must keep
    // the contents, as values are read back after reopening.
    void Open(CByteOrderStream& s, const char* path) {
        ASSERT_EQ(s.stream.Open(vol.Ref(), path, kReadWrite, 0, 0), CForkStream::kOpened);
    }
    QVTest::TestVolume vol;
};

TEST_F(ByteOrderStreamTest, FourByteValueInEitherOrder) {
    struct {
        uint32_t tag;
        Bytes onDisk;
    } const cases[] = {
        {CByteOrderStream::kLittleEndian, {0x44, 0x33, 0x22, 0x11}},
        {CByteOrderStream::kBigEndian, {0x11, 0x22, 0x33, 0x44}},
        {7, {0x11, 0x22, 0x33, 0x44}},  // any tag but 1 is big-endian
    };
    // The same file serves each case in turn: four new bytes overwrite the four of the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        CByteOrderStream s(c.tag);
        Open(s, ":v");
        const uint32_t value = 0x11223344;
        s.WriteScalar(&value, 4);
        EXPECT_EQ(value, 0x11223344u);  // the caller's bytes stay
        // Closed before the file is read from outside the stream, so that the comparison sees the
        // finished file; the same object is then opened again.
        s.stream.Close();
        EXPECT_EQ(vol.Folder().ReadFile("v"), c.onDisk);
        Open(s, ":v");
        uint32_t back = 0;
        s.ReadScalar(&back, 4);
        EXPECT_TRUE(s.Good());
        EXPECT_EQ(back, value);
        s.stream.Close();
    }
}

TEST_F(ByteOrderStreamTest, TwoOneAndOddSizes) {
    // Thirteen bytes, used up by reads of 2, 1 and 10 in turn.
    vol.Folder().WriteFile("v", Bytes{0x12, 0x34, 0x56, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    CByteOrderStream big(CByteOrderStream::kBigEndian);
    Open(big, ":v");
    uint16_t v16 = 0;
    big.ReadScalar(&v16, 2);
    EXPECT_EQ(v16, 0x1234);  // high byte first
    uint8_t v8 = 0;
    big.ReadScalar(&v8, 1);
    EXPECT_EQ(v8, 0x56);
    uint8_t ten[10];
    big.ReadScalar(ten, 10);
    // A scalar of any length is reversed as one unit, not in pairs or groups of four, when the
    // stream's order differs from the machine's.
    EXPECT_EQ(Bytes(ten, ten + 10), (Bytes{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    big.stream.Close();

    CByteOrderStream little(CByteOrderStream::kLittleEndian);
    Open(little, ":v");
    little.ReadScalar(&v16, 2);
    EXPECT_EQ(v16, 0x3412);  // low byte first
    // The read before left the position at 2, and the write has to begin at the start of the file.
    little.stream.SeekWrite(0, 0);
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    // The order is looked up at each transfer, so changing it on an open stream governs the next
    // write.
    little.byteOrder = CByteOrderStream::kBigEndian;
    little.WriteScalar(six, 6);
    EXPECT_EQ(Bytes(six, six + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    little.stream.Close();
    const Bytes b = vol.Folder().ReadFile("v");
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{6, 5, 4, 3, 2, 1}));
}

TEST_F(ByteOrderStreamTest, ShortReadIsLeftUnswapped) {
    vol.Folder().WriteFile("v", Bytes{0, 0, 0xAA, 0xBB});
    CByteOrderStream s(CByteOrderStream::kBigEndian);
    Open(s, ":v");
    // From offset 2 only two bytes are left for a read of four.
    s.stream.SeekRead(2, 0);
    uint8_t got[4] = {0, 0, 0, 0};
    s.ReadScalar(got, 4);
    EXPECT_EQ(s.stream.State(), CForkStream::kEof | CForkStream::kFail);
    // The two bytes that came stay in file order. Reversing all four would have moved them to the
    // end, as 0, 0, BB, AA.
    EXPECT_EQ(got[0], 0xAA);
    EXPECT_EQ(got[1], 0xBB);
    s.stream.Close();
}

TEST(ReverseBytes, Table) {
    struct {
        Bytes in, out;
    } const cases[] = {
        {{}, {}},
        {{1}, {1}},
        {{1, 2, 3}, {3, 2, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    // Each case is copied, since the reversal works in place and the table is const. The empty row
    // passes a length of 0 with a data pointer that may be null, and in the row of three the
    // middle byte stays put.
    for (auto c : cases) {
        QVLib::ReverseBytes(c.in.data(), int32_t(c.in.size()));
        EXPECT_EQ(c.in, c.out);
    }
}

}  // namespace
