// The File Manager's contract: path forms, case, names, listing, opening,
// locks, capacity, volumes and the test seams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/filemanager/FileManager.h"
#include "support/TestVolume.h"

using namespace FM;
using QVTest::Bytes;
using QVTest::TestVolume;

namespace {

// Gives each test a declared volume of its own, vol, on a fresh host folder holding one nested
// file and one file at the root. Tests set up and inspect the host side through vol.Folder(),
// which goes past the File Manager and its counters, and act through the FM calls on vol.Ref().
// The seams are process-wide, so they are reset before the files are written and again after the
// test.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestSeams();
        vol.Folder().WriteFile("Mesval/Qv0/DISKINF2.QV0", "GLYM QV0");
        vol.Folder().WriteFile("top.txt", "top");
    }
    void TearDown() override { ResetTestSeams(); }

    // Reads a whole file by asking for its size first and then filling a buffer of that size. A
    // failed open is recorded but does not stop the helper. The fork is closed before returning,
    // since an open one would count in OpenForkCount and keep its volume busy.
    std::string Read(const FSSpec& spec) {
        ForkRef f = 0;
        EXPECT_EQ(OpenFork(spec, kReadPermission, f), noErr);
        int64_t size = 0, got = 0;
        GetForkSize(f, size);
        std::string s(size_t(size), '\0');
        ReadFork(f, 0, size, s.data(), got);
        CloseFork(f);
        return s;
    }

    TestVolume vol;
};

// One row of the path table: the path to resolve from the root folder and the result it must give.
struct PathCase {
    const char* path;
    OSErr result;
    const char* name;  // expected spec name, nullptr: not checked
};

TEST_F(FileManagerTest, PathFormsTable) {
    vol.Folder().WriteFile("Mesval/other.bin", "x");
    const std::string v = vol.Name();
    // Paths are resolved from the root folder. In ":Mesval:Qv0::other.bin" the second colon after
    // Qv0 steps back to Mesval, where other.bin lies; a third colon would reach the root, where
    // top.txt lies. A name without any colon is looked up in the starting folder, while a name
    // before a colon is taken as a volume.
    const PathCase cases[] = {
        {":Mesval:Qv0:DISKINF2.QV0", noErr, "DISKINF2.QV0"},
        {":mesval:qv0:diskinf2.qv0", noErr, "DISKINF2.QV0"},  // case-insensitive, case-preserving
        {"top.txt", noErr, "top.txt"},                        // name of the root folder
        {":top.txt", noErr, "top.txt"},
        {":Mesval:Qv0::other.bin", noErr, "other.bin"},      // "::" one level up
        {":Mesval:Qv0:::top.txt", noErr, "top.txt"},         // each further ':' one more level
        {":Mesval:Qv0:", noErr, "Qv0"},                      // trailing ':' is the folder itself
        {":Mesval:Qv0:MISSING.QV0", fnfErr, "MISSING.QV0"},  // leaf missing: spec still made
        {":Nowhere:DISKINF2.QV0", dirNFErr, nullptr},        // folder on the way missing
        {":top.txt:x", dirNFErr, nullptr},                   // a file is no folder
        {"::top.txt", dirNFErr, nullptr},                    // never above the root
        {":Mesval:..:top.txt", bdNamErr, nullptr},
        {":Mesval:.:Qv0", bdNamErr, nullptr},
        {"..", bdNamErr, nullptr},
        {"NoSuchVolume-qv:top.txt", nsvErr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FSSpec spec;
        EXPECT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, c.path, spec), c.result);
        // Rows with a name include the fnfErr one: a missing leaf must still leave a usable spec
        // with its name and volume filled in.
        if (c.name) {
            EXPECT_EQ(spec.name, c.name);
            EXPECT_EQ(spec.vRefNum, vol.Ref());
        }
    }
    FSSpec full, rel;
    // Volume reference 0 is enough here because the path itself starts with the volume name. Both
    // ways must end in equal specs, so specs can be compared to tell whether two paths mean the
    // same file.
    ASSERT_EQ(MakeFSSpec(0, kRootFolderID, v + ":Mesval:Qv0:DISKINF2.QV0", full), noErr);
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Mesval:Qv0:DISKINF2.QV0", rel), noErr);
    EXPECT_EQ(full, rel);
    FSSpec root;
    // A volume name with just a colon after it means the root folder. The root is described as an
    // item named after the volume inside the parent kRootParentID, not as an item in itself.
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, v + ":", root), noErr);
    EXPECT_EQ(root.parID, kRootParentID);
    EXPECT_EQ(root.name, v);
}

// An escape is a backslash and three octal digits: \040 is a space, \011 a tab, \012 a newline and
// \134 the backslash itself. Anything else stays as it is, so "\04" at the end lacks a digit and
// "\0a1" has a letter where a digit is needed.
TEST(MountFieldTest, OctalEscapesOfTheKernelAreUndoneAndNothingElse) {
    const struct {
        const char* field;
        const char* host;
    } cases[] = {
        {"/media/user/QV\\040CARD", "/media/user/QV CARD"},
        {"/mnt/a\\011b\\012c", "/mnt/a\tb\nc"},
        {"/mnt/back\\134slash", "/mnt/back\\slash"},
        {"/mnt/cut\\04", "/mnt/cut\\04"},  // too short to be an escape
        {"/mnt/x\\0a1", "/mnt/x\\0a1"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FM::UnescapeMountField(c.field), c.host) << c.field;
}

TEST_F(FileManagerTest, BadNamesAndLongPathsAreRefusedNotCut) {
    FSSpec spec;
    const std::string longName(256, 'a');
    EXPECT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":" + longName, spec), bdNamErr);
    // The length 4 is given explicitly; without it the string would end at the zero byte and the
    // test would pass the good name "a".
    EXPECT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, std::string(":a\0b", 4), spec), bdNamErr);
    // 256 bytes whose first 255 name an existing file: refused, not cut.
    vol.Folder().WriteFile("Mesval/Qv0/" + std::string(255 - 12, 'x'), "y");
    // ":Mesval:Qv0:" is 12 bytes long, so 243 letters bring the path to exactly 255 bytes, the
    // longest one accepted. With the added "z" the last name has just 244 bytes, so it is the
    // length of the whole path that gets refused.
    std::string cut = ":Mesval:Qv0:" + std::string(255 - 12, 'x');
    ASSERT_EQ(cut.size(), 255u);
    EXPECT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, cut, spec), noErr);
    EXPECT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, cut + "z", spec), bdNamErr);
}

// Needs a host file system that tells case apart, otherwise both writes go to the same file. An
// exact match is taken first; without one, as for "Abc", the first variant in listing order wins,
// and "ABC" sorts before "abc" by its bytes.
TEST_F(FileManagerTest, ExactNameWinsOverCaseVariant) {
    vol.Folder().WriteFile("abc", "lower");
    vol.Folder().WriteFile("ABC", "upper");
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":abc", spec), noErr);
    EXPECT_EQ(Read(spec), "lower");
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":ABC", spec), noErr);
    EXPECT_EQ(Read(spec), "upper");
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Abc", spec), noErr);
    EXPECT_EQ(spec.name, "ABC");  // first in listing order
}

// The colon separates folders in File Manager paths and the slash does so on the host, so each
// stands for the other inside a name. The mapping is tested both ways: the host's "a:b" is found
// as "a/b", and creating "x/y" makes "x:y" on the host.
TEST_F(FileManagerTest, ColonInHostNameIsSlashOnTheCard) {
    vol.Folder().WriteFile("a:b", "colon");
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":a/b", spec), noErr);
    EXPECT_EQ(spec.name, "a/b");
    EXPECT_EQ(Read(spec), "colon");
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":x/y", spec), fnfErr);
    ASSERT_EQ(CreateFile(spec, 0, 0), noErr);
    EXPECT_TRUE(vol.Folder().Exists("x:y"));
    // A '/' never separates host folders.
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Mesval/Qv0", spec), fnfErr);
}

TEST_F(FileManagerTest, MissingLeafCanBeCreatedMissingFolderCreatesNothing) {
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Mesval:Qv0:NEW.QV0", spec), fnfErr);
    // The creator comes before the type here, whereas GetFileTypeCreator below takes the type
    // first. Two different codes are used so that a swap would show.
    ASSERT_EQ(CreateFile(spec, FourCharCode("QVWC"), FourCharCode("BINA")), noErr);
    EXPECT_TRUE(vol.Folder().Exists("Mesval/Qv0/NEW.QV0"));
    EXPECT_EQ(CreateFile(spec, 0, 0), dupFNErr);
    FourCC type = 0, creator = 0;
    ASSERT_EQ(GetFileTypeCreator(spec, type, creator), noErr);
    EXPECT_EQ(type, FourCharCode("BINA"));
    EXPECT_EQ(creator, FourCharCode("QVWC"));

    // When a folder on the way is missing the result is dirNFErr, not fnfErr, and resolving the
    // path must not create that folder as a side effect.
    EXPECT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Gone:NEW.QV0", spec), dirNFErr);
    EXPECT_FALSE(vol.Folder().Exists("Gone"));
}

TEST_F(FileManagerTest, OnlyRegularFilesOpen) {
    vol.Folder().MakeFolder("Folder");
    ASSERT_EQ(mkfifo(vol.Folder().HostPath("fifo").c_str(), 0666), 0);
    for (const char* path : {":Folder", ":fifo"}) {
        SCOPED_TRACE(path);
        FSSpec spec;
        // Resolving such a path succeeds, since the item exists; it is the opening that refuses
        // anything but a regular file.
        ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, path, spec), noErr);
        ForkRef f = 0;
        // A FIFO without a writer would block an open: it must fail at once.
        EXPECT_EQ(OpenFork(spec, kReadPermission, f), notAFileErr);
        EXPECT_EQ(OpenFork(spec, kReadWritePermission, f), notAFileErr);
    }
    // The four refused opens must not leave a fork behind in the table of open forks.
    EXPECT_EQ(OpenForkCount(), 0);
}

TEST_F(FileManagerTest, ListingIsSortedByUpperCaseThenBytes) {
    TestVolume v2;
    for (const char* n : {"b", "A", "a", "B", "_x", "10", "9"}) v2.Folder().WriteFile(n, "");
    v2.Folder().MakeFolder("Dir");
    // Names compare by their upper-case form, so "a" and "A" tie and their bytes put "A" first.
    // The underscore comes last because its code, 0x5F, lies above "Z" at 0x5A; folding to lower
    // case would put it before the letters.
    const std::vector<std::string> expected = {"10", "9", "A", "a", "B", "b", "Dir", "_x"};
    std::vector<std::string> got;
    CatalogEntry e;
    // Indexes start at 1 and the loop ends at the first result other than noErr, so an empty
    // folder already answers fnfErr at index 1.
    for (int i = 1; GetIndexedEntry(v2.Ref(), kRootFolderID, i, e) == noErr; ++i) {
        got.push_back(e.name);
        EXPECT_EQ(e.isFolder, e.name == "Dir") << e.name;
        if (e.isFolder) {
            CatalogEntry inner;
            EXPECT_EQ(GetIndexedEntry(v2.Ref(), e.folderID, 1, inner), fnfErr);  // empty
        }
    }
    EXPECT_EQ(got, expected);
    // Index 0 is a caller's mistake and an unknown folder ID is a missing folder; both are kept
    // apart from the fnfErr that marks the end of a listing.
    EXPECT_EQ(GetIndexedEntry(v2.Ref(), kRootFolderID, 0, e), paramErr);
    EXPECT_EQ(GetIndexedEntry(v2.Ref(), 9999, 1, e), dirNFErr);
}

TEST_F(FileManagerTest, LockedFileAndReadOnlyVolumeRefuseWriting) {
    // Running as root, only the mode bits tell a locked file.
    vol.Folder().SetMode("Mesval/Qv0/DISKINF2.QV0", 0444);
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Mesval:Qv0:DISKINF2.QV0", spec), noErr);
    ForkRef f = 0;
    // Asking to write to a locked file fails at the open with fLckdErr. Reading is still allowed,
    // and a fork opened that way refuses later writes and size changes with wrPermErr, so the two
    // causes stay distinguishable.
    EXPECT_EQ(OpenFork(spec, kReadWritePermission, f), fLckdErr);
    ASSERT_EQ(OpenFork(spec, kReadPermission, f), noErr);
    int64_t n = 0;
    EXPECT_EQ(WriteFork(f, 0, 1, "x", n), wrPermErr);
    EXPECT_EQ(SetForkSize(f, 0), wrPermErr);
    EXPECT_EQ(CloseFork(f), noErr);

    // On a read-only volume wPrErr answers opening for writing, deleting and creating alike,
    // though the file itself is not locked. Its content is put there through the host folder,
    // which the readOnly setting does not stop.
    TestVolume locked({.name = "", .readOnly = true, .capacity = {}});
    locked.Folder().WriteFile("a.bin", "abc");
    ASSERT_EQ(MakeFSSpec(locked.Ref(), kRootFolderID, ":a.bin", spec), noErr);
    EXPECT_EQ(OpenFork(spec, kReadWritePermission, f), wPrErr);
    EXPECT_EQ(DeleteItem(spec), wPrErr);
    ASSERT_EQ(MakeFSSpec(locked.Ref(), kRootFolderID, ":b.bin", spec), fnfErr);
    EXPECT_EQ(CreateFile(spec, 0, 0), wPrErr);
    VolumeInfo info;
    ASSERT_EQ(GetVolumeInfo(locked.Ref(), info), noErr);
    EXPECT_TRUE(info.readOnly);
}

TEST_F(FileManagerTest, CapacityLimitsWritesAsOnAFullCard) {
    TestVolume small({.name = "", .readOnly = false, .capacity = 1000});
    small.Folder().WriteFile("old.bin", Bytes(600, 1));
    VolumeInfo info;
    ASSERT_EQ(GetVolumeInfo(small.Ref(), info), noErr);
    EXPECT_EQ(info.totalBytes, 1000u);
    // Free space is the set capacity minus what the files hold: 1000 - 600 = 400.
    EXPECT_EQ(info.freeBytes, 400u);

    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(small.Ref(), kRootFolderID, ":old.bin", spec), noErr);
    ForkRef f = 0;
    ASSERT_EQ(OpenFork(spec, kReadWritePermission, f), noErr);
    const Bytes data(500, 2);
    int64_t n = 0;
    EXPECT_EQ(WriteFork(f, 0, 100, data.data(), n), noErr);  // rewriting costs nothing
    // The write starts at the end of the 600-byte file and just 400 of its 500 bytes fit. The part
    // that fits is written and reported in n along with dskFulErr, so a caller must look at both.
    EXPECT_EQ(WriteFork(f, 600, 500, data.data(), n), dskFulErr);
    EXPECT_EQ(n, 400);
    // One byte above the capacity is refused. Cutting the file to 10 bytes then gives room back,
    // 1000 - 10 = 990, which the volume reports once the fork is closed.
    EXPECT_EQ(SetForkSize(f, 1001), dskFulErr);
    EXPECT_EQ(SetForkSize(f, 10), noErr);
    EXPECT_EQ(CloseFork(f), noErr);
    ASSERT_EQ(GetVolumeInfo(small.Ref(), info), noErr);
    EXPECT_EQ(info.freeBytes, 990u);
}

// A FUSE FAT driver refuses ftruncate to a larger size and does not zero a
// gap that pwrite skips: lengthening must not depend on either.
TEST_F(FileManagerTest, LengtheningWritesZerosWhereTheHostCannotTruncate) {
    constexpr int64_t kPiece = kZeroPieceBytes;
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "host refuses growing truncation" : "ordinary host");
        TestVolume card({.name = "", .readOnly = false, .capacity = {}, .refusesGrowingTruncate = refuses});
        card.Folder().WriteFile("f.bin", "0123456789");
        FSSpec spec;
        ASSERT_EQ(MakeFSSpec(card.Ref(), kRootFolderID, ":f.bin", spec), noErr);
        ForkRef f = 0;
        ASSERT_EQ(OpenFork(spec, kReadWritePermission, f), noErr);

        // Clears the count after the opening, so what is compared below comes from SetForkSize
        // alone.
        ResetCounters();
        ASSERT_EQ(SetForkSize(f, 2 * kPiece + 100), noErr);
        // Growing from 10 to 2 * kPiece + 100 bytes leaves 2 * kPiece + 90 zeros to write: two
        // full pieces and one of 90 bytes. A host that can lengthen by truncation needs no write
        // at all.
        EXPECT_EQ(Counters()[Op::Write], refuses ? 3u : 0u) << "zeros go in pieces, each a counted write";
        Bytes expected = QVTest::ToBytes("0123456789");
        expected.resize(size_t(2 * kPiece + 100), 0);
        EXPECT_EQ(card.Folder().ReadFile("f.bin"), expected);

        // A write beyond the end fills the gap first, on every host.
        ASSERT_EQ(SetForkSize(f, 4), noErr);
        ResetCounters();
        int64_t n = 0;
        // The file ends at 4 and the data starts at 50, so 46 zeros fill the gap and then the two
        // letters follow. That makes two counted writes on either kind of host and a file of 52
        // bytes.
        EXPECT_EQ(WriteFork(f, 50, 2, "ab", n), noErr);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(Counters()[Op::Write], 2u);
        expected = QVTest::ToBytes("0123");
        expected.resize(50, 0);
        expected.push_back('a');
        expected.push_back('b');
        EXPECT_EQ(card.Folder().ReadFile("f.bin"), expected);
        EXPECT_EQ(CloseFork(f), noErr);
    }
}

TEST_F(FileManagerTest, AFaultAmongTheZerosIsReportedAndCutsNothing) {
    constexpr int64_t kPiece = kZeroPieceBytes;
    TestVolume card({.name = "", .readOnly = false, .capacity = {}, .refusesGrowingTruncate = true});
    card.Folder().WriteFile("f.bin", "0123456789");
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(card.Ref(), kRootFolderID, ":f.bin", spec), noErr);
    ForkRef f = 0;
    ASSERT_EQ(OpenFork(spec, kReadWritePermission, f), noErr);
    // Asks through the fork, so the length can be checked while the file is still open. Starting
    // from -1 makes a call that sets nothing show up.
    auto size = [&] {
        int64_t s = -1;
        EXPECT_EQ(GetForkSize(f, s), noErr);
        return s;
    };

    // The second piece is torn after 100 bytes.
    FailNthCall(Op::Write, 2, ioErr, 100);
    // The file keeps what was written before the fault: its 10 old bytes, one full piece and 100
    // bytes of the second. It is not cut back to its old length, so a caller must ask for the size
    // after a failure.
    EXPECT_EQ(SetForkSize(f, 3 * kPiece), ioErr);
    EXPECT_EQ(size(), 10 + kPiece + 100);
    // A short piece that reports success is caught as well.
    FailNthCall(Op::Write, 1, noErr, 10);
    // Growth goes on from where the last fault stopped, and 10 more bytes arrive. A piece shorter
    // than asked for must count as ioErr even with noErr, or the file would be taken to have its
    // full length.
    EXPECT_EQ(SetForkSize(f, 3 * kPiece), ioErr);
    EXPECT_EQ(size(), 10 + kPiece + 110);

    // A fault in the gap before a write: reported, and none of the data written.
    ASSERT_EQ(SetForkSize(f, 10), noErr);
    // The write itself is counted as the first call and the zeros of its gap as the second, so
    // this fault hits the gap. No byte count is given, hence nothing is transferred and the size
    // stays 10.
    FailNthCall(Op::Write, 2, dskFulErr);
    int64_t n = -1;
    EXPECT_EQ(WriteFork(f, 100, 2, "ab", n), dskFulErr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(size(), 10);
    EXPECT_EQ(CloseFork(f), noErr);
    EXPECT_EQ(card.Folder().ReadFile("f.bin"), QVTest::ToBytes("0123456789"));
}

// The open files a fork goes through, in counters and on the host: a read
// or write that steps back, changes kind or follows a cut is made through
// the file opened anew, and a failure of that opening transfers nothing.
TEST_F(FileManagerTest, ATransferThatStepsBackGoesThroughTheFileOpenedAnew) {
    // Counts this process's descriptors through the links in /proc/self/fd. The iterator's own
    // descriptor is in the count too, but equally before and after, so it cancels out when the two
    // are compared.
    auto openDescriptors = [] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.is_symlink();
        return count;
    };
    const int descriptorsBefore = openDescriptors();
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":top.txt", spec), noErr);
    ForkRef f = 0;
    ASSERT_EQ(OpenFork(spec, kReadWritePermission, f), noErr);
    // The opening above must not be counted: the table starts from 0 and lists just the openings
    // that the transfers cause.
    ResetCounters();
    int64_t n = 0;
    char buf[8] = {};
    struct Step {
        const char* what;
        std::function<OSErr()> call;
        uint64_t opens;  // Open calls so far
    };
    // Each row's count is cumulative. A transfer that goes on where the last one of its kind ended
    // keeps the descriptor; stepping back, switching between reading and writing, or writing after
    // a cut adds one opening. The cut itself adds none. The rows depend on each other and must run
    // in this order.
    const Step steps[] = {
        {"a first write", [&] { return WriteFork(f, 0, 3, "ABC", n); }, 0},
        {"a write on from its end", [&] { return WriteFork(f, 3, 2, "DE", n); }, 0},
        {"a write that steps back", [&] { return WriteFork(f, 1, 1, "b", n); }, 1},
        {"a read after the writes", [&] { return ReadFork(f, 2, 2, buf, n); }, 2},
        {"a read on from its end", [&] { return ReadFork(f, 4, 1, buf, n); }, 2},
        {"a read that steps back", [&] { return ReadFork(f, 0, 1, buf, n); }, 3},
        {"a cut", [&] { return SetForkSize(f, 4); }, 3},
        {"a write after the cut", [&] { return WriteFork(f, 4, 1, "e", n); }, 4},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.call(), noErr) << step.what;
        EXPECT_EQ(Counters()[Op::Open], step.opens) << step.what;
    }
    // The content goes from "ABC" to "ABCDE", then "AbCDE", is cut to "AbCD" and ends as "AbCDe".
    EXPECT_EQ(vol.Folder().ReadFile("top.txt"), QVTest::ToBytes("AbCDe"));

    FailNthCall(Op::Open, 1, ioErr);
    // The last write ended at 5, so one at 0 steps back and needs the opening that is set to fail.
    // n still holds 1 from the last step, so the 0 below shows that the failing call sets it.
    EXPECT_EQ(WriteFork(f, 0, 1, "x", n), ioErr) << "a write that steps back, its opening anew failed";
    EXPECT_EQ(n, 0);
    EXPECT_EQ(vol.Folder().ReadFile("top.txt"), QVTest::ToBytes("AbCDe")) << "something was written all the same";
    FailNthCall(Op::Open, 1, permErr);
    EXPECT_EQ(ReadFork(f, 0, 1, buf, n), permErr) << "a read of the other kind, its opening anew failed";
    EXPECT_EQ(n, 0);
    // The fork goes on through its old descriptor until an opening anew works.
    EXPECT_EQ(WriteFork(f, 0, 1, "a", n), noErr);
    EXPECT_EQ(ReadFork(f, 0, 5, buf, n), noErr);
    EXPECT_EQ(std::string(buf, 5), "abCDe");
    EXPECT_EQ(CloseFork(f), noErr);
    EXPECT_EQ(openDescriptors(), descriptorsBefore) << "a descriptor was left open";
}

// Room set aside for a file leaves its size alone; what its writes did not
// use goes back when it closes, and a refused or failed reservation is
// nothing but a hint.
TEST_F(FileManagerTest, ReservedRoomKeepsTheSizeAndTheUnusedRoomGoesBackAtClose) {
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":grow.bin", spec), fnfErr);
    ASSERT_EQ(CreateFile(spec, 0, 0), noErr);
    const std::string host = vol.Folder().HostPath("grow.bin");
    // Measures the space the host really gives the file, in the 512-byte units of st_blocks. The
    // file's size could not show a reservation, since that must leave the size alone.
    auto allocated = [&] {
        struct stat st {};
        EXPECT_EQ(stat(host.c_str(), &st), 0);
        return int64_t(st.st_blocks) * 512;
    };
    constexpr int64_t kReserved = 8 << 20, kWritten = 1 << 20;
    ForkRef f = 0;
    ASSERT_EQ(OpenFork(spec, kReadWritePermission, f), noErr);
    EXPECT_EQ(ReserveForkSpace(f, -1), paramErr);
    EXPECT_EQ(ReserveForkSpace(0, kReserved), rfNumErr);
    // A reported fault from the seam does reach the caller, unlike a refusal by the host for lack
    // of room, which counts as success further down.
    FailNthCall(Op::Reserve, 1, ioErr);
    EXPECT_EQ(ReserveForkSpace(f, kReserved), ioErr);
    EXPECT_EQ(allocated(), 0);
    // Room the host refuses (beyond any file's largest size) is no failure,
    // and leaves nothing set aside.
    EXPECT_EQ(ReserveForkSpace(f, INT64_MAX), noErr);
    EXPECT_EQ(allocated(), 0);
    EXPECT_EQ(ReserveForkSpace(f, kReserved), noErr);
    int64_t size = -1;
    EXPECT_EQ(GetForkSize(f, size), noErr);
    EXPECT_EQ(size, 0);
    // Some file systems cannot reserve space, so whether it happened is noted rather than
    // demanded. It has to be measured before the write and the close, which change the allocation.
    const bool setAside = allocated() >= kReserved;
    const Bytes data(size_t(kWritten), 7);
    int64_t n = 0;
    EXPECT_EQ(WriteFork(f, 0, kWritten, data.data(), n), noErr);
    EXPECT_EQ(CloseFork(f), noErr);
    EXPECT_EQ(vol.Folder().ReadFile("grow.bin"), data);
    // The limit is 2 MiB for 1 MiB of data: it leaves slack for the file system's own rounding but
    // lies well below the 8 MiB reserved.
    EXPECT_LT(allocated(), 2 * kWritten) << "the unused room stayed with the file";

    ForkRef r = 0;
    ASSERT_EQ(OpenFork(spec, kReadPermission, r), noErr);
    EXPECT_EQ(ReserveForkSpace(r, kReserved), wrPermErr);
    EXPECT_EQ(CloseFork(r), noErr);
    // Skipping comes last, so the checks above have run on any file system, and a failure among
    // them is still reported.
    if (!setAside) GTEST_SKIP() << "the test folder's file system sets no room aside; only the refusals were tested";
}

TEST_F(FileManagerTest, VolumeSpaceIsExact64Bit) {
    VolumeInfo info;
    ASSERT_EQ(GetVolumeInfo(vol.Ref(), info), noErr);
    struct statvfs sv;
    ASSERT_EQ(statvfs(vol.Folder().Path().c_str(), &sv), 0);
    // The block count is widened to 64 bits before the multiplication, as the product may exceed
    // 32 bits. Just the total is compared with the host, because free space can change between the
    // two calls.
    EXPECT_EQ(info.totalBytes, uint64_t(sv.f_blocks) * sv.f_frsize);
    EXPECT_GT(info.totalBytes, 0u);
    EXPECT_FALSE(info.readOnly);
    EXPECT_TRUE(info.declared);
}

TEST_F(FileManagerTest, VolumeReferencesAreNegativeAndNeverReused) {
    std::vector<VolumeRef> seen;
    VolumeInfo info;
    for (int i = 1; GetIndexedVolume(i, info) == noErr; ++i) {
        EXPECT_LT(info.vRefNum, 0);
        seen.push_back(info.vRefNum);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), vol.Ref()), seen.end());
    // The host's root must be among the listed volumes, next to the folders a test declares.
    bool rootListed = false;
    for (VolumeRef r : seen)
        if (GetVolumeInfo(r, info) == noErr && info.hostPath == "/") rootListed = true;
    EXPECT_TRUE(rootListed);

    VolumeRef dropped = 0;
    std::string host;
    {
        TestVolume temp;
        // Kept beyond the block, whose end destroys temp and withdraws its volume. The old number
        // must then answer nsvErr, and the next volume must get a lower one, so a stale reference
        // cannot reach a different volume.
        dropped = temp.Ref();
        EXPECT_LT(dropped, vol.Ref());  // later sight, lower number
        // Declaring the same folder again keeps its reference.
        EXPECT_EQ(DeclareVolume(temp.Folder().Path()), dropped);
    }
    EXPECT_EQ(GetVolumeInfo(dropped, info), nsvErr);
    TestVolume next;
    EXPECT_LT(next.Ref(), dropped);

    // A declared folder that disappears is no longer mounted.
    QVTest::TempFolder* gone = new QVTest::TempFolder;
    const VolumeRef goneRef = DeclareVolume(gone->Path());
    ASSERT_NE(goneRef, 0);
    ASSERT_EQ(GetVolumeInfo(goneRef, info), noErr);
    delete gone;
    EXPECT_EQ(GetVolumeInfo(goneRef, info), nsvErr);
    // A folder that does not exist gets 0, which can never be a valid reference because those are
    // negative.
    EXPECT_EQ(DeclareVolume("/nonexistent-qv-folder"), 0);
}

// Once -32768 is handed out, no reference is left: a new volume is refused
// instead of getting a number another volume had. The child process keeps
// the exhausted state away from the other tests.
TEST_F(FileManagerTest, NoVolumeReferenceIsHandedOutTwice) {
    QVTest::TempFolder a, b;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const VolumeRef before = DeclareVolume(a.Path());
        // Numbers go down by one per volume. If before is -5, then -5 + 32768 - 1 = 32762 numbers
        // are skipped, -6 to -32767, and the next one is -32768.
        SkipVolumeRefsForTest(int(before) - INT16_MIN - 1);  // the next one is -32768
        const VolumeRef last = DeclareVolume(b.Path());
        QVTest::TempFolder c;
        const VolumeRef none = DeclareVolume(c.Path());
        VolumeInfo info;
        const bool lastStillThere = GetVolumeInfo(last, info) == noErr && info.hostPath == b.Path();
        // Being out of numbers stops new volumes only: a folder that is already declared still
        // gets its old reference.
        const bool firstStillThere = DeclareVolume(a.Path()) == before;
        // The child reports through its exit code. _exit runs no destructors, which would delete
        // the folders a and b that the parent still holds.
        _exit(last == INT16_MIN && none == 0 && lastStillThere && firstStillThere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileManagerTest, UnmountRefusesWhileAFileIsOpen) {
    TestVolume temp;
    temp.Folder().WriteFile("f", "x");
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(temp.Ref(), kRootFolderID, ":f", spec), noErr);
    ForkRef f = 0;
    ASSERT_EQ(OpenFork(spec, kReadPermission, f), noErr);
    // A single open fork, even one for reading, keeps the volume from being unmounted.
    EXPECT_EQ(Unmount(temp.Ref()), fBsyErr);
    EXPECT_TRUE(UnmountCommand(temp.Ref()).empty());  // no command for a declared folder
    EXPECT_EQ(CloseFork(f), noErr);

    // A real mount is handed over as an argument vector, never a shell line.
    VolumeInfo info;
    // Only the command is built here, nothing is unmounted. The test's own volumes are passed over
    // because they are declared folders; on a host without other listed volumes the loop checks
    // nothing.
    for (int i = 1; GetIndexedVolume(i, info) == noErr; ++i) {
        if (info.declared) continue;
        const auto argv = UnmountCommand(info.vRefNum);
        ASSERT_GE(argv.size(), 3u);
        EXPECT_TRUE(argv[0] == "udisksctl" || argv[0] == "fusermount") << argv[0];
        if (argv[0] == "udisksctl") {
            // udisksctl is called as "unmount -b device", so the option stands third and the
            // device follows it as an argument of its own.
            EXPECT_EQ(argv[2], "-b");
        }
    }
}

TEST_F(FileManagerTest, DeleteAndCatalogInfo) {
    vol.Folder().WriteFile("Dir/inner", "1");
    FSSpec dir, inner;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Dir", dir), noErr);
    CatalogEntry e;
    ASSERT_EQ(GetEntryInfo(dir, e), noErr);
    EXPECT_TRUE(e.isFolder);
    // The folder's ID from its catalog entry serves as the starting folder, so the plain name
    // "inner" is enough.
    ASSERT_EQ(MakeFSSpec(vol.Ref(), e.folderID, "inner", inner), noErr);
    // A folder with content is refused with fBsyErr instead of being emptied, so its items must be
    // deleted first. Deleting the same item twice gives fnfErr the second time.
    EXPECT_EQ(DeleteItem(dir), fBsyErr);  // not empty
    EXPECT_EQ(DeleteItem(inner), noErr);
    EXPECT_EQ(DeleteItem(inner), fnfErr);
    EXPECT_EQ(DeleteItem(dir), noErr);
    EXPECT_FALSE(vol.Folder().Exists("Dir"));
}

TEST_F(FileManagerTest, HostPathsMapToFullPathsAndBack) {
    VolumeRef v = 0;
    std::string full;
    ASSERT_EQ(HostPathToFullPath(vol.Folder().HostPath("Mesval/Qv0/DISKINF2.QV0"), v, full), noErr);
    EXPECT_EQ(v, vol.Ref());
    EXPECT_EQ(full, vol.Name() + ":Mesval:Qv0:DISKINF2.QV0");
    FSSpec spec;
    // The full path must lead back to the same file, so the conversion is checked as a round trip
    // from host path to spec to host path.
    ASSERT_EQ(MakeFSSpec(v, kRootFolderID, full, spec), noErr);
    std::string host;
    ASSERT_EQ(HostPath(spec, host), noErr);
    EXPECT_EQ(host, vol.Folder().HostPath("Mesval/Qv0/DISKINF2.QV0"));
    // A file about to be saved need not exist; a host ':' becomes '/'.
    ASSERT_EQ(HostPathToFullPath(vol.Folder().HostPath("new:file.wav"), v, full), noErr);
    EXPECT_EQ(full, vol.Name() + ":new/file.wav");
}

TEST_F(FileManagerTest, ReadReportsEndOfFile) {
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":top.txt", spec), noErr);
    ForkRef f = 0;
    ASSERT_EQ(OpenFork(spec, kReadPermission, f), noErr);
    char buf[8];
    int64_t n = 0;
    // The file holds "top", so from offset 1 just two bytes are left. They are delivered and
    // counted in n together with eofErr; the error does not mean that nothing was read.
    EXPECT_EQ(ReadFork(f, 1, 8, buf, n), eofErr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(CloseFork(f), noErr);
    // A closed reference is no longer valid, and using it again must give rfNumErr for closing as
    // well as for reading.
    EXPECT_EQ(CloseFork(f), rfNumErr);
    EXPECT_EQ(ReadFork(f, 0, 1, buf, n), rfNumErr);
}

TEST_F(FileManagerTest, SeamsCountCallsAndInjectFailures) {
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":top.txt", spec), noErr);
    ForkRef f = 0;
    ASSERT_EQ(OpenFork(spec, kReadWritePermission, f), noErr);
    // The numbers below count from here: two writes, one opening anew, two syncs and one size
    // change make 6 calls, so GetForkSize is call 7 and CloseFork call 8.
    ResetCounters();
    FailNthCall(Op::Write, 2, noErr, 1);  // a short write that reports success
    FailNthCall(Op::Sync, 1, ioErr);
    FailNthCall(Op::SetSize, 1, dskFulErr);
    int64_t n = 0;
    EXPECT_EQ(WriteFork(f, 0, 3, "ABC", n), noErr);
    EXPECT_EQ(n, 3);
    // The second write is cut to one byte but reports success, so only n reveals it. The file
    // becomes "xBC", which is checked at the end.
    EXPECT_EQ(WriteFork(f, 0, 3, "xyz", n), noErr);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(SyncFork(f), ioErr);
    EXPECT_EQ(SyncFork(f), noErr);
    EXPECT_EQ(SetForkSize(f, 0), dskFulErr);
    EXPECT_EQ(Counters()[Op::Write], 2u);
    EXPECT_EQ(Counters()[Op::Open], 1u) << "the second write steps back: the file is opened anew";
    EXPECT_EQ(Counters()[Op::Sync], 2u);
    EXPECT_EQ(Counters().total, 6u);

    int hooked = 0;
    // The hook goes by the running total over all kinds of calls since the last reset, whereas
    // FailNthCall counts calls of one kind from the moment it is armed.
    AtCallNumber(8, [&] { ++hooked; });
    FailNthCall(Op::Close, 1, ioErr);
    EXPECT_EQ(GetForkSize(f, n), noErr);  // call 7
    // The failed size change to 0 left the file as it was, three bytes long.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(hooked, 0);
    EXPECT_EQ(CloseFork(f), ioErr);  // call 8: the fork is released all the same
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(OpenForkCount(), 0);
    EXPECT_EQ(vol.Folder().ReadFile("top.txt"), QVTest::ToBytes("xBC"));

    ASSERT_EQ(OpenFork(spec, kReadPermission, f), noErr);
    // The fault comes with two bytes transferred, so a failing read can still deliver data, and n
    // says how much of the buffer is good.
    FailNthCall(Op::Read, 1, ioErr, 2);
    char buf[3] = {};
    EXPECT_EQ(ReadFork(f, 0, 3, buf, n), ioErr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(buf, 2), "xB");
    EXPECT_EQ(CloseFork(f), noErr);
}

TEST_F(FileManagerTest, HookCanKillAChildAtTheNthCall) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Starts the count anew in the child, so that MakeFSSpec is call 1 and CreateFile call 2.
        ResetCounters();
        // The hook runs before the call does its work, so the new file must not appear. SIGKILL
        // cannot be caught and runs no cleanup, which ends the child as a crash would and leaves
        // the parent's folder in place.
        AtCallNumber(2, [] { raise(SIGKILL); });
        FSSpec spec;
        MakeFSSpec(vol.Ref(), kRootFolderID, ":Mesval:Qv0:NEW", spec);
        CreateFile(spec, 0, 0);  // call 2: never runs
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Had the hook not fired, the child would have left through _exit(0) and this check would
    // fail.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_FALSE(vol.Folder().Exists("Mesval/Qv0/NEW"));
}

}  // namespace
