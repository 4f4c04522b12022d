/*
 * Checks how a song's take-data file is opened, extended, synced, closed and cut back through
 * CTakeDataFile, judging by the bytes left on a test volume. A test places a file from the host
 * side, opens it by way of the song's event table, appends through a CClusterStream and compares
 * the result. An append counts as unfinished until SetFinished(true), and Rollback or the
 * destructor undoes an unfinished one, so many tests keep the object in an inner block and look at
 * the file after that block ends. Failures are injected through FM seams, which the fixture resets
 * around each test.
 */
#include "card/TakeDataFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "card/ClusterStream.h"
#include "card/TakeEventTable.h"
#include "codec/SampleBlock.h"
#include "support/TakeData.h"
#include "support/TestVolume.h"

namespace {

using QVLib::QV::CClusterStream;
using QVLib::QV::CSampleBlock;
using QVLib::QV::CTakeDataFile;
using QVLib::QV::CTakeEventTable;
using QVTest::Bytes;
using QVTest::TakeLayout;

// Both are host paths with slashes below the volume's folder; the code under test reaches the same
// file by the colon path that BuildPath makes.
constexpr char kSongFolder[] = "Mesval/Qv0/SONG0007.QV0";
constexpr char kFile[] = "Mesval/Qv0/SONG0007.QV0/TAKE_DAT.QV0";

QVLib::QV::SongInfo SongSeven() {
    QVLib::QV::SongInfo record;
    record.songNumber = 7;
    record.modelIndex = 1;
    record.modeCode = 0;
    record.trackCount = 8;
    record.vtrackCount = 8;
    return record;
}

// Song 7 of a card on a test volume, its take data as given.
class TakeDataFileTest : public ::testing::Test {
protected:
    explicit TakeDataFileTest(QVTest::TestVolume::Options options = {})
        : volume(options), song(volume.Ref(), "Mesval:Qv0", SongSeven(), 0) {
        // OpenForAppend creates a missing file but not a missing folder, so the folder has to
        // exist before a test starts.
        volume.Folder().MakeFolder(kSongFolder);
    }
    // A failure armed with FailNthCall but never met would otherwise strike in a later test.
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override { FM::ResetTestSeams(); }

    const QVTest::TempFolder& Card() const { return volume.Folder(); }

    // Appends a take through cluster streams, as the import does; the stream
    // is destroyed with the last cluster unflushed when `flush` is false.
    static void Append(CTakeDataFile& file, const TakeLayout& layout, uint32_t blocks, uint32_t seed, bool flush) {
        // The start cluster comes from the stream's present size, so appends line up one after
        // another: on a file of 3 clusters, a take of 1000 blocks starts at cluster 3 and the next
        // one at cluster 5.
        uint16_t first = 0;
        ASSERT_TRUE(
            QVLib::QV::GetFirstFreeCluster(uint64_t(file.GetStream()->stream.Size()), layout.clusterSize, first));
        CClusterStream writer(layout.bits, layout.clusterSize);
        ASSERT_TRUE(writer.OpenWrite(*file.GetStream(), first, blocks));
        CSampleBlock block(layout.bits);
        for (uint32_t b = 0; b < blocks; ++b) {
            block.encoded = QVTest::PatternBlock(layout, b, seed);
            ASSERT_TRUE(writer.Put(block));
        }
        if (flush) {
            ASSERT_TRUE(writer.Flush());
        }
    }

    // Must stay declared before `song`, which is built from volume.Ref(); members are initialised
    // in declaration order.
    QVTest::TestVolume volume;
    CTakeEventTable song;
    // At 32 bytes a block, a cluster holds 512 blocks. The sizes expected below follow from that:
    // 100 blocks need one cluster, 700 or 1000 need two and 1500 need three.
    const TakeLayout layout{16, 16384};
};

class ReadOnlyCardTest : public TakeDataFileTest {
protected:
    ReadOnlyCardTest() : TakeDataFileTest({.name = "", .readOnly = true, .capacity = {}}) {}
};

TEST_F(TakeDataFileTest, PathFollowsTheSongFolderRule) {
    CTakeDataFile file;
    file.BuildPath(song);
    EXPECT_EQ(file.GetPath(), ":Mesval:Qv0:SONG0007.QV0:TAKE_DAT.QV0");
}

TEST_F(TakeDataFileTest, ReadingAMissingFileFailsAndCreatesNothing) {
    {
        CTakeDataFile file;
        EXPECT_FALSE(file.OpenForRead(song));
        EXPECT_EQ(file.GetStream(), nullptr);
    }
    EXPECT_FALSE(Card().Exists(kFile));
}

TEST_F(TakeDataFileTest, ReadingLeavesTheFileAsItIs) {
    Bytes data;
    QVTest::PlaceTake(data, layout, 0, QVTest::PatternBlocks(layout, 700));
    data.resize(data.size() + 5, 0x33);  // not a whole number of clusters
    Card().WriteFile(kFile, data);
    {
        CTakeDataFile file;
        ASSERT_TRUE(file.OpenForRead(song));
        EXPECT_EQ(file.GetSizeAtOpen(), data.size());
        // A file opened for reading counts as finished from the start, so neither Rollback nor the
        // destructor has anything to undo.
        EXPECT_TRUE(file.IsFinished());
        CClusterStream reader(16, 16384);
        // Block 699 lies in the second cluster (699 - 512 = 187), so the reader has to start
        // beyond the first one.
        ASSERT_TRUE(reader.OpenRead(*file.GetStream(), 0, 700 * 32, 699));
        CSampleBlock block(16);
        ASSERT_TRUE(reader.Get(block));
        EXPECT_EQ(block.encoded, QVTest::PatternBlock(layout, 699));
        EXPECT_TRUE(file.Rollback()) << "nothing to cut back";
    }
    EXPECT_EQ(Card().ReadFile(kFile), data);
}

// The must-show case: an unfinished append, with a partly filled cluster that
// its stream writes out when destroyed, is cut back to the former length.
TEST_F(TakeDataFileTest, UnfinishedAppendIsCutBackToTheFormerBytes) {
    Bytes data;
    QVTest::PlaceTake(data, layout, 0, QVTest::PatternBlocks(layout, 1500));
    Card().WriteFile(kFile, data);
    {
        CTakeDataFile file;
        ASSERT_TRUE(file.OpenForAppend(song));
        EXPECT_EQ(file.GetSizeAtOpen(), 3u * 16384);
        EXPECT_FALSE(file.IsFinished());
        Append(file, layout, 1000, 1, true);
        Append(file, layout, 700, 2, false);
        ASSERT_TRUE(file.Sync());
        // 3 clusters from before, 2 for the 1000 blocks and 2 for the 700. This shows that the
        // appended data really reached the card, so the cut-back has something to remove.
        EXPECT_EQ(Card().ReadFile(kFile).size(), 7u * 16384);
    }
    EXPECT_EQ(Card().ReadFile(kFile), data);
    EXPECT_EQ(FM::OpenForkCount(), 0);
}

TEST_F(TakeDataFileTest, FinishedAppendKeepsTheNewTakes) {
    Bytes data;
    QVTest::PlaceTake(data, layout, 0, QVTest::PatternBlocks(layout, 10));
    Card().WriteFile(kFile, data);
    {
        CTakeDataFile file;
        ASSERT_TRUE(file.OpenForAppend(song));
        Append(file, layout, 1000, 1, true);
        ASSERT_TRUE(file.Sync());
        file.SetFinished(true);
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(file.Rollback()) << "a finished append stays";
    }
    // The first take's 10 blocks still occupy all of cluster 0, so the new take is expected from
    // cluster 1 on.
    QVTest::PlaceTake(data, layout, 1, QVTest::PatternBlocks(layout, 1000, 1));
    EXPECT_EQ(Card().ReadFile(kFile), data);
}

TEST_F(TakeDataFileTest, AppendCreatesAMissingFileAndRemovesItWhenUnfinished) {
    // The unfinished pass has to come first: it removes the file again, so the second pass also
    // starts without one and finds a size of 0 at open.
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finished" : "unfinished");
        {
            CTakeDataFile file;
            ASSERT_TRUE(file.OpenForAppend(song));
            EXPECT_EQ(file.GetSizeAtOpen(), 0u);
            FM::FSSpec spec;
            ASSERT_EQ(FM::MakeFSSpec(volume.Ref(), FM::kRootFolderID, file.GetPath(), spec), FM::noErr);
            FM::FourCC type = 0, creator = 0;
            ASSERT_EQ(FM::GetFileTypeCreator(spec, type, creator), FM::noErr);
            EXPECT_EQ(type, FM::FourCharCode("BINA"));
            EXPECT_EQ(creator, FM::FourCharCode("QVWC"));
            Append(file, layout, 600, 1, true);
            file.SetFinished(finish);
        }
        EXPECT_EQ(Card().Exists(kFile), finish);
    }
    Bytes expected;
    QVTest::PlaceTake(expected, layout, 0, QVTest::PatternBlocks(layout, 600, 1));
    EXPECT_EQ(Card().ReadFile(kFile), expected);
}

TEST_F(TakeDataFileTest, ExplicitRollbackRestoresAtOnceAndOnlyOnce) {
    const Bytes data(16384, 0x42);
    Card().WriteFile(kFile, data);
    auto file = std::make_unique<CTakeDataFile>();
    ASSERT_TRUE(file->OpenForAppend(song));
    Append(*file, layout, 2000, 1, true);
    ASSERT_TRUE(file->Sync());
    EXPECT_TRUE(file->Rollback());
    EXPECT_EQ(Card().ReadFile(kFile), data);
    EXPECT_EQ(FM::OpenForkCount(), 0);

    // What happens to the file afterwards is no longer this object's.
    const Bytes later(3 * 16384, 0x43);
    Card().WriteFile(kFile, later);
    // The file is now 3 clusters long, so a second cut to the 16384 bytes noted at open would show
    // as lost data.
    EXPECT_TRUE(file->Rollback());
    file.reset();
    EXPECT_EQ(Card().ReadFile(kFile), later);
}

TEST_F(TakeDataFileTest, FailedCutBackIsReportedAndRetriedOnDestruction) {
    const Bytes data(16384, 0x42);
    Card().WriteFile(kFile, data);
    {
        CTakeDataFile file;
        ASSERT_TRUE(file.OpenForAppend(song));
        Append(file, layout, 100, 1, true);
        // The count starts when the failure is armed, so 1 means the next call of that kind, and
        // it fails only once. Rollback closes the file and opens it again to cut it, which is why
        // a failing Open stops it.
        FM::FailNthCall(FM::Op::Open, 1, FM::ioErr);
        EXPECT_FALSE(file.Rollback()) << "the file could not be reopened";
        EXPECT_EQ(Card().ReadFile(kFile).size(), 2u * 16384) << "the appended cluster stays";
        FM::FailNthCall(FM::Op::SetSize, 1, FM::ioErr);
        EXPECT_FALSE(file.Rollback()) << "the file could not be cut";
        // Even when the size has been set, an unsynced cut counts as failed. The object then still
        // owes the cut-back, and the destructor carries it out.
        FM::FailNthCall(FM::Op::Sync, 1, FM::ioErr);
        EXPECT_FALSE(file.Rollback()) << "the cut could not be forced to the card";
    }
    EXPECT_EQ(Card().ReadFile(kFile), data);
}

TEST_F(TakeDataFileTest, CreatedFileThatCannotBeRemovedIsEmptied) {
    {
        CTakeDataFile file;
        ASSERT_TRUE(file.OpenForAppend(song));
        Append(file, layout, 100, 1, true);
        // When the delete fails, Rollback falls back on cutting the created file to length 0 and
        // counts that as success. The destructor therefore does not try the delete again, and the
        // empty file is still there afterwards.
        FM::FailNthCall(FM::Op::Delete, 1, FM::fBsyErr);
        EXPECT_TRUE(file.Rollback());
    }
    ASSERT_TRUE(Card().Exists(kFile));
    EXPECT_TRUE(Card().ReadFile(kFile).empty());
}

TEST_F(TakeDataFileTest, SyncAndCloseReportFailures) {
    Card().WriteFile(kFile, Bytes(16384, 1));
    CTakeDataFile file;
    EXPECT_FALSE(file.Sync()) << "nothing open";
    ASSERT_TRUE(file.OpenForAppend(song));
    Append(file, layout, 10, 1, true);
    file.GetStream()->stream.Write("x", 1);  // left in the stream's window
    FM::FailNthCall(FM::Op::Sync, 1, FM::ioErr);
    EXPECT_FALSE(file.Sync());
    // Gives Close a byte that is still to be written, so that the armed Write failure is met
    // there.
    file.GetStream()->stream.Write("y", 1);
    FM::FailNthCall(FM::Op::Write, 1, FM::dskFulErr);
    EXPECT_FALSE(file.Close()) << "the last buffered cluster could not be written";
}

TEST_F(TakeDataFileTest, SizeAtOpenIsSixtyFourBit) {
    // A sparse file past 4 GiB: its size survives the open, no new take fits
    // in 16-bit cluster numbers, and the cut-back restores the exact size.
    const uint64_t size = (5ull << 30) + 3;
    // Kept in 32 bits, 5 GiB + 3 would shrink to 1 GiB + 3, and a cut-back to that size would
    // destroy 4 GiB of takes.
    Card().WriteFile(kFile, Bytes{});
    const int fd = ::open(Card().HostPath(kFile).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
    {
        CTakeDataFile file;
        ASSERT_TRUE(file.OpenForAppend(song));
        EXPECT_EQ(file.GetSizeAtOpen(), size);
        uint16_t first = 0;
        EXPECT_FALSE(QVLib::QV::GetFirstFreeCluster(file.GetSizeAtOpen(), song.clusterSize, first));
        // Grows the file without writing data, which is enough to give the destructor something to
        // cut.
        ASSERT_TRUE(file.GetStream()->stream.SetSize(int64_t(size + 16384)));
    }
    struct stat st {};
    ASSERT_EQ(::stat(Card().HostPath(kFile).c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), size);
}

TEST_F(TakeDataFileTest, MissingSongFolderIsRefusedWithoutCreatingAnything) {
    // Song 8 has no folder, as the fixture makes only that of song 7.
    CTakeEventTable other(
        volume.Ref(), "Mesval:Qv0",
        [] {
            auto record = SongSeven();
            record.songNumber = 8;
            return record;
        }(),
        0);
    CTakeDataFile file;
    EXPECT_FALSE(file.OpenForAppend(other));
    EXPECT_EQ(file.GetStream(), nullptr);
    EXPECT_FALSE(Card().Exists("Mesval/Qv0/SONG0008.QV0"));
}

TEST_F(ReadOnlyCardTest, AppendIsRefusedAndReadingStillWorks) {
    {
        CTakeDataFile file;
        EXPECT_FALSE(file.OpenForAppend(song));
        EXPECT_EQ(file.GetStream(), nullptr);
    }
    EXPECT_FALSE(Card().Exists(kFile));

    const Bytes data(16384, 9);
    // Goes straight to the host folder, which the volume's read-only option does not stop.
    Card().WriteFile(kFile, data);
    {
        CTakeDataFile file;
        EXPECT_FALSE(file.OpenForAppend(song));
        // Opened while the refused object is still alive, so a refused append must not keep the
        // file from being read.
        CTakeDataFile reader;
        EXPECT_TRUE(reader.OpenForRead(song));
    }
    EXPECT_EQ(Card().ReadFile(kFile), data);
}

}  // namespace
