// The buffered fork stream: window, positions, state bits and open modes.
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "fileaccess/ForkStream.h"
#include "support/TestVolume.h"

using QVLib::CForkStream;
using QVTest::Bytes;
using QVTest::TestVolume;

namespace {

constexpr uint32_t kRead = CForkStream::kIn | CForkStream::kBinary;
constexpr uint32_t kWrite = CForkStream::kOut | CForkStream::kBinary;
constexpr uint32_t kReadWrite = CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary;
// A read that comes up short sets both bits. Tests compare the whole state with this value, so a
// stray kBad would fail them too.
constexpr uint32_t kEofFail = CForkStream::kEof | CForkStream::kFail;
const FM::FourCC kBina = FM::FourCharCode("BINA");
const FM::FourCC kQvwc = FM::FourCharCode("QVWC");

// TearDown runs after the streams declared in a test body are destroyed, so a fork still counted
// there was leaked by Open, Close or the destructor. Resetting the seams keeps armed failures and
// counters out of the next test.
class ForkStreamTest : public ::testing::Test {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override {
        FM::ResetTestSeams();
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }
    uint32_t Open(CForkStream& s, const char* path, uint32_t mode) {
        // The type and creator are given to a file that Open creates;
        // MissingFileIsCreatedOnlyWithOut reads them back.
        return s.Open(vol.Ref(), path, mode, kBina, kQvwc);
    }

    TestVolume vol;
};

TEST_F(ForkStreamTest, ReadingToTheEndThenPastIt) {
    vol.Folder().WriteFile("f", "12345");
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kRead), CForkStream::kOpened);
    char buf[8] = {};
    s.Read(buf, 5);
    // Reading exactly up to the end sets no bit. The end shows when a request asks for more than
    // is left, here the sixth byte of five.
    EXPECT_EQ(s.State(), 0u);
    EXPECT_EQ(s.TellRead(), 5);
    s.Read(buf, 1);
    EXPECT_EQ(s.State(), kEofFail);
    // While the stream is failed, the position is reported as -1, so callers must clear the state
    // before they use it.
    EXPECT_EQ(s.TellRead(), -1);
    s.SeekRead(0, 0);
    EXPECT_EQ(s.State(), CForkStream::kBad);  // a failed stream cannot be positioned
    s.Read(buf, 0);                           // a read clears the state
    EXPECT_EQ(s.State(), 0u);
    s.SeekRead(0, 0);
    EXPECT_TRUE(s.Good());

    char eight[8] = {};
    s.Read(eight, 8);  // 8 of a 5-byte file: 5 arrive
    EXPECT_EQ(s.State(), kEofFail);
    EXPECT_EQ(std::string(eight, 5), "12345");
    s.Close();
}

// Without kOut, a seek to 100 in a 5-byte file stops at 5. With kOut, it grows the file to 100
// bytes even before a write, and the Z then lands at offset 100, which makes 101 bytes.
TEST_F(ForkStreamTest, SeekPastEndDependsOnOut) {
    vol.Folder().WriteFile("f", "12345");
    {
        CForkStream s;
        ASSERT_EQ(Open(s, ":f", kRead), CForkStream::kOpened);
        s.SeekRead(100, 0);
        EXPECT_TRUE(s.Good());
        EXPECT_EQ(s.TellRead(), 5);
        s.Close();
    }
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kReadWrite), CForkStream::kOpened);
    s.SeekWrite(100, 0);
    EXPECT_TRUE(s.Good());
    EXPECT_EQ(s.Size(), 100);
    s.Write("Z", 1);
    s.Close();
    EXPECT_TRUE(s.Good());
    const Bytes b = vol.Folder().ReadFile("f");
    ASSERT_EQ(b.size(), 101u);
    EXPECT_EQ(b[100], 'Z');
}

TEST_F(ForkStreamTest, BadSeeksReturnMinusOne) {
    vol.Folder().WriteFile("f", "12345");
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kReadWrite), CForkStream::kOpened);
    // Whence 0 counts from the start, 1 from the position and 2 from the end. The rows are an
    // unknown whence, a target of -1 from the start, 5 - 6 = -1 from the end, 0 - 1 = -1 from the
    // position, and a sum too large for int64_t.
    struct {
        int64_t offset;
        int32_t whence;
    } const cases[] = {{0, 3}, {-1, 0}, {-6, 2}, {-1, 1}, {INT64_MAX, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "/" << c.whence);
        // A bad stream refuses to seek, so without this Clear every case after the first would
        // pass merely because of the one before it.
        s.Clear();
        EXPECT_EQ(s.Seek(c.offset, c.whence), -1);
        EXPECT_EQ(s.State(), CForkStream::kBad);
    }
    s.Clear();
    // The failed seeks left the stream usable: 5 - 2 gives 3, and one step on from there gives 4.
    EXPECT_EQ(s.Seek(-2, 2), 3);
    EXPECT_EQ(s.Seek(1, 1), 4);
    s.Close();
}

TEST_F(ForkStreamTest, SeekInsideWindowMakesNoPlatformCall) {
    vol.Folder().WriteFile("f", QVTest::PatternBytes(3000));
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kReadWrite), CForkStream::kOpened);
    char c;
    s.Read(&c, 1);  // loads the window [0, 2048)
    s.Write("x", 1);
    // The counters restart after the load, so what follows counts the seeks alone. The window is
    // dirty by now, with the x at offset 1 because the read had moved the position there; 2047 is
    // the last offset that the window covers.
    FM::ResetCounters();
    s.SeekWrite(2047, 0);
    s.SeekRead(10, 0);
    EXPECT_EQ(FM::Counters().total, 0u);
    s.SeekWrite(2048, 0);  // the window end: the window moves, written out
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 1u);
    s.Close();
    EXPECT_EQ(vol.Folder().ReadFile("f")[1], 'x');
}

TEST_F(ForkStreamTest, OutWithoutTruncKeepsTheOldTail) {
    vol.Folder().WriteFile("f", "abcdefgh");
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kWrite), CForkStream::kOpened);
    s.Write("XY", 2);
    s.Close();
    EXPECT_EQ(vol.Folder().ReadFile("f"), QVTest::ToBytes("XYcdefgh"));
    // The same object is opened again after Close. This time kTrunc cuts the file during Open, so
    // the size is 0 before anything is written.
    ASSERT_EQ(Open(s, ":f", kWrite | CForkStream::kTrunc), CForkStream::kOpened);
    EXPECT_EQ(s.Size(), 0);
    s.Write("Q", 1);
    s.Close();
    EXPECT_EQ(vol.Folder().ReadFile("f"), QVTest::ToBytes("Q"));
}

TEST_F(ForkStreamTest, MissingFileIsCreatedOnlyWithOut) {
    CForkStream s;
    EXPECT_EQ(Open(s, ":new.bin", kRead), CForkStream::kNotOpened);
    EXPECT_EQ(s.State(), CForkStream::kBad);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(vol.Folder().Exists("new.bin"));
    // The failed Open does not spoil the object: a new Open with kOut succeeds and creates the
    // file.
    ASSERT_EQ(Open(s, ":new.bin", kWrite), CForkStream::kOpened);
    s.Close();
    {
        FM::FSSpec spec;
        ASSERT_EQ(FM::MakeFSSpec(vol.Ref(), FM::kRootFolderID, ":new.bin", spec), FM::noErr);
        FM::FourCC type = 0, creator = 0;
        ASSERT_EQ(FM::GetFileTypeCreator(spec, type, creator), FM::noErr);
        EXPECT_EQ(type, kBina);
        EXPECT_EQ(creator, kQvwc);
    }
    // Nothing is created in a folder that is missing.
    EXPECT_EQ(Open(s, ":nodir:new.bin", kWrite), CForkStream::kNotOpened);
    EXPECT_FALSE(vol.Folder().Exists("nodir"));
}

TEST_F(ForkStreamTest, ModeRules) {
    vol.Folder().WriteFile("f", "12345");
    // kApp is refused with either direction. kAte is refused for a stream that only reads, but
    // with reading and writing it starts at the end, offset 5 of this file. kIn without kBinary
    // opens as well. For refused modes the position is not looked at.
    struct {
        uint32_t mode;
        uint32_t result;
        int64_t position;
    } const cases[] = {
        {kRead | CForkStream::kApp, CForkStream::kNotOpened, 0},
        {kWrite | CForkStream::kApp, CForkStream::kNotOpened, 0},
        {kRead | CForkStream::kAte, CForkStream::kNotOpened, 0},
        {kReadWrite | CForkStream::kAte, CForkStream::kOpened, 5},
        {CForkStream::kIn, CForkStream::kOpened, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CForkStream s;
        EXPECT_EQ(Open(s, ":f", c.mode), c.result);
        if (c.result == CForkStream::kOpened) {
            EXPECT_EQ(s.TellRead(), c.position);
        } else {
            EXPECT_EQ(s.State(), CForkStream::kBad);
        }
        s.Close();
    }
}

// A platform call of Open that fails leaves the stream closed and bad, no
// fork open, and an existing file's bytes as they were.
TEST_F(ForkStreamTest, FailedPlatformCallsInOpenLeaveNothingOpen) {
    vol.Folder().WriteFile("f", "abcdef");
    // Each row fails the first call of one kind. The last row lets Create succeed and fails the
    // Open that follows it, so an error after the file was made must still leave the stream
    // closed.
    struct {
        const char* what;
        const char* path;
        uint32_t mode;
        FM::Op op;
    } const cases[] = {
        {"cutting an existing file", ":f", kWrite | CForkStream::kTrunc, FM::Op::SetSize},
        {"opening an existing file", ":f", kReadWrite, FM::Op::Open},
        {"creating a missing file", ":new.bin", kWrite, FM::Op::Create},
        {"opening the file just created", ":made.bin", kWrite, FM::Op::Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FM::ResetTestSeams();
        FM::FailNthCall(c.op, 1, FM::ioErr);
        CForkStream s;
        EXPECT_EQ(Open(s, c.path, c.mode), CForkStream::kNotOpened);
        EXPECT_EQ(s.State(), CForkStream::kBad);
        EXPECT_FALSE(s.IsOpen());
        // Exactly one call means that the failing step was reached and was not tried again.
        EXPECT_EQ(FM::Counters()[c.op], 1u);
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }
    EXPECT_EQ(vol.Folder().ReadFile("f"), QVTest::ToBytes("abcdef"));
    EXPECT_FALSE(vol.Folder().Exists("new.bin"));
}

TEST_F(ForkStreamTest, OverlongPathIsRefusedNotCut) {
    const std::string name(243, 'n');  // ":" + 11 + ":" + 243 = 256 bytes
    vol.Folder().WriteFile("Mesval/Qv0/" + name.substr(0, 242), "cut");
    // The folder part ":Mesval:Qv0:" has 12 bytes, and 243 more make 255. With the X added the
    // path has 256 bytes and must be refused, although kReadWrite could create a file. Its first
    // 254 bytes name the existing file with 242 letters, so a path cut to fit could have opened
    // the wrong file.
    const std::string path = ":Mesval:Qv0:" + name;
    ASSERT_EQ(path.size(), 255u);
    CForkStream s;
    EXPECT_EQ(Open(s, (path + "X").c_str(), kReadWrite), CForkStream::kNotOpened);
    EXPECT_EQ(Open(s, (path.substr(0, 254)).c_str(), kRead), CForkStream::kOpened);
    s.Close();
    EXPECT_EQ(vol.Folder().ReadFile("Mesval/Qv0/" + name.substr(0, 242)), QVTest::ToBytes("cut"));
}

TEST_F(ForkStreamTest, WindowsReachTheForkWhole) {
    CForkStream s;
    ASSERT_EQ(Open(s, ":w.bin", kWrite), CForkStream::kOpened);
    const Bytes data = QVTest::PatternBytes(5000);
    FM::ResetCounters();
    s.Write(data.data(), 2048);  // fills the window exactly: written at once
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 1u);
    s.SeekWrite(0, 0);
    // 5000 is 2 * 2048 + 904. The seek before it found a clean window and wrote nothing, so the
    // count goes from 1 to 2. Size already includes the 904 waiting bytes, while the file on disk
    // ends at 4096 until Flush.
    s.Write(data.data(), 5000);  // two whole windows in one call, 904 bytes stay dirty
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 2u);
    EXPECT_EQ(vol.Folder().ReadFile("w.bin").size(), 4096u);
    EXPECT_EQ(s.Size(), 5000);
    EXPECT_EQ(s.Flush(), FM::noErr);
    EXPECT_EQ(vol.Folder().ReadFile("w.bin"), data);
    EXPECT_EQ(s.Sync(), FM::noErr);
    s.Close();
    EXPECT_TRUE(s.Good());
}

// A count of zero or less moves nothing and sets no bit. On a closed stream, writing a byte turns
// the state bad, but reading one leaves it at 0, so a clear state after a read does not prove that
// the stream was open.
TEST_F(ForkStreamTest, ZeroAndNegativeCounts) {
    CForkStream closed;
    char c = 0;
    closed.Read(&c, 0);
    EXPECT_EQ(closed.State(), 0u);
    closed.Write(&c, 0);
    EXPECT_EQ(closed.State(), 0u);
    closed.Write(&c, 1);
    EXPECT_EQ(closed.State(), CForkStream::kBad);  // writing a closed stream
    closed.Read(&c, 1);
    EXPECT_EQ(closed.State(), 0u);  // reading one delivers nothing

    vol.Folder().WriteFile("f", "abc");
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kReadWrite), CForkStream::kOpened);
    s.Write(&c, -5);
    s.Read(&c, -5);
    EXPECT_EQ(s.State(), 0u);
    EXPECT_EQ(s.TellRead(), 0);
    EXPECT_EQ(s.Size(), 3);
    s.Close();
}

TEST_F(ForkStreamTest, ReadsAndWritesAgreeWithAModel) {
    // Mixed reads, writes and seeks across window borders against a plain
    // byte vector.
    Bytes model = QVTest::PatternBytes(7000);
    vol.Folder().WriteFile("m", model);
    CForkStream s;
    ASSERT_EQ(Open(s, ":m", kReadWrite), CForkStream::kOpened);
    // A fixed seed makes every run take the same 400 steps, so a failure can be repeated. The
    // shift drops the low bits, which repeat quickly in a generator of this kind.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int64_t pos = 0;
    for (int step = 0; step < 400; ++step) {
        const uint32_t what = next(3);
        if (what == 0) {
            // Targets reach up to 99 bytes past the end. The stream has write access and grows
            // there, so the model is padded with zeros to match.
            pos = next(uint32_t(model.size()) + 100);
            s.SeekWrite(pos, 0);
            ASSERT_TRUE(s.Good());
            if (size_t(pos) > model.size()) model.resize(size_t(pos), 0);
        } else if (what == 1) {
            // Up to 4999 bytes, more than two windows of 2048, so one request can cover whole
            // windows and parts of others.
            const size_t n = next(5000);
            Bytes chunk(n);
            for (auto& b : chunk) b = uint8_t(next(256));
            s.Write(chunk.data(), int64_t(n));
            ASSERT_TRUE(s.Good());
            if (size_t(pos) + n > model.size()) model.resize(size_t(pos) + n);
            std::copy(chunk.begin(), chunk.end(), model.begin() + pos);
            pos += int64_t(n);
        } else {
            const size_t n = next(5000);
            Bytes got(n, 0);
            s.Read(got.data(), int64_t(n));
            // The position cannot pass the model's size, since seeks and writes grow the model
            // first and reads advance by what arrived; the subtraction therefore does not wrap.
            // With 7000 bytes, position 6500 and n = 900, avail is 500 and the read must report
            // the end.
            const size_t avail = std::min(n, model.size() - size_t(pos));
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + avail, model.begin() + pos)) << step;
            if (avail < n) {
                ASSERT_EQ(s.State(), kEofFail);
                // Needed before the checks below, as TellRead gives -1 on a failed stream.
                s.Clear();
            }
            pos += int64_t(avail);
        }
        ASSERT_EQ(s.TellRead(), pos);
        ASSERT_EQ(s.Size(), int64_t(model.size()));
    }
    s.Close();
    EXPECT_TRUE(s.Good());
    EXPECT_EQ(vol.Folder().ReadFile("m"), model);
}

TEST_F(ForkStreamTest, SetSizeCutsAndMovesThePosition) {
    vol.Folder().WriteFile("f", QVTest::PatternBytes(3000));
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kReadWrite), CForkStream::kOpened);
    s.SeekWrite(2500, 0);
    s.Write("Q", 1);
    // The position stood at 2501, past the cut, and is pulled back to 1000; the unwritten Q at
    // 2500 goes with the cut. The file on disk has the new size without a Close. Growing to 1200
    // afterwards leaves the position alone.
    EXPECT_TRUE(s.SetSize(1000));
    EXPECT_EQ(s.TellWrite(), 1000);
    EXPECT_EQ(s.Size(), 1000);
    EXPECT_EQ(vol.Folder().ReadFile("f").size(), 1000u);
    EXPECT_TRUE(s.SetSize(1200));
    EXPECT_EQ(s.TellWrite(), 1000);
    s.Close();
    CForkStream closed;
    EXPECT_FALSE(closed.SetSize(0));
}

// One way for closing to go wrong: the platform call that fails, the result it reports and, for a
// write, how many bytes it still puts down. Rows without such a count use -1.
struct CloseFault {
    const char* what;
    FM::Op op;
    FM::OSErr error;
    int64_t partial;
};

TEST_F(ForkStreamTest, FailuresAtCloseLeaveTheStateBad) {
    const CloseFault faults[] = {
        {"short write reported as success", FM::Op::Write, FM::noErr, 10},
        {"full card", FM::Op::Write, FM::dskFulErr, 5},
        {"write error", FM::Op::Write, FM::ioErr, -1},
        {"failed close", FM::Op::Close, FM::ioErr, -1},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        CForkStream s;
        ASSERT_EQ(Open(s, ":c.bin", kWrite | CForkStream::kTrunc), CForkStream::kOpened);
        // The 16 bytes fit in the window, so the first platform write happens inside Close and
        // meets the armed failure there. In the first row that call reports noErr after 10 of 16
        // bytes, so the stream must go by the count as well as by the result.
        s.Write("0123456789ABCDEF", 16);
        FM::FailNthCall(f.op, 1, f.error, f.partial);
        s.Close();
        EXPECT_EQ(s.State(), CForkStream::kBad);
        EXPECT_FALSE(s.IsOpen());
        FM::ResetTestSeams();
    }
    // The full card: a write past the capacity fails at close.
    TestVolume small({.name = "", .readOnly = false, .capacity = 100});
    CForkStream s;
    ASSERT_EQ(s.Open(small.Ref(), ":big", kWrite, kBina, kQvwc), CForkStream::kOpened);
    const Bytes data = QVTest::PatternBytes(200);
    // 200 bytes fit in the window, so the small capacity goes unnoticed here. A caller learns of
    // the loss from State after Close, not from Write.
    s.Write(data.data(), 200);
    EXPECT_TRUE(s.Good());  // still in the window
    s.Close();
    EXPECT_EQ(s.State(), CForkStream::kBad);
}

TEST_F(ForkStreamTest, FailedWindowWriteFailsWriteReadAndSeek) {
    vol.Folder().WriteFile("f", QVTest::PatternBytes(5000));
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kReadWrite), CForkStream::kOpened);
    s.Write("x", 1);
    // Offset 3000 lies outside the first window, so the seek must write out the dirty x first. It
    // tries the write twice, which is why two failures are armed.
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);
    FM::FailNthCall(FM::Op::Write, 2, FM::ioErr);
    EXPECT_EQ(s.Seek(3000, 0), -1);  // tried twice, then bad
    EXPECT_EQ(s.State(), CForkStream::kBad);
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 2u);
    EXPECT_EQ(s.TellWrite(), -1);
    s.Clear();
    EXPECT_EQ(s.TellWrite(), 1);  // nothing moved
    // The read starts at 1 and runs past the window, so the dirty window has to go out first. A
    // single failed write is enough to turn the stream bad here.
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);
    char buf[4096];
    s.Read(buf, 4096);
    EXPECT_EQ(s.State(), CForkStream::kBad);
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);
    EXPECT_FALSE(s.SetSize(10));
    // The x survived a failed seek, read and resize: the window stays dirty until a write
    // succeeds, so it can still reach the file.
    EXPECT_EQ(s.Flush(), FM::noErr);  // the window is written out now
    s.Close();
    EXPECT_TRUE(s.Good());
    EXPECT_EQ(vol.Folder().ReadFile("f")[0], 'x');
}

TEST_F(ForkStreamTest, PlatformReadErrors) {
    vol.Folder().WriteFile("f", QVTest::PatternBytes(100));
    CForkStream s;
    ASSERT_EQ(Open(s, ":f", kRead), CForkStream::kOpened);
    char buf[100];
    FM::FailNthCall(FM::Op::Read, 1, FM::ioErr);
    s.Read(buf, 10);
    EXPECT_EQ(s.State(), CForkStream::kBad);
    // The end reported early (the file shrank meanwhile): what arrived is kept.
    FM::FailNthCall(FM::Op::Read, 1, FM::eofErr, 30);
    // The failed read before this one moved nothing, so this one starts at offset 0 without a
    // Clear. 30 of the 50 bytes arrive, up to buf[29], and the position becomes 30. The last read
    // takes one more byte and ends at 31.
    s.Read(buf, 50);
    EXPECT_EQ(s.State(), kEofFail);
    EXPECT_EQ(buf[29], char(QVTest::PatternBytes(100)[29]));
    s.Read(buf, 1);
    EXPECT_EQ(s.State(), 0u);  // the next read goes on after them
    EXPECT_EQ(s.TellRead(), 31);
    s.Close();
}

TEST_F(ForkStreamTest, DestructorWritesOutAndCloses) {
    try {
        CForkStream s;
        ASSERT_EQ(Open(s, ":d.bin", kWrite), CForkStream::kOpened);
        s.Write("kept", 4);
        // Leaves the block without a Close while the four bytes are still in the window. Unwinding
        // runs the stream's destructor, which has to write them out and release the fork.
        throw std::runtime_error("between open and close");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FM::OpenForkCount(), 0);
    EXPECT_EQ(vol.Folder().ReadFile("d.bin"), QVTest::ToBytes("kept"));
}

TEST_F(ForkStreamTest, LockedFileOpensOnlyForReading) {
    vol.Folder().WriteFile("locked", "abc");
    vol.Folder().SetMode("locked", 0444);
    CForkStream s;
    // Asking for write access to a locked file fails outright; the stream does not fall back to
    // reading.
    EXPECT_EQ(Open(s, ":locked", kReadWrite), CForkStream::kNotOpened);
    EXPECT_EQ(s.State(), CForkStream::kBad);
    EXPECT_EQ(Open(s, ":locked", kRead), CForkStream::kOpened);
    s.Close();
}

TEST_F(ForkStreamTest, ReopenClosesTheFirstFile) {
    vol.Folder().WriteFile("a", "");
    vol.Folder().WriteFile("b", "B");
    CForkStream s;
    ASSERT_EQ(Open(s, ":a", kWrite), CForkStream::kOpened);
    s.Write("A", 1);
    // Opening a stream that is already open closes its first file. The A was still in the window,
    // so it must be written out before the window serves the second file, and one fork remains
    // open.
    ASSERT_EQ(Open(s, ":b", kRead), CForkStream::kOpened);
    EXPECT_EQ(FM::OpenForkCount(), 1);
    EXPECT_EQ(vol.Folder().ReadFile("a"), QVTest::ToBytes("A"));
    s.Close();
}

}  // namespace
