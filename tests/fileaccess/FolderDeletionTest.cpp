// Deleting folders with their contents: nested folders, locked items,
// links, entries that cannot go, and the path form of the further utilities.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fileaccess/FolderDeletion.h"
#include "fileaccess/ItemNaming.h"
#include "support/TestVolume.h"

using namespace QVLib::FileMgr;
using QVTest::TempFolder;
using QVTest::TestVolume;

namespace {

// gtest builds a new fixture for each test, so each one starts on its own empty volume. The test
// seams are shared state outside the fixture: without the reset on both sides, a failure armed in
// one test could fire in the next.
class FolderDeletionTest : public ::testing::Test {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override { FM::ResetTestSeams(); }

    // A tree with nested folders, locked files and a locked folder.
    void MakeTree() {
        vol.Folder().WriteFile("Tree/a.bin", "a");
        vol.Folder().WriteFile("Tree/Sub/b.bin", "b");
        vol.Folder().WriteFile("Tree/Sub/Deeper/c.bin", "c");
        vol.Folder().WriteFile("Tree/Locked/d.bin", "d");
        // Modes are set after the files are written, because a folder with mode 0555 takes no new
        // entries from an ordinary user. To delete d.bin, the code under test has to deal with two
        // locks: the file's own and that of the folder holding it.
        vol.Folder().SetMode("Tree/a.bin", 0444);
        vol.Folder().SetMode("Tree/Sub/Deeper/c.bin", 0444);
        vol.Folder().SetMode("Tree/Locked/d.bin", 0444);
        vol.Folder().SetMode("Tree/Locked", 0555);
        vol.Folder().WriteFile("keep.bin", "keep");
    }

    TestVolume vol;
};

TEST_F(FolderDeletionTest, DeleteFolderTreeRemovesNestedFoldersAndLockedItems) {
    MakeTree();
    EXPECT_EQ(DeleteFolderTree(vol.Ref(), 0, ":Tree"), FM::noErr);
    EXPECT_FALSE(vol.Folder().Exists("Tree"));
    EXPECT_TRUE(vol.Folder().Exists("keep.bin"));
}

// The error tells the cases apart: an existing file gives dirNFErr, a root folder paramErr and a
// missing name fnfErr. Looking for the deepest file, c.bin, shows that the root was refused before
// the walk had removed anything below it.
TEST_F(FolderDeletionTest, OnAFileOrARootFolderNothingIsDeleted) {
    MakeTree();
    EXPECT_EQ(DeleteFolderTree(vol.Ref(), 0, ":keep.bin"), FM::dirNFErr);
    EXPECT_EQ(DeleteFolderContents(vol.Ref(), 0, ":keep.bin"), FM::dirNFErr);
    EXPECT_TRUE(vol.Folder().Exists("keep.bin"));
    EXPECT_EQ(DeleteFolderTree(vol.Ref(), FM::kRootFolderID, ""), FM::paramErr);
    EXPECT_TRUE(vol.Folder().Exists("Tree/Sub/Deeper/c.bin"));
    EXPECT_EQ(DeleteFolderTree(vol.Ref(), 0, ":Missing"), FM::fnfErr);
}

TEST_F(FolderDeletionTest, DeleteFolderContentsKeepsTheFolder) {
    MakeTree();
    EXPECT_EQ(DeleteFolderContents(vol.Ref(), 0, ":Tree"), FM::noErr);
    EXPECT_TRUE(vol.Folder().Exists("Tree"));
    FM::CatalogEntry entry;
    FM::FSSpec spec;
    ASSERT_EQ(LookUpItem(vol.Ref(), 0, ":Tree", spec, entry), FM::noErr);
    // Entries are indexed from 1, so fnfErr for index 1 means that the folder is empty. Its ID
    // comes from the lookup just before, which also shows that Tree can still be found by path.
    EXPECT_EQ(FM::GetIndexedEntry(vol.Ref(), entry.folderID, 1, entry), FM::fnfErr);
    // A root folder may be emptied.
    EXPECT_EQ(DeleteFolderContents(vol.Ref(), FM::kRootFolderID, ""), FM::noErr);
    EXPECT_FALSE(vol.Folder().Exists("keep.bin"));
    EXPECT_TRUE(vol.Folder().Exists(""));
}

TEST_F(FolderDeletionTest, ALinkIsDeletedNotFollowed) {
    TempFolder outside;
    outside.WriteFile("precious/only.copy", "data");
    vol.Folder().MakeFolder("Tree");
    ASSERT_EQ(symlink(outside.HostPath("precious").c_str(), vol.Folder().HostPath("Tree/out").c_str()), 0);
    // The second link points to Tree's own parent, the folder that holds keep.bin. A walk that
    // followed links would climb out through it and delete keep.bin, or empty the outside folder
    // through the first link.
    ASSERT_EQ(symlink("..", vol.Folder().HostPath("Tree/up").c_str()), 0);
    vol.Folder().WriteFile("keep.bin", "keep");
    EXPECT_EQ(DeleteFolderTree(vol.Ref(), 0, ":Tree"), FM::noErr);
    EXPECT_FALSE(vol.Folder().Exists("Tree"));
    EXPECT_EQ(outside.ReadFile("precious/only.copy"), QVTest::ToBytes("data"));
    EXPECT_TRUE(vol.Folder().Exists("keep.bin"));
}

// An entry that cannot be deleted ends the walk with its error instead of
// being taken again and again.
TEST_F(FolderDeletionTest, AnEntryThatWillNotGoEndsTheWalk) {
    MakeTree();
    // The tree is not rebuilt between rounds. Round n lets n - 1 delete calls through before the
    // failure, so the rounds remove at most 0 + 1 + 2 = 3 of the tree's 8 items, and Tree is still
    // there for the checks that follow.
    for (uint64_t n : {1, 2, 3}) {
        SCOPED_TRACE("delete call " + std::to_string(n));
        FM::ResetTestSeams();
        FM::FailNthCall(FM::Op::Delete, n, FM::fBsyErr);
        EXPECT_EQ(DeleteFolderTree(vol.Ref(), 0, ":Tree"), FM::fBsyErr);
        EXPECT_TRUE(vol.Folder().Exists("Tree"));
        // The failing call is number n, so a higher count would mean that the walk went on
        // deleting after the error.
        EXPECT_LE(FM::Counters()[FM::Op::Delete], n);
    }
    // A lock that cannot be lifted ends it too.
    FM::ResetTestSeams();
    // Unlocking an item goes through SetInfo, so its error must come back unchanged rather than be
    // hidden by a later delete error.
    FM::FailNthCall(FM::Op::SetInfo, 1, FM::permErr);
    EXPECT_EQ(DeleteFolderContents(vol.Ref(), 0, ":Tree"), FM::permErr);
    FM::ResetTestSeams();
    // After the failed attempts the same tree can still be deleted in full: an aborted walk leaves
    // nothing behind that blocks a second try.
    EXPECT_EQ(DeleteFolderTree(vol.Ref(), 0, ":Tree"), FM::noErr);
    EXPECT_FALSE(vol.Folder().Exists("Tree"));
}

TEST_F(FolderDeletionTest, DeleteFolderLevelReportsInItsState) {
    vol.Folder().WriteFile("Level/x", "x");
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    ASSERT_EQ(LookUpItem(vol.Ref(), 0, ":Level", spec, entry), FM::noErr);
    // The state starts with ioErr on purpose. The function returns nothing, so finding noErr
    // afterwards proves that a successful run sets the field itself instead of leaving the
    // caller's value in place.
    DeleteFolderState state{vol.Ref(), entry.hostDevice, FM::ioErr};
    DeleteFolderLevel(entry.folderID, state);
    EXPECT_EQ(state.error, FM::noErr);
    EXPECT_FALSE(vol.Folder().Exists("Level/x"));
    // The state is used again for a folder ID that does not exist, and the earlier noErr has to
    // give way to dirNFErr.
    DeleteFolderLevel(9999, state);
    EXPECT_EQ(state.error, FM::dirNFErr);
}

TEST_F(FolderDeletionTest, DeleteFolderByPathDeletesThreeFilesAndTheFolder) {
    for (const char* name : {"one", "two", "three"}) vol.Folder().WriteFile(std::string("Songs/") + name, name);
    vol.Folder().SetMode("Songs/two", 0444);
    EXPECT_TRUE(QVLib::DeleteFolder(vol.Ref(), ":Songs"));
    EXPECT_FALSE(vol.Folder().Exists("Songs"));
}

// Unlike DeleteFolderTree, this call does not empty subfolders. Entries go in name order: a is
// deleted, Full still holds inner and stops the run, and z is not reached. What was deleted before
// the stop is not restored.
TEST_F(FolderDeletionTest, DeleteFolderByPathStopsAtAFolderThatHoldsItems) {
    vol.Folder().WriteFile("Songs/a", "a");
    vol.Folder().WriteFile("Songs/Full/inner", "i");
    vol.Folder().WriteFile("Songs/z", "z");
    EXPECT_FALSE(QVLib::DeleteFolder(vol.Ref(), ":Songs"));
    EXPECT_FALSE(vol.Folder().Exists("Songs/a"));
    EXPECT_TRUE(vol.Folder().Exists("Songs/Full/inner"));
    EXPECT_TRUE(vol.Folder().Exists("Songs/z"));
}

TEST_F(FolderDeletionTest, DeleteFolderByPathNeverDeletesOutsideTheFolder) {
    // A path ending in ':' names the same folder, and its entries stay inside it.
    vol.Folder().WriteFile("Songs/same", "inner");
    // The same name inside and outside the folder shows up a wrongly joined path: if the entry
    // were looked up beside Songs instead of in it, the outer file would be lost.
    vol.Folder().WriteFile("same", "outer");
    EXPECT_TRUE(QVLib::DeleteFolder(vol.Ref(), ":Songs:"));
    EXPECT_FALSE(vol.Folder().Exists("Songs"));
    EXPECT_EQ(vol.Folder().ReadFile("same"), QVTest::ToBytes("outer"));
    // A file, a root folder or a missing folder: nothing is deleted.
    EXPECT_FALSE(QVLib::DeleteFolder(vol.Ref(), ":same"));
    EXPECT_TRUE(vol.Folder().Exists("same"));
    // The volume name followed by ':' is a full path to the root folder, which is refused.
    EXPECT_FALSE(QVLib::DeleteFolder(vol.Ref(), vol.Name() + ":"));
    EXPECT_TRUE(vol.Folder().Exists("same"));
    EXPECT_FALSE(QVLib::DeleteFolder(vol.Ref(), ":Missing"));
}

}  // namespace
