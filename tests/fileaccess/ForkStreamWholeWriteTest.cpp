// A run written whole reaches the file in one platform write.
#include <gtest/gtest.h>

#include "fileaccess/ForkStream.h"
#include "support/TestVolume.h"

namespace QVLib {
namespace {

constexpr FM::FourCC kType = FM::FourCharCode("BINA");
constexpr FM::FourCC kCreator = FM::FourCharCode("QVWC");

// The file starts as 10000 bytes of 0xAA, so a byte that is wrongly written or wrongly left alone
// shows in the final comparison.
class ForkStreamWholeWrite : public testing::Test {
protected:
    void SetUp() override {
        FM::ResetTestSeams();
        volume.Folder().WriteFile("f.bin", QVTest::Bytes(10000, 0xAA));
    }
    void TearDown() override { FM::ResetTestSeams(); }

    QVTest::TestVolume volume;
};

TEST_F(ForkStreamWholeWrite, WritesTheWindowThenTheRunInOneCall) {
    CForkStream s;
    ASSERT_EQ(s.Open(volume.Ref(), ":f.bin", 28, kType, kCreator), CForkStream::kOpened);
    const uint8_t head[3] = {1, 2, 3};
    s.Write(head, 3);  // dirty bytes in the window go first
    const QVTest::Bytes run(6000, 0x55);
    // Counting starts only now, so a write made by Open or by the buffered Write above is left
    // out.
    FM::ResetCounters();

    s.WriteWhole(run.data(), int64_t(run.size()));

    EXPECT_TRUE(s.Good());
    // One write brings out the three dirty bytes, the other carries all 6000 bytes of the run.
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 2u);
    EXPECT_EQ(s.TellWrite(), 6003);
    EXPECT_EQ(s.Size(), 10000);
    const uint8_t tail = 9;
    // A small write after the run has to follow on at offset 3 + 6000 = 6003.
    s.Write(&tail, 1);
    s.Close();
    ASSERT_TRUE(s.Good());

    QVTest::Bytes expected(10000, 0xAA);
    std::copy(head, head + 3, expected.begin());
    std::fill(expected.begin() + 3, expected.begin() + 6003, 0x55);
    expected[6003] = 9;
    EXPECT_EQ(volume.Folder().ReadFile("f.bin"), expected);
}

TEST_F(ForkStreamWholeWrite, AFailedRunLeavesNothingBuffered) {
    CForkStream s;
    ASSERT_EQ(s.Open(volume.Ref(), ":f.bin", 28, kType, kCreator), CForkStream::kOpened);
    s.SeekWrite(64, 0);
    const QVTest::Bytes run(3000, 0x55);
    // Nothing is dirty in the window, so the first platform write is the run itself.
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);

    s.WriteWhole(run.data(), int64_t(run.size()));
    EXPECT_FALSE(s.Good());
    // Close finds no bytes to flush, so Good() is true again after it although the run was lost.
    s.Close();

    EXPECT_TRUE(s.Good()) << "nothing left to write at the close";
    EXPECT_EQ(volume.Folder().ReadFile("f.bin"), QVTest::Bytes(10000, 0xAA));
}

TEST_F(ForkStreamWholeWrite, AClosedStreamFails) {
    CForkStream s;
    const uint8_t byte = 0;
    s.WriteWhole(&byte, 1);
    EXPECT_FALSE(s.Good());
}

}  // namespace
}  // namespace QVLib
