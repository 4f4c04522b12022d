// The File Manager on a real FAT file system mounted with fusefat. Its
// driver refuses to lengthen a file by ftruncate, refuses a write that
// begins at the end of a short file opened anew and, at the end of a file
// that fills its last cluster, puts such a write over the file's own
// clusters; a write that begins inside the file and runs past its end is
// sound unless something was read through the same open file before.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
