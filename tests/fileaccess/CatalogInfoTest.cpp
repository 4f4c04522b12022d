// Catalog information of files and folders, and folder listing, through
// the File Manager utility routines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fileaccess/CatalogInfo.h"
#include "fileaccess/FolderListing.h"
#include "fileaccess/ItemNaming.h"
#include "support/TestVolume.h"

using namespace QVLib::FileMgr;
using QVTest::TestVolume;

namespace {

// Exercises catalog lookups, item location, lock checks and folder listing on a volume whose
// contents are written through its host folder. SetUp runs before each test on a new fixture, so a
// test may add files or change modes without disturbing the others. It also resolves the IDs of
// Mesval and Qv0, which the tests pass as starting folders. The tests name items by folder ID and
// name, by a partial path or by an FSSpec, and check that these forms agree, as well as the error
// each kind of bad name, folder or argument gives.
class CatalogInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        vol.Folder().WriteFile("Mesval/Qv0/SONG0001.QV0/TAKE_DAT.QV0", std::string(5000, 'x'));
        // Eight characters, the data size that two of the tests expect for this file.
        vol.Folder().WriteFile("Mesval/Qv0/DISKINF2.QV0", "GLYM QV0");
        vol.Folder().MakeFolder("Mesval/Qv0/SONG0002.QV0");
        vol.Folder().WriteFile("top.txt", "top");
        FM::FSSpec spec;
        FM::CatalogEntry entry;
        // The IDs are read back from the catalog instead of being written as constants. With
        // folder 0 the partial path starts at the root, where Mesval was written.
        EXPECT_EQ(LookUpItem(vol.Ref(), 0, ":Mesval:Qv0", spec, entry), FM::noErr);
        qv0 = entry.folderID;
        EXPECT_EQ(LookUpItem(vol.Ref(), 0, ":Mesval", spec, entry), FM::noErr);
        mesval = entry.folderID;
    }

    TestVolume vol;
    FM::FolderID qv0 = 0;
    FM::FolderID mesval = 0;
};

TEST_F(CatalogInfoTest, CatalogInformationOfAnItemOrOfTheFolderItself) {
    FM::CatalogEntry info;
    // The lookup ignores case, but the entry carries the catalog's own spelling: a name asked for
    // in small letters comes back in capitals.
    ASSERT_EQ(GetCatalogInfo(vol.Ref(), qv0, "diskinf2.qv0", info), FM::noErr);
    EXPECT_EQ(info.name, "DISKINF2.QV0");
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.parentID, qv0);
    EXPECT_EQ(info.dataSize, 8);
    // An empty name is the folder itself, reached through its parent.
    ASSERT_EQ(GetCatalogInfo(vol.Ref(), qv0, "", info), FM::noErr);
    EXPECT_EQ(info.name, "Qv0");
    EXPECT_EQ(info.folderID, qv0);
    EXPECT_EQ(info.parentID, mesval);
    EXPECT_EQ(GetCatalogInfo(vol.Ref(), qv0, "MISSING", info), FM::fnfErr);
    // A name of 256 characters and the name ".." are refused as bad names, which callers can tell
    // from a well-formed name that is absent (fnfErr above).
    EXPECT_EQ(GetCatalogInfo(vol.Ref(), qv0, std::string(256, 'a'), info), FM::bdNamErr);
    EXPECT_EQ(GetCatalogInfo(vol.Ref(), qv0, "..", info), FM::bdNamErr);

    std::string name;
    ASSERT_EQ(GetFolderName(vol.Ref(), qv0, &name), FM::noErr);
    EXPECT_EQ(name, "Qv0");
    EXPECT_EQ(GetFolderName(vol.Ref(), qv0, nullptr), FM::paramErr);
    // An ID that belongs to no folder gives the missing-folder error, not fnfErr.
    EXPECT_EQ(GetFolderName(vol.Ref(), 9999, &name), FM::dirNFErr);
}

TEST_F(CatalogInfoTest, ForkSizesFolderIDsAndParents) {
    // Starting at -1 proves that the resource size of 0 below was really written by the call.
    int64_t data = -1, resource = -1;
    ASSERT_EQ(GetForkSizes(vol.Ref(), 0, ":Mesval:Qv0:SONG0001.QV0:TAKE_DAT.QV0", data, resource), FM::noErr);
    EXPECT_EQ(data, 5000);
    EXPECT_EQ(resource, 0);
    EXPECT_EQ(GetForkSizes(vol.Ref(), qv0, "SONG0001.QV0", data, resource), FM::notAFileErr);
    data = -1;
    ASSERT_EQ(SpecGetForkSizes(FM::FSSpec{vol.Ref(), qv0, "DISKINF2.QV0"}, data, resource), FM::noErr);
    EXPECT_EQ(data, 8);

    FM::FolderID id = 0;
    bool isFolder = false;
    ASSERT_EQ(GetFolderID(vol.Ref(), mesval, "Qv0", id, isFolder), FM::noErr);
    EXPECT_EQ(id, qv0);
    EXPECT_TRUE(isFolder);
    // The ID alone does not say what was found: the folder Qv0 and a file inside it both give qv0.
    // A caller has to read isFolder along with it.
    ASSERT_EQ(SpecGetFolderID(FM::FSSpec{vol.Ref(), qv0, "DISKINF2.QV0"}, id, isFolder), FM::noErr);
    EXPECT_EQ(id, qv0);  // a file's parent
    EXPECT_FALSE(isFolder);

    FM::FolderID parent = 0;
    ASSERT_EQ(GetParentFolderID(vol.Ref(), qv0, "DISKINF2.QV0", parent), FM::noErr);
    EXPECT_EQ(parent, qv0);
    // A path that goes up names the folder above, Mesval, whose parent is the root.
    ASSERT_EQ(GetParentFolderID(vol.Ref(), qv0, "::", parent), FM::noErr);
    EXPECT_EQ(parent, FM::kRootFolderID);
    // From Qv0 the two colons lead up to Mesval, so SONG is looked for there and not among the
    // songs. Mesval holds just Qv0, hence fnfErr.
    ASSERT_EQ(GetParentFolderID(vol.Ref(), qv0, "::SONG", parent), FM::fnfErr);
    ASSERT_EQ(GetParentFolderID(vol.Ref(), FM::kRootFolderID, "", parent), FM::noErr);
    EXPECT_EQ(parent, FM::kRootParentID);
}

// One row of the LocateObject table. parentIsQv0 says whether the parent ID handed back has to
// equal qv0; with a null name the call has to fail and leave the name alone.
struct LocateCase {
    const char* path;
    FM::OSErr result;
    const char* name;  // nullptr: the outputs are not checked
    bool parentIsQv0;
    bool isFolder;
};

// Tells two failures apart: when just the last element is missing, the parent and the name still
// come back with fnfErr, so a caller can go on to create the item; when a folder on the way is
// missing, dirNFErr comes without a name.
TEST_F(CatalogInfoTest, LocateObjectTable) {
    const LocateCase cases[] = {
        {":Mesval:Qv0:diskinf2.qv0", FM::noErr, "diskinf2.qv0", true, false},  // a file: the path's own element
        {":Mesval:Qv0:song0001.qv0", FM::noErr, "SONG0001.QV0", true, true},   // a folder: the catalog's name
        {":Mesval:Qv0:SONG0001.QV0:", FM::noErr, "SONG0001.QV0", true, true},
        {":Mesval:Qv0:MISSING", FM::fnfErr, "MISSING", true, false},            // the folder exists
        {":Mesval:Qv0:DISKINF2.QV0:", FM::notAFileErr, nullptr, false, false},  // no name after the ':'
        {":Mesval:Qv0:NEWFOLDER:", FM::dirNFErr, nullptr, false, false},
        {":Mesval:Nowhere:MISSING", FM::dirNFErr, nullptr, false, false},  // the folder is missing too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FM::VolumeRef real = 0;
        FM::FolderID parent = 0;
        std::string name = "unchanged";
        // Starts as the opposite of the expected value, so a call that never sets it fails the
        // check below.
        bool isFolder = !c.isFolder;
        EXPECT_EQ(LocateObject(vol.Ref(), 0, c.path, real, parent, name, isFolder), c.result);
        // Leaving here also keeps the null c.name out of the string comparison below, which needs
        // a real string.
        if (c.name == nullptr) {
            EXPECT_EQ(name, "unchanged");
            continue;
        }
        EXPECT_EQ(real, vol.Ref());
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(parent == qv0, c.parentIsQv0);
        EXPECT_EQ(isFolder, c.isFolder);
    }
    // A full path names its own volume.
    FM::VolumeRef real = 0;
    FM::FolderID parent = 0;
    std::string name;
    bool isFolder = false;
    // 12345 is not this volume's reference, so real can match vol.Ref() only if it was taken from
    // the volume name in the path.
    ASSERT_EQ(LocateObject(12345, 0, vol.Name() + ":top.txt", real, parent, name, isFolder), FM::noErr);
    EXPECT_EQ(real, vol.Ref());
    EXPECT_EQ(parent, FM::kRootFolderID);
}

TEST_F(CatalogInfoTest, FolderInformationAndAccessRightsAreFoldersOnly) {
    FM::FinderInfo info{};
    // One byte that is not zero is enough to tell the stored information from the zeroed buffer it
    // is read into.
    info[8] = 0x40;
    ASSERT_EQ(FM::SetFinderInfo(FM::FSSpec{vol.Ref(), mesval, "Qv0"}, info), FM::noErr);
    FM::FinderInfo read{};
    ASSERT_EQ(GetFolderInfo(vol.Ref(), qv0, "", read), FM::noErr);
    EXPECT_EQ(read, info);
    // Cleared so that the second comparison cannot pass on what the first call left.
    read = {};
    ASSERT_EQ(SpecGetFolderInfo(FM::FSSpec{vol.Ref(), mesval, "Qv0"}, read), FM::noErr);
    EXPECT_EQ(read, info);
    EXPECT_EQ(GetFolderInfo(vol.Ref(), qv0, "DISKINF2.QV0", read), FM::dirNFErr);

    // Preset to 0xFF, so the 0 expected for a folder owned by the current user must come from the
    // call.
    uint8_t rights = 0xFF;
    ASSERT_EQ(GetAccessRights(vol.Ref(), qv0, "", rights), FM::noErr);
    EXPECT_EQ(rights, 0u);
    rights = 0xFF;
    ASSERT_EQ(SpecGetAccessRights(FM::FSSpec{vol.Ref(), mesval, "Qv0"}, rights), FM::noErr);
    EXPECT_EQ(rights, 0u);
    EXPECT_EQ(GetAccessRights(vol.Ref(), qv0, "DISKINF2.QV0", rights), FM::dirNFErr);
    // Giving a folder to another user needs root, so this part is left out for an ordinary user.
    // User 1 then owns Mesval while the test still runs as user 0, and the rights must be exactly
    // kNotOwner.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(vol.Folder().HostPath("Mesval").c_str(), 1, 1), 0);
        ASSERT_EQ(GetAccessRights(vol.Ref(), mesval, "", rights), FM::noErr);
        EXPECT_EQ(rights, FM::kNotOwner);
    }
}

TEST_F(CatalogInfoTest, LockedFileAndWriteProtectedCard) {
    // Mode 0444 takes away the write permission, which is what makes the file count as locked.
    vol.Folder().SetMode("Mesval/Qv0/DISKINF2.QV0", 0444);
    EXPECT_EQ(CheckLock(vol.Ref(), qv0, "DISKINF2.QV0"), FM::fLckdErr);
    EXPECT_EQ(SpecCheckLock(FM::FSSpec{vol.Ref(), qv0, "DISKINF2.QV0"}), FM::fLckdErr);
    EXPECT_EQ(CheckLock(vol.Ref(), 0, "top.txt"), FM::noErr);
    EXPECT_EQ(CheckLock(vol.Ref(), 0, "missing"), FM::fnfErr);

    TestVolume locked({.name = "", .readOnly = true, .capacity = {}});
    // Written through the host folder, so the read-only volume does not stand in the way. The file
    // itself has no lock: the error has to come from the volume.
    locked.Folder().WriteFile("a.bin", "x");
    EXPECT_EQ(CheckLock(locked.Ref(), 0, "a.bin"), FM::wPrErr);
    EXPECT_EQ(SpecCheckLock(FM::FSSpec{locked.Ref(), FM::kRootFolderID, "a.bin"}), FM::wPrErr);
}

// Takes the names of the first count entries. The array keeps its size from call to call, so
// entries past count may be left over from an earlier listing; count must not exceed the array's
// size.
std::vector<std::string> Names(const std::vector<FM::FSSpec>& specs, int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(specs[size_t(i)].name);
    return names;
}

TEST_F(CatalogInfoTest, ListFolderItemsGoesOnFromTheIndex) {
    vol.Folder().WriteFile("Mesval/Qv0/A.BIN", "a");
    // Room for two of the four items makes the listing need two calls.
    std::vector<FM::FSSpec> specs(2);
    int32_t actual = 0;
    int32_t index = 1;
    // Catalog order: A.BIN, DISKINF2.QV0, SONG0001.QV0/, SONG0002.QV0/.
    ASSERT_EQ(ListFolderItems(vol.Ref(), qv0, "", true, true, specs, actual, index), FM::noErr);
    EXPECT_EQ(Names(specs, actual), (std::vector<std::string>{"A.BIN", "DISKINF2.QV0"}));
    // The index counts from 1 and names the next item to look at: after items 1 and 2 it is 3.
    // Passing it back unchanged continues the listing.
    EXPECT_EQ(index, 3);
    ASSERT_EQ(ListFolderItems(vol.Ref(), qv0, "", true, true, specs, actual, index), FM::noErr);
    EXPECT_EQ(Names(specs, actual), (std::vector<std::string>{"SONG0001.QV0", "SONG0002.QV0"}));
    EXPECT_EQ(specs[0], (FM::FSSpec{vol.Ref(), qv0, "SONG0001.QV0"}));
    // The index now stands at 5, past the four items. fnfErr with a count of 0 is the ordinary end
    // of a listing.
    EXPECT_EQ(ListFolderItems(vol.Ref(), qv0, "", true, true, specs, actual, index), FM::fnfErr);
    EXPECT_EQ(actual, 0);

    // Only the wanted kind is handed out; the index passes over the rest.
    index = 1;
    EXPECT_EQ(ListFolderItems(vol.Ref(), mesval, "Qv0", false, true, specs, actual, index), FM::noErr);
    EXPECT_EQ(Names(specs, actual), (std::vector<std::string>{"SONG0001.QV0", "SONG0002.QV0"}));
    // Folders alone were wanted: the files at 1 and 2 were passed over, the folders at 3 and 4
    // handed out, and so the index ends at 5.
    EXPECT_EQ(index, 5);
    index = 1;
    std::vector<FM::FSSpec> many(10);
    // The items ran out before the ten places were filled, so fnfErr comes together with two valid
    // entries. A caller must use the count before giving up on the error.
    EXPECT_EQ(ListFolderItems(vol.Ref(), qv0, "", true, false, many, actual, index), FM::fnfErr);
    EXPECT_EQ(Names(many, actual), (std::vector<std::string>{"A.BIN", "DISKINF2.QV0"}));

    index = 0;
    // Indexes below 1 name no item, and an array without room, as in the next check, could never
    // move a listing forward.
    EXPECT_EQ(ListFolderItems(vol.Ref(), qv0, "", true, true, specs, actual, index), FM::paramErr);
    index = 1;
    EXPECT_EQ(ListFolderItems(vol.Ref(), qv0, "", true, true, {}, actual, index), FM::paramErr);
    EXPECT_EQ(ListFolderItems(vol.Ref(), qv0, "A.BIN", true, true, specs, actual, index), FM::dirNFErr);
}

}  // namespace
