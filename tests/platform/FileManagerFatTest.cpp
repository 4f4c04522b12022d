// The File Manager on a real FAT file system mounted with fusefat. Its
// driver refuses to lengthen a file by ftruncate, refuses a write that
// begins at the end of a short file opened anew and, at the end of a file
// that fills its last cluster, puts such a write over the file's own
// clusters; a write that begins inside the file and runs past its end is
// sound. It keeps one position per open file and misplaces a read or write
// that begins before it within its cluster, and mishandles a longer write
// through an open file that was cut.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "platform/filemanager/FileManager.h"
#include "support/FatMount.h"
#include "support/TestVolume.h"

using namespace FM;
using QVTest::Bytes;
using QVTest::TestVolume;

namespace {

class FileManagerOnFat : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestSeams();
        TestVolume::Options onFat;
        onFat.fat = true;
        card = std::make_unique<TestVolume>(onFat);
        QV_REQUIRE_FAT(card->FatProblem());
    }
    void TearDown() override { EXPECT_EQ(OpenForkCount(), 0); }

    // A file of `size` patterned bytes, written by the host as any program would.
    Bytes Put(const std::string& name, size_t size) {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 37 + 11);
        card->Folder().WriteFile(name, bytes);
        return bytes;
    }
    static Bytes Pattern(size_t size, uint8_t seed) {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + seed);
        return bytes;
    }
    // The files hold these bytes, and so does the card after an unmount,
    // a clean fsck.vfat and a mount again.
    void ExpectOnCard(const std::map<std::string, Bytes>& files) {
        auto expectFiles = [&](const char* where) {
            for (const auto& [name, bytes] : files)
                EXPECT_TRUE(card->Folder().ReadFile(name) == bytes) << name << where;
        };
        expectFiles("");
        EXPECT_EQ(card->CheckFat(), "");
        expectFiles(" after mounting again");
    }
    ForkRef Open(const std::string& name) {
        FSSpec spec;
        EXPECT_EQ(MakeFSSpec(card->Ref(), kRootFolderID, ":" + name, spec), noErr);
        ForkRef f = 0;
        EXPECT_EQ(OpenFork(spec, kReadWritePermission, f), noErr);
        return f;
    }

    std::unique_ptr<TestVolume> card;
};

TEST_F(FileManagerOnFat, LengtheningGivesZerosAfterTheOldBytes) {
    Bytes expected = Put("TAKE_DAT.QV0", 3 * 16384);
    const ForkRef f = Open("TAKE_DAT.QV0");
    ASSERT_EQ(SetForkSize(f, 3 * 16384 + kZeroPieceBytes + 10), noErr);
    EXPECT_EQ(CloseFork(f), noErr);
    expected.resize(size_t(3 * 16384 + kZeroPieceBytes + 10), 0);
    EXPECT_TRUE(card->Folder().ReadFile("TAKE_DAT.QV0") == expected) << "the old bytes or the zeros are not in place";
}

TEST_F(FileManagerOnFat, WritesAtAndBeyondTheEndKeepTheOldBytes) {
    struct Case {
        const char* name;
        size_t size;
        int64_t gap;
    };
    // A 98-byte song-information file; take data that fills its clusters.
    for (const Case c : {Case{"SONGINF2.QV0", 98, 0}, Case{"TAKE_DAT.QV0", 49152, 0}, Case{"GAP.BIN", 98, 1000},
                         Case{"GAP2.BIN", 49152, 5000}}) {
        SCOPED_TRACE(c.name);
        Bytes expected = Put(c.name, c.size);
        const ForkRef f = Open(c.name);
        int64_t n = 0;
        const Bytes tail(23, 0xEE);
        ASSERT_EQ(WriteFork(f, int64_t(c.size) + c.gap, int64_t(tail.size()), tail.data(), n), noErr);
        EXPECT_EQ(n, int64_t(tail.size()));
        EXPECT_EQ(CloseFork(f), noErr);
        expected.resize(c.size + size_t(c.gap), 0);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_TRUE(card->Folder().ReadFile(c.name) == expected) << "the file is not its old bytes and the new";
    }
}

// A fork cut and then written past its new end, as a file opened to be
// replaced is: fusefat refuses or misplaces a write through the open file
// that was cut, and leaves the old length in the directory over a shorter
// cluster chain.
TEST_F(FileManagerOnFat, ACutAndALongerWriteThroughTheSameForkKeepTheBytes) {
    struct Case {
        const char* name;
        size_t size;
        int64_t cut;
    };
    std::map<std::string, Bytes> expected;
    for (const Case c : {Case{"EMPTIED.BIN", 3000, 0}, Case{"TAKE_DAT.QV0", 49152, 0}, Case{"ONEBYTE.BIN", 49152, 1},
                         Case{"HALF.BIN", 49152, 24576}, Case{"ODD.BIN", 49252, 24626}}) {
        SCOPED_TRACE(c.name);
        Bytes& bytes = expected[c.name] = Put(c.name, c.size);
        const ForkRef f = Open(c.name);
        ASSERT_EQ(SetForkSize(f, c.cut), noErr);
        const Bytes more = Pattern(40000, 3);
        int64_t n = 0;
        EXPECT_EQ(WriteFork(f, c.cut, int64_t(more.size()), more.data(), n), noErr);
        EXPECT_EQ(n, int64_t(more.size()));
        EXPECT_EQ(CloseFork(f), noErr);
        bytes.resize(size_t(c.cut));
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    ExpectOnCard(expected);
}

// Reads, writes, cuts and lengthenings at random through one fork, many of
// them a little before where the last one ended: fusefat keeps a position
// per open file and misplaces a read or write that begins before it in its
// cluster. Every read gives the bytes written, and so does the file.
TEST_F(FileManagerOnFat, ReadsAndWritesAnywhereGiveTheBytesWritten) {
    std::map<std::string, Bytes> expected;
    Bytes& model = expected["MIXED.BIN"] = Put("MIXED.BIN", 100000);
    const ForkRef f = Open("MIXED.BIN");
    std::mt19937 random(12);
    auto below = [&](int64_t n) { return n > 0 ? int64_t(random() % uint64_t(n)) : 0; };
    int64_t lastEnd = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int64_t size = int64_t(model.size());
        // Mostly a little before the last end, else anywhere up to the end.
        const int64_t offset =
            random() % 3 ? std::max<int64_t>(0, std::min(size, lastEnd) - below(3000)) : below(size + 1);
        const uint32_t kind = random() % 20;
        int64_t n = 0;
        if (kind < 8) {
            const Bytes bytes = Pattern(size_t(1 + below(20000)), uint8_t(step));
            ASSERT_EQ(WriteFork(f, offset, int64_t(bytes.size()), bytes.data(), n), noErr);
            if (model.size() < offset + bytes.size()) model.resize(offset + bytes.size());
            std::copy(bytes.begin(), bytes.end(), model.begin() + offset);
            lastEnd = offset + int64_t(bytes.size());
        } else if (kind < 18) {
            Bytes got(size_t(1 + below(std::min<int64_t>(size - offset, 20000))));
            if (offset >= size) continue;
            ASSERT_EQ(ReadFork(f, offset, int64_t(got.size()), got.data(), n), noErr);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + offset))
                << "read " << offset << "+" << got.size();
            lastEnd = offset + int64_t(got.size());
        } else {
            const int64_t newSize = kind == 18 ? below(size + 1) : size + below(70000);
            ASSERT_EQ(SetForkSize(f, newSize), noErr);
            model.resize(size_t(newSize), 0);
        }
    }
    EXPECT_EQ(CloseFork(f), noErr);
    ExpectOnCard(expected);
}

// fusefat writes the clusters that a deleted file frees to the image only
// as it ends, and it ends after the unmount has returned: on a loaded
// machine a check that does not wait for that end finds the clusters still
// taken. Here fusefat is held up for half a second after the unmount.
TEST(FatMountTest, ACheckWaitsUntilFusefatHasWrittenWhatADeleteFreed) {
    QVTest::TempFolder folder;
    QVTest::FatMount mount(folder.Path());
    QV_REQUIRE_FAT(mount.Problem());
    folder.WriteFile("GONE.BIN", Bytes(100000, 7));
    ASSERT_EQ(mount.CheckAndRemount(), "");
    std::filesystem::remove(folder.HostPath("GONE.BIN"));
    const pid_t daemon = mount.DaemonPid();
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    std::thread resume([daemon] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(daemon, SIGCONT);
    });
    EXPECT_EQ(mount.CheckAndRemount(), "");
    resume.join();
    EXPECT_FALSE(folder.Exists("GONE.BIN"));
}

}  // namespace
