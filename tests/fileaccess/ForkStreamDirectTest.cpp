// Requests of whole windows move in one platform call: the bytes, sizes,
// positions and state bits are those of window-by-window transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fileaccess/ForkStream.h"
#include "support/TestVolume.h"

using QVLib::CForkStream;
using QVTest::Bytes;
using QVTest::TestVolume;

namespace {

constexpr uint32_t kWrite = CForkStream::kOut | CForkStream::kBinary;
constexpr uint32_t kReadWrite = CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary;
constexpr uint32_t kEofFail = CForkStream::kEof | CForkStream::kFail;
constexpr int64_t kW = CForkStream::kWindowSize;
const FM::FourCC kBina = FM::FourCharCode("BINA");
const FM::FourCC kQvwc = FM::FourCharCode("QVWC");

class ForkStreamDirectTest : public ::testing::Test {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override {
        FM::ResetTestSeams();
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }
    uint32_t Open(CForkStream& s, const char* path, uint32_t mode) {
        return s.Open(vol.Ref(), path, mode, kBina, kQvwc);
    }

    TestVolume vol;
};

// What a stream over a plain byte array gives: the reference.
struct Model {
    Bytes bytes;
    int64_t position = 0;

    void Write(const uint8_t* p, int64_t n) {
        if (size_t(position + n) > bytes.size()) bytes.resize(size_t(position + n));
        std::copy(p, p + n, bytes.begin() + position);
        position += n;
    }
    // The bytes delivered and whether the end came first.
    Bytes Read(int64_t n, bool& ended) {
        const int64_t got = std::min<int64_t>(n, int64_t(bytes.size()) - position);
        Bytes out(bytes.begin() + position, bytes.begin() + position + got);
        position += got;
        ended = got < n;
        return out;
    }
    void Seek(int64_t target) {
        if (size_t(target) > bytes.size()) bytes.resize(size_t(target), 0);
        position = target;
    }
};

enum class Kind { Write, Read, Seek };
struct Step {
    Kind kind;
    int64_t amount;  // bytes to move, or the seek target
};

TEST_F(ForkStreamDirectTest, MixedRequestsMatchAPlainByteArray) {
    const std::vector<std::vector<Step>> scripts = {
        // Large writes from an empty window, then read back whole.
        {{Kind::Write, 10000}, {Kind::Write, 4096}, {Kind::Seek, 0}, {Kind::Read, 14096}, {Kind::Read, 1}},
        // A partly filled window first: it goes out, then the whole windows.
        {{Kind::Write, 7},
         {Kind::Write, 9000},
         {Kind::Write, 2048},
         {Kind::Seek, 3},
         {Kind::Read, 6000},
         {Kind::Write, 2049},
         {Kind::Read, 100},
         {Kind::Seek, 0},
         {Kind::Read, 20000}},
        // A dirty window replaced whole by a large write from its start.
        {{Kind::Write, 100},
         {Kind::Seek, 0},
         {Kind::Write, 4100},
         {Kind::Seek, 50},
         {Kind::Read, 4050},
         {Kind::Read, 1}},
        // Reads that end exactly at windows and at the size.
        {{Kind::Write, 8192},
         {Kind::Seek, 0},
         {Kind::Read, 2048},
         {Kind::Read, 4096},
         {Kind::Read, 2048},
         {Kind::Read, 2048},
         {Kind::Seek, 1},
         {Kind::Read, 8191}},
        // Seeks past the end grow the file; large writes land there.
        {{Kind::Seek, 3000},
         {Kind::Write, 6144},
         {Kind::Seek, 1000},
         {Kind::Write, 5000},
         {Kind::Seek, 20000},
         {Kind::Seek, 0},
         {Kind::Read, 30000}},
        // Small and large interleaved at odd places.
        {{Kind::Write, 1},
         {Kind::Write, 2047},
         {Kind::Write, 2047},
         {Kind::Write, 4097},
         {Kind::Seek, 2047},
         {Kind::Read, 2},
         {Kind::Write, 6000},
         {Kind::Read, 3000},
         {Kind::Seek, 5},
         {Kind::Write, 2048},
         {Kind::Read, 2048},
         {Kind::Seek, 0},
         {Kind::Read, 9000},
         {Kind::Read, 9000}},
    };
    int n = 0;
    for (const auto& script : scripts) {
        SCOPED_TRACE("script " + std::to_string(n));
        std::string name = "m";
        name += std::to_string(n++);
        // The file starts with old bytes that writes partly cover.
        Model model{QVTest::PatternBytes(5555, 99), 0};
        vol.Folder().WriteFile(name, model.bytes);
        CForkStream s;
        ASSERT_EQ(Open(s, (":" + name).c_str(), kReadWrite), CForkStream::kOpened);
        uint8_t seed = 1;
        for (const Step& step : script) {
            if (step.kind == Kind::Write) {
                const Bytes data = QVTest::PatternBytes(size_t(step.amount), seed++);
                model.Write(data.data(), step.amount);
                s.Write(data.data(), step.amount);
                EXPECT_EQ(s.State(), 0u);
            } else if (step.kind == Kind::Read) {
                bool ended = false;
                const Bytes expected = model.Read(step.amount, ended);
                Bytes got(size_t(step.amount), 0xEE);
                s.Read(got.data(), step.amount);
                EXPECT_EQ(s.State(), ended ? kEofFail : 0u);
                got.resize(expected.size());
                EXPECT_EQ(got, expected);
                s.Clear();
            } else {
                model.Seek(step.amount);
                s.SeekWrite(step.amount, 0);
                EXPECT_EQ(s.State(), 0u);
            }
            EXPECT_EQ(s.TellRead(), model.position);
            EXPECT_EQ(s.Size(), int64_t(model.bytes.size()));
        }
        s.Close();
        EXPECT_TRUE(s.Good());
        EXPECT_EQ(vol.Folder().ReadFile(name), model.bytes);
    }
}

TEST_F(ForkStreamDirectTest, WholeWindowsMoveInOneCall) {
    vol.Folder().WriteFile("r", QVTest::PatternBytes(30000));
    CForkStream s;
    ASSERT_EQ(Open(s, ":r", kReadWrite), CForkStream::kOpened);
    Bytes buf(20000);
    FM::ResetCounters();
    s.Read(buf.data(), 20000);  // 9 windows at once, the rest through the window
    EXPECT_EQ(FM::Counters()[FM::Op::Read], 2u);
    s.Read(buf.data(), 100);  // still in the window
    EXPECT_EQ(FM::Counters()[FM::Op::Read], 2u);
    EXPECT_EQ(s.TellRead(), 20100);

    FM::ResetCounters();
    s.SeekWrite(0, 0);
    const Bytes data = QVTest::PatternBytes(20000, 5);
    s.Write(data.data(), 20000);  // 9 windows at once, 1568 bytes stay dirty
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 1u);
    s.Write(data.data(), 480);  // fills the window: written at once
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 2u);
    s.Close();
    Bytes expected = QVTest::PatternBytes(30000);
    std::copy(data.begin(), data.end(), expected.begin());
    std::copy(data.begin(), data.begin() + 480, expected.begin() + 20000);
    EXPECT_EQ(vol.Folder().ReadFile("r"), expected);
}

struct WriteFault {
    const char* what;
    FM::OSErr error;
    int64_t partial;  // bytes the failing call still writes
    int64_t dirtyAt;  // where the window left dirty starts
};

TEST_F(ForkStreamDirectTest, FailedWholeWindowWriteLeavesTheFailedWindowDirty) {
    const WriteFault faults[] = {
        {"error before any byte", FM::ioErr, -1, 0},
        {"error inside the third window", FM::ioErr, 5000, 4096},
        {"short write reported as success", FM::noErr, 6144, 6144},
        {"full card after the last window", FM::dskFulErr, 8192, 6144},
    };
    const Bytes data = QVTest::PatternBytes(9000, 3);
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        CForkStream s;
        ASSERT_EQ(Open(s, ":f.bin", kWrite | CForkStream::kTrunc), CForkStream::kOpened);
        FM::FailNthCall(FM::Op::Write, 1, f.error, f.partial);
        s.Write(data.data(), 9000);  // 8192 bytes at once, then the window
        EXPECT_EQ(s.State(), CForkStream::kBad);
        EXPECT_EQ(FM::Counters()[FM::Op::Write], 1u);
        const Bytes onDisk = vol.Folder().ReadFile("f.bin");
        EXPECT_EQ(onDisk, Bytes(data.begin(), data.begin() + std::max<int64_t>(f.partial, 0)));
        s.Clear();
        // The failed window is held, dirty, with the position at its end.
        EXPECT_EQ(s.TellWrite(), f.dirtyAt + kW);
        EXPECT_EQ(s.Size(), f.dirtyAt + kW);
        s.Close();  // writes it out again
        EXPECT_TRUE(s.Good());
        Bytes expected(data.begin(), data.begin() + f.dirtyAt + kW);
        if (f.partial > f.dirtyAt + kW) expected.assign(data.begin(), data.begin() + f.partial);
        EXPECT_EQ(vol.Folder().ReadFile("f.bin"), expected);
        FM::ResetTestSeams();
    }
    // A real full card: what fits arrives, the rest fails again at close.
    TestVolume small({.name = "", .readOnly = false, .capacity = 5000});
    CForkStream s;
    ASSERT_EQ(s.Open(small.Ref(), ":big", kWrite, kBina, kQvwc), CForkStream::kOpened);
    s.Write(data.data(), 9000);
    EXPECT_EQ(s.State(), CForkStream::kBad);
    s.Close();
    EXPECT_EQ(s.State(), CForkStream::kBad);
    EXPECT_EQ(small.Folder().ReadFile("big"), Bytes(data.begin(), data.begin() + 5000));
}

TEST_F(ForkStreamDirectTest, FailedWholeWindowReads) {
    const Bytes file = QVTest::PatternBytes(10000);
    vol.Folder().WriteFile("f", file);
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kReadWrite), CForkStream::kOpened);
    Bytes buf(9000);

    // The end reported early (the file shrank meanwhile): what arrived is
    // kept and the read goes on after it.
    FM::FailNthCall(FM::Op::Read, 1, FM::eofErr, 3000);
    s.Read(buf.data(), 9000);
    EXPECT_EQ(s.State(), kEofFail);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 3000, file.begin()));
    s.Clear();
    EXPECT_EQ(s.TellRead(), 3000);
    uint8_t one = 0;
    s.Read(&one, 1);
    EXPECT_EQ(s.State(), 0u);
    EXPECT_EQ(one, file[3000]);

    // A platform error: bad, and the position after the windows that arrived.
    s.SeekRead(0, 0);
    FM::FailNthCall(FM::Op::Read, 1, FM::ioErr, 5000);
    s.Read(buf.data(), 9000);
    EXPECT_EQ(s.State(), CForkStream::kBad);
    s.Clear();
    EXPECT_EQ(s.TellRead(), 4096);
    s.Read(buf.data(), 2);
    EXPECT_EQ(buf[0], file[4096]);

    // A dirty window that cannot be written out fails the read before it.
    s.SeekWrite(100, 0);
    s.Write("x", 1);
    s.SeekRead(2048, 0);  // the window moves: written out
    s.SeekWrite(2048, 0);
    s.Write("y", 1);
    FM::ResetCounters();
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);
    s.Read(buf.data(), 4096);  // the position is at the window end
    EXPECT_EQ(s.State(), CForkStream::kBad);
    EXPECT_EQ(FM::Counters()[FM::Op::Read], 0u);
    s.Clear();
    s.Close();
    EXPECT_TRUE(s.Good());
    const Bytes after = vol.Folder().ReadFile("f");
    EXPECT_EQ(after[100], 'x');
    EXPECT_EQ(after[2048], 'y');
}

}  // namespace
