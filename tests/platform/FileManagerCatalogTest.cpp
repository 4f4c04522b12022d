// The File Manager's catalog information and changes: Finder information,
// locks, dates, renaming, access rights, and a failure injectable into every
// call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/filemanager/FileManager.h"
#include "support/TestVolume.h"

using namespace FM;
using QVTest::TestVolume;

namespace {

// Each test gets a volume of its own holding Dir/inner.bin and file.bin. Both are written through
// the host folder, so the setup does not depend on the calls being tested.
class FileManagerCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestSeams();
        vol.Folder().WriteFile("Dir/inner.bin", "inner");
        vol.Folder().WriteFile("file.bin", "data");
    }
    // Resetting here as well as in SetUp keeps an armed failure from reaching the next test. The
    // volume is destroyed after TearDown, so that too runs with no failure armed.
    void TearDown() override { ResetTestSeams(); }

    // Paths start at the root folder and use ':' between names, as in ":Dir:Sub". The item must
    // exist: a missing one gives fnfErr, which fails the test but does not stop it.
    FSSpec Spec(const std::string& path) {
        FSSpec spec;
        EXPECT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, path, spec), noErr) << path;
        return spec;
    }
    CatalogEntry Entry(const FSSpec& spec) {
        CatalogEntry entry;
        EXPECT_EQ(GetEntryInfo(spec, entry), noErr) << spec.name;
        return entry;
    }
    // Asks the host directly, so that a lock is checked against the real permission bits and not
    // against the File Manager's own answer. The mask drops the file type and leaves values such
    // as 0444.
    unsigned Mode(const std::string& rel) {
        struct stat st;
        EXPECT_EQ(lstat(vol.Folder().HostPath(rel).c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    TestVolume vol;
};

// The bytes count up from the first, so shifted or swapped bytes show. Info(0x41) begins with
// "ABCDEFGH", which makes the type "ABCD" and the creator "EFGH".
FinderInfo Info(uint8_t first) {
    FinderInfo info{};
    for (size_t i = 0; i < info.size(); ++i) info[i] = uint8_t(first + i);
    return info;
}

TEST_F(FileManagerCatalogTest, FinderInformationIsKeptWithTypeAndCreator) {
    FSSpec made;
    // The item does not exist yet, so fnfErr is the right answer here; the spec is filled in all
    // the same and CreateFile uses it.
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":new.wav", made), fnfErr);
    ASSERT_EQ(CreateFile(made, FourCharCode("TVOD"), FourCharCode("AIFF")), noErr);
    const FinderInfo created = Entry(made).finderInfo;
    // CreateFile takes the creator before the type, but the information holds the type first,
    // hence "AIFF" ahead of "TVOD".
    EXPECT_EQ(std::string(created.begin(), created.begin() + 8), "AIFFTVOD");
    EXPECT_TRUE(std::all_of(created.begin() + 8, created.end(), [](uint8_t b) { return b == 0; }));

    // Files and folders alike; the type and creator are the first eight bytes.
    for (const char* path : {":new.wav", ":Dir"}) {
        SCOPED_TRACE(path);
        const FSSpec spec = Spec(path);
        ASSERT_EQ(SetFinderInfo(spec, Info(0x41)), noErr);
        EXPECT_EQ(Entry(spec).finderInfo, Info(0x41));
    }
    FourCC type = 0, creator = 0;
    ASSERT_EQ(GetFileTypeCreator(Spec(":new.wav"), type, creator), noErr);
    EXPECT_EQ(type, FourCharCode("ABCD"));
    EXPECT_EQ(creator, FourCharCode("EFGH"));
    // The listing reports it too.
    CatalogEntry listed;
    // Index 1 is the folder Dir, listed ahead of file.bin and new.wav; it had its information set
    // in the loop above.
    ASSERT_EQ(GetIndexedEntry(vol.Ref(), kRootFolderID, 1, listed), noErr);
    EXPECT_EQ(listed.name, "Dir");
    EXPECT_EQ(listed.finderInfo, Info(0x41));
}

TEST_F(FileManagerCatalogTest, FinderInformationOfALockedFileKeepsTheLock) {
    vol.Folder().SetMode("file.bin", 0444);
    const FSSpec spec = Spec(":file.bin");
    // A locked file still accepts Finder information, and its mode must be exactly 0444
    // afterwards, with no write bit left behind.
    ASSERT_EQ(SetFinderInfo(spec, Info(7)), noErr);
    EXPECT_EQ(Entry(spec).finderInfo, Info(7));
    EXPECT_EQ(Mode("file.bin"), 0444u);

    TestVolume locked({.name = "", .readOnly = true, .capacity = {}});
    locked.Folder().WriteFile("a", "x");
    FSSpec there;
    ASSERT_EQ(MakeFSSpec(locked.Ref(), kRootFolderID, ":a", there), noErr);
    // A read-only volume answers wPrErr, whereas a single locked item on a writable volume answers
    // fLckdErr. The file itself is not locked here, so the refusal comes from the volume.
    EXPECT_EQ(SetFinderInfo(there, Info(7)), wPrErr);
    EXPECT_EQ(SetLocked(there, true), wPrErr);
    EXPECT_EQ(SetModDate(there, 1000000000), wPrErr);
    EXPECT_EQ(RenameItem(there, "b"), wPrErr);
    EXPECT_TRUE(locked.Folder().Exists("a"));
}

TEST_F(FileManagerCatalogTest, LockTakesEveryWriteBitAndUnlockGivesTheOwnersBack) {
    vol.Folder().SetMode("file.bin", 0664);
    const FSSpec spec = Spec(":file.bin");
    ASSERT_EQ(SetLocked(spec, true), noErr);
    EXPECT_EQ(Mode("file.bin"), 0444u);
    EXPECT_TRUE(Entry(spec).locked);
    ForkRef fork = 0;
    EXPECT_EQ(OpenFork(spec, kReadWritePermission, fork), fLckdErr);
    // On a POSIX host, deleting and renaming depend on the permissions of the folder, not of the
    // file. The host would let both through, so the File Manager has to check the lock itself.
    EXPECT_EQ(DeleteItem(spec), fLckdErr);
    EXPECT_EQ(RenameItem(spec, "other.bin"), fLckdErr);
    EXPECT_TRUE(vol.Folder().Exists("file.bin"));

    ASSERT_EQ(SetLocked(spec, false), noErr);
    // Locking turned 0664 into 0444. Unlocking adds the owner's write bit 0200 alone, so the
    // group's write bit is not restored and the mode ends as 0644.
    EXPECT_EQ(Mode("file.bin"), 0644u);
    EXPECT_FALSE(Entry(spec).locked);
    // Unlocking what is not locked changes nothing.
    vol.Folder().SetMode("file.bin", 0620);
    ASSERT_EQ(SetLocked(spec, false), noErr);
    EXPECT_EQ(Mode("file.bin"), 0620u);

    // A folder locks the same way.
    const FSSpec dir = Spec(":Dir");
    ASSERT_EQ(SetLocked(dir, true), noErr);
    EXPECT_TRUE(Entry(dir).locked);
    ASSERT_EQ(SetLocked(dir, false), noErr);
    EXPECT_FALSE(Entry(dir).locked);

    // A link has no permission bits of its own: its target is left alone.
    ASSERT_EQ(symlink("file.bin", vol.Folder().HostPath("link").c_str()), 0);
    // A plain chmod follows the link and would take the write bits of file.bin, so the call is
    // refused; the mode checked below is still the 0620 set above.
    EXPECT_EQ(SetLocked(Spec(":link"), true), paramErr);
    EXPECT_FALSE(Entry(Spec(":link")).locked);
    EXPECT_EQ(Mode("file.bin"), 0620u);
}

TEST_F(FileManagerCatalogTest, ModificationDatesAreWholeSecondsOfTheItemItself) {
    for (const char* path : {":file.bin", ":Dir"}) {
        SCOPED_TRACE(path);
        const FSSpec spec = Spec(path);
        ASSERT_EQ(SetModDate(spec, 1000000000), noErr);
        const CatalogEntry entry = Entry(spec);
        EXPECT_EQ(entry.modDate, 1000000000);
        // The host keeps fractions of a second for a file just written; setting the date has to
        // clear them, not just replace the seconds.
        EXPECT_EQ(entry.modDateNanos, 0);
    }
    ASSERT_EQ(symlink("file.bin", vol.Folder().HostPath("link").c_str()), 0);
    // The link gets a date different from the one file.bin got in the loop, so the two checks
    // below show which of the two items was changed.
    ASSERT_EQ(SetModDate(Spec(":link"), 1200000000), noErr);
    EXPECT_EQ(Entry(Spec(":link")).modDate, 1200000000);
    EXPECT_EQ(Entry(Spec(":file.bin")).modDate, 1000000000);
}

TEST_F(FileManagerCatalogTest, AnEntryTellsARegularFileFromALinkAFolderAndAFifo) {
    ASSERT_EQ(symlink("file.bin", vol.Folder().HostPath("link").c_str()), 0);
    // A FIFO is neither file, link nor folder, so its three flags are all false. Its entry must be
    // read without a blocking open, which would wait for a writer and hang the test.
    ASSERT_EQ(mkfifo(vol.Folder().HostPath("fifo").c_str(), 0666), 0);
    struct Case {
        const char* path;
        bool regular, link, folder;
    } cases[] = {
        {":file.bin", true, false, false},
        {":link", false, true, false},
        {":Dir", false, false, true},
        {":fifo", false, false, false},
    };
    for (const Case& c : cases) {
        const CatalogEntry entry = Entry(Spec(c.path));
        EXPECT_EQ(entry.isRegularFile, c.regular) << c.path;
        EXPECT_EQ(entry.isLink, c.link) << c.path;
        EXPECT_EQ(entry.isFolder, c.folder) << c.path;
    }
}

// One attempt to rename the same file. The cases run in order, each starting from the name the
// last successful one left, so moving a row can change what the others test.
struct RenameCase {
    const char* newName;
    OSErr result;
    const char* present;  // the host name afterwards
};

TEST_F(FileManagerCatalogTest, RenameTable) {
    vol.Folder().WriteFile("Other.BIN", "other");
    const RenameCase cases[] = {
        {"other.bin", dupFNErr, "file.bin"},  // another item answers to the name
        {"Dir", dupFNErr, "file.bin"},       {"", bdNamErr, "file.bin"},
        {".", bdNamErr, "file.bin"},         {"..", bdNamErr, "file.bin"},
        {"a:b", bdNamErr, "file.bin"},       {"FILE.BIN", noErr, "FILE.BIN"},  // a change of case alone
        {"file.bin", noErr, "file.bin"},     {"x/y", noErr, "x:y"},            // the card's '/' is the host's ':'
    };
    // Follows the file's card name through the table. After "FILE.BIN" succeeds the next case
    // starts from ":FILE.BIN", while a refused case leaves it alone; it ends as ":x/y", which the
    // host calls "x:y".
    std::string current = ":file.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName);
        EXPECT_EQ(RenameItem(Spec(current), c.newName), c.result);
        EXPECT_TRUE(vol.Folder().Exists(c.present));
        if (c.result == noErr) current = std::string(":") + c.newName;
    }
    EXPECT_EQ(RenameItem(Spec(current), std::string(256, 'a')), bdNamErr);
    // The host's rename replaces an existing target without asking, so the contents are compared
    // to show that the refused "other.bin" overwrote nothing.
    EXPECT_EQ(vol.Folder().ReadFile("Other.BIN"), QVTest::ToBytes("other"));
    EXPECT_EQ(vol.Folder().ReadFile("x:y"), QVTest::ToBytes("data"));
    FSSpec root;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, "", root), noErr);
    // An empty path gives the root folder itself, which cannot be renamed this way.
    EXPECT_EQ(RenameItem(root, "Elsewhere"), paramErr);
    // On a host that keeps case apart, another item may hold the name in another case.
    vol.Folder().WriteFile("pair", "lower");
    vol.Folder().WriteFile("PAIR", "upper");
    // "Pair" differs from the item's own name in case alone, which the table above allows. Here
    // PAIR answers to the name as well, so the exception for a change of case must not apply.
    EXPECT_EQ(RenameItem(Spec(":pair"), "Pair"), dupFNErr);
    EXPECT_EQ(vol.Folder().ReadFile("pair"), QVTest::ToBytes("lower"));
}

TEST_F(FileManagerCatalogTest, ARenamedFolderKeepsItsIDAndAnOpenFileFollows) {
    vol.Folder().WriteFile("Dir/Sub/deep.bin", "deep");
    // Both IDs are taken before the rename, and the lookups after it use these numbers instead of
    // the old path.
    const FolderID dir = Entry(Spec(":Dir")).folderID;
    const FolderID sub = Entry(Spec(":Dir:Sub")).folderID;
    ForkRef fork = 0;
    ASSERT_EQ(OpenFork(Spec(":Dir:inner.bin"), kReadPermission, fork), noErr);

    ASSERT_EQ(RenameItem(Spec(":Dir"), "Renamed"), noErr);
    EXPECT_TRUE(vol.Folder().Exists("Renamed/Sub/deep.bin"));
    FSSpec spec;
    // Sub was not renamed itself, but its host path went from Dir/Sub to Renamed/Sub. Its old ID
    // has to lead to the new place, so IDs of nested folders must follow too.
    ASSERT_EQ(MakeFSSpec(vol.Ref(), sub, "deep.bin", spec), noErr);
    EXPECT_EQ(Entry(spec).dataSize, 4);
    EXPECT_EQ(Entry(Spec(":Renamed")).folderID, dir);
    // The open file is still known under its new path.
    ASSERT_EQ(MakeFSSpec(vol.Ref(), dir, "inner.bin", spec), noErr);
    // The fork was opened under the old path. The delete is refused while it is open and the same
    // delete succeeds once it is closed, so the open fork is what stood in the way.
    EXPECT_EQ(DeleteItem(spec), fBsyErr);
    EXPECT_EQ(CloseFork(fork), noErr);
    EXPECT_EQ(DeleteItem(spec), noErr);

    // A folder made later under the old name gets a folder ID of its own.
    FolderID again = 0;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":Dir", spec), fnfErr);
    ASSERT_EQ(CreateFolder(spec, again), noErr);
    // The old number still belongs to Renamed. If an ID were found again by its former path, two
    // folders would share one number.
    EXPECT_NE(again, dir);
}

TEST_F(FileManagerCatalogTest, CatalogChangesCountCreateDeleteAndRenameOnly) {
    auto changes = [&] {
        VolumeInfo info;
        EXPECT_EQ(GetVolumeInfo(vol.Ref(), info), noErr);
        return info.catalogChanges;
    };
    // Counts are compared with this start value, so the test does not depend on what the count was
    // after the fixture was set up.
    const uint64_t start = changes();
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(vol.Ref(), kRootFolderID, ":made", spec), fnfErr);
    ASSERT_EQ(CreateFile(spec, 0, 0), noErr);
    EXPECT_EQ(changes(), start + 1);
    // The four calls from here change a file's information but neither its name nor its presence
    // in the folder, so the count stays at start + 1.
    ASSERT_EQ(SetFinderInfo(spec, Info(1)), noErr);
    ASSERT_EQ(SetModDate(spec, 1000000000), noErr);
    ASSERT_EQ(SetLocked(spec, true), noErr);
    ASSERT_EQ(SetLocked(spec, false), noErr);
    EXPECT_EQ(changes(), start + 1);
    ASSERT_EQ(RenameItem(spec, "renamed"), noErr);
    ASSERT_EQ(DeleteItem(Spec(":renamed")), noErr);
    FolderID folder = 0;
    // The spec still names "made", which the rename above set free, so it can serve again for a
    // folder.
    ASSERT_EQ(CreateFolder(spec, folder), noErr);
    // Creating the file, renaming it, deleting it and creating the folder make four.
    EXPECT_EQ(changes(), start + 4);
}

TEST_F(FileManagerCatalogTest, AccessRightsOfAFolderForTheRunningUser) {
    // The flags name what is denied, so 0 means the user owns the folder and may list and change
    // it.
    EXPECT_EQ(Entry(Spec(":Dir")).userAccess, 0u);
    EXPECT_EQ(Entry(Spec(":file.bin")).userAccess, 0u);  // files have none
    // Without any permission bit, only root may still list and change it.
    vol.Folder().SetMode("Dir", 0);
    const uint8_t none = geteuid() == 0 ? 0 : kNoSeeFolders | kNoSeeFiles | kNoMakeChanges;
    EXPECT_EQ(Entry(Spec(":Dir")).userAccess, none);
    // Gives access back; without it a user other than root could not get at inner.bin to remove
    // it.
    vol.Folder().SetMode("Dir", 0755);
    // Giving a folder to another user takes root's rights, so kNotOwner is checked only in a run
    // as root.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(vol.Folder().HostPath("Dir").c_str(), 1, 1), 0);
        EXPECT_EQ(Entry(Spec(":Dir")).userAccess, kNotOwner);
    }

    TestVolume locked({.name = "", .readOnly = true, .capacity = {}});
    locked.Folder().MakeFolder("D");
    FSSpec spec;
    ASSERT_EQ(MakeFSSpec(locked.Ref(), kRootFolderID, ":D", spec), noErr);
    // The user owns D and its own bits allow changes; the flag comes from the read-only volume.
    EXPECT_EQ(Entry(spec).userAccess, kNoMakeChanges);
}

TEST_F(FileManagerCatalogTest, VolumeInfoTellsBlockSizeAndFilesystem) {
    VolumeInfo info;
    ASSERT_EQ(GetVolumeInfo(vol.Ref(), info), noErr);
    // The real values depend on the host the tests run on, so they are only required not to be
    // zero.
    EXPECT_GT(info.blockSize, 0u);
    EXPECT_NE(info.fileSystemType, 0u);
    // A declared capacity is the volume's size, whatever the host has left.
    TestVolume big({.name = "", .readOnly = false, .capacity = 1ull << 50});
    big.Folder().WriteFile("f", std::string(100, 'x'));
    ASSERT_EQ(GetVolumeInfo(big.Ref(), info), noErr);
    EXPECT_EQ(info.totalBytes, 1ull << 50);
    // Free space is the capacity less the 100 bytes in the file, counted exactly and not rounded
    // up to whole blocks.
    EXPECT_EQ(info.freeBytes, (1ull << 50) - 100);
}

// Every call fails when its failure is armed, and counts once.
TEST_F(FileManagerCatalogTest, AFailureCanBeInjectedIntoEveryCall) {
    // Made before the loop because Spec calls MakeFSSpec, which is counted itself and would spoil
    // the total of one call.
    const FSSpec file = Spec(":file.bin");
    const std::string host = vol.Folder().HostPath("file.bin");
    const std::string volumeName = vol.Name();
    struct Case {
        const char* name;
        // The kind of call that the failure is armed for and that the call must be counted under;
        // several calls share a kind.
        Op op;
        std::function<OSErr()> call;
    };
    VolumeInfo info;
    VolumeRef ref = 0;
    FSSpec spec;
    CatalogEntry entry;
    FourCC type = 0, creator = 0;
    FolderID folder = 0;
    // The table's functions capture by reference, so each fork call sees the fork the loop has
    // just opened and not the 0 given here.
    ForkRef fork = 0;
    int64_t n = 0;
    std::string text;
    char buf[4];
    const Case cases[] = {
        {"DeclareVolume", Op::Volume, [&] { return DeclareVolume(vol.Folder().Path()) == 0 ? ioErr : noErr; }},
        {"GetIndexedVolume", Op::Volume, [&] { return GetIndexedVolume(1, info); }},
        {"GetVolumeInfo", Op::Volume, [&] { return GetVolumeInfo(vol.Ref(), info); }},
        {"FindVolumeByName", Op::Volume, [&] { return FindVolumeByName(volumeName, ref); }},
        {"Unmount", Op::Volume, [&] { return Unmount(vol.Ref()); }},
        {"MakeFSSpec", Op::MakeSpec, [&] { return MakeFSSpec(vol.Ref(), kRootFolderID, ":file.bin", spec); }},
        {"ResolveAlias", Op::Other,
         [&] {
             // Works on a copy, so that the spec used by the later cases stays as it is.
             spec = file;
             return ResolveAlias(spec);
         }},
        {"HostPath", Op::Other, [&] { return HostPath(file, text); }},
        {"HostPathToFullPath", Op::Other, [&] { return HostPathToFullPath(host, ref, text); }},
        {"GetIndexedEntry", Op::Catalog, [&] { return GetIndexedEntry(vol.Ref(), kRootFolderID, 1, entry); }},
        {"GetEntryInfo", Op::Catalog, [&] { return GetEntryInfo(file, entry); }},
        {"GetFileTypeCreator", Op::Catalog, [&] { return GetFileTypeCreator(file, type, creator); }},
        {"SetFinderInfo", Op::SetInfo, [&] { return SetFinderInfo(file, Info(1)); }},
        {"SetLocked", Op::SetInfo, [&] { return SetLocked(file, true); }},
        {"SetModDate", Op::SetInfo, [&] { return SetModDate(file, 1000000000); }},
        {"CreateFile", Op::Create,
         [&] {
             // The spec is put together by hand, since a MakeFSSpec here would be counted too.
             return CreateFile(FSSpec{vol.Ref(), kRootFolderID, "new"}, 0, 0);
         }},
        {"CreateFolder", Op::Create,
         [&] {
             return CreateFolder(FSSpec{vol.Ref(), kRootFolderID, "new"}, folder);
         }},
        {"DeleteItem", Op::Delete, [&] { return DeleteItem(file); }},
        {"RenameItem", Op::Rename, [&] { return RenameItem(file, "renamed"); }},
        {"OpenFork", Op::Open, [&] { return OpenFork(file, kReadPermission, fork); }},
        {"GetForkSize", Op::Other, [&] { return GetForkSize(fork, n); }},
        {"ReadFork", Op::Read, [&] { return ReadFork(fork, 0, 4, buf, n); }},
        {"WriteFork", Op::Write, [&] { return WriteFork(fork, 0, 4, "abcd", n); }},
        {"SetForkSize", Op::SetSize, [&] { return SetForkSize(fork, 4); }},
        {"SyncFork", Op::Sync, [&] { return SyncFork(fork); }},
        {"CloseFork", Op::Close, [&] { return CloseFork(fork); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fork calls need an open fork; the open is not counted.
        const bool forkCall = c.op == Op::Read || c.op == Op::Write || c.op == Op::SetSize || c.op == Op::Sync ||
                              c.op == Op::Close || std::string(c.name) == "GetForkSize";
        if (forkCall) {
            // Opened for writing too, so that the injected failure is the one reason for WriteFork
            // and SetForkSize to fail.
            ASSERT_EQ(OpenFork(file, kReadWritePermission, fork), noErr);
        }
        // Must come after the open, so that counting starts from zero with the call under test.
        ResetTestSeams();
        FailNthCall(c.op, 1, ioErr);
        EXPECT_EQ(c.call(), ioErr);
        EXPECT_EQ(Counters()[c.op], 1u);
        // A call that went through another counted call on its way would make this 2.
        EXPECT_EQ(Counters().total, 1u);
        // The other failed fork calls leave the fork open, so it is closed here. CloseFork is left
        // out because it gives the fork up even when it reports the injected error, as the final
        // count of 0 shows.
        if (forkCall && c.op != Op::Close) CloseFork(fork);
    }
    ResetTestSeams();
    // Nothing of it happened.
    EXPECT_EQ(vol.Folder().ReadFile("file.bin"), QVTest::ToBytes("data"));
    // The file still has empty information, so Info(1) was not written before the failure was
    // reported.
    EXPECT_EQ(Entry(file).finderInfo, FinderInfo{});
    EXPECT_FALSE(Entry(file).locked);
    EXPECT_FALSE(vol.Folder().Exists("new"));
    EXPECT_FALSE(vol.Folder().Exists("renamed"));
    // The volume still answers, so the failed Unmount left it mounted.
    EXPECT_EQ(GetVolumeInfo(vol.Ref(), info), noErr);
    EXPECT_EQ(OpenForkCount(), 0);
}

}  // namespace
