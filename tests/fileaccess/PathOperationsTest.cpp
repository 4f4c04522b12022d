// Full paths, catalog information, renaming and creating folders by path.
#include <gtest/gtest.h>

#include <string>

#include "fileaccess/ItemNaming.h"
#include "fileaccess/PathOperations.h"
#include "support/TestVolume.h"

using QVTest::TestVolume;

namespace {

class PathOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        vol.Folder().WriteFile("Mesval/Qv0/SONG0001.QV0/TAKE_EVT.QV0", "events");
        vol.Folder().WriteFile("top.txt", "top");
    }
    // Expects an item that exists, since anything but noErr fails the test; a missing item needs
    // its own MakeFSSpec call. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    FM::FSSpec Spec(const std::string& path) {
        FM::FSSpec spec;
        EXPECT_EQ(FM::MakeFSSpec(vol.Ref(), FM::kRootFolderID, path, spec), FM::noErr) << path;
        return spec;
    }
    // The buffer is filled with 'Z', so the terminator must come from FullPathFromSpec, and the
    // returned length must agree with where it stands. The 256 bytes hold a path of at most 255
    // and its zero byte.
    std::string FullPath(const FM::FSSpec& spec, uint32_t* length = nullptr) {
        char out[256];
        std::fill(out, out + sizeof out, 'Z');
        const uint32_t n = QVLib::FullPathFromSpec(spec, out);
        if (length) *length = n;
        EXPECT_EQ(std::string(out).size(), n);
        return out;
    }

    // The length sums below rely on this name: "QVCARD" and its colon take 7 bytes.
    TestVolume vol{{.name = "QVCARD", .readOnly = false, .capacity = {}}};
};

TEST_F(PathOperationsTest, FullPathsFromTheVolumesName) {
    EXPECT_EQ(FullPath(Spec(":top.txt")), "QVCARD:top.txt");
    // The path was asked for in lower case, but the answer has the name as it is stored on the
    // volume.
    EXPECT_EQ(FullPath(Spec(":Mesval:Qv0:SONG0001.QV0:take_evt.qv0")), "QVCARD:Mesval:Qv0:SONG0001.QV0:TAKE_EVT.QV0");
    EXPECT_EQ(FullPath(Spec(":Mesval:Qv0")), "QVCARD:Mesval:Qv0");
    EXPECT_EQ(FullPath(Spec("")), "QVCARD:");  // the root folder names the volume
    // A missing item's path is built all the same; it names where it would be.
    FM::FSSpec missing;
    ASSERT_EQ(FM::MakeFSSpec(vol.Ref(), FM::kRootFolderID, ":Mesval:new.wav", missing), FM::fnfErr);
    EXPECT_EQ(FullPath(missing), "QVCARD:Mesval:new.wav");
    // The full path leads back to the item.
    FM::FSSpec back;
    // Volume 0 gives no hint here, so the volume is found from the name at the start of the path.
    ASSERT_EQ(FM::MakeFSSpec(0, FM::kRootFolderID, FullPath(Spec(":Mesval:Qv0")), back), FM::noErr);
    EXPECT_EQ(back, Spec(":Mesval:Qv0"));
}

TEST_F(PathOperationsTest, FolderNamesShowControlCharactersAsBlanks) {
    vol.Folder().WriteFile("Tab\tFolder/Bell\a.txt", "x");
    // The tab in the folder's name becomes a blank, while the bell character in the last name
    // stays as it is.
    EXPECT_EQ(FullPath(Spec(":Tab\tFolder:Bell\a.txt")), "QVCARD:Tab Folder:Bell\a.txt");
}

TEST_F(PathOperationsTest, AFullPathLongerThan255BytesIsNotCut) {
    // Two folders of 120 bytes: the path is 7 + 121 * 2 bytes and the file's name.
    const std::string a(120, 'a'), b(120, 'b');
    vol.Folder().WriteFile(a + "/" + b + "/sixsix", "x");
    vol.Folder().WriteFile(a + "/" + b + "/" + std::string(20, 'c'), "x");
    FM::FSSpec folder = Spec(":" + a + ":" + b);
    FM::CatalogEntry entry;
    // The folder's own ID is needed as the parent of the specs below; the spec in hand only holds
    // the ID of the folder above it.
    ASSERT_EQ(FM::GetEntryInfo(folder, entry), FM::noErr);
    uint32_t length = 99;
    // 7 + 242 + 6 = 255 bytes, the longest path that still fits with its terminator.
    const std::string fits = FullPath(FM::FSSpec{vol.Ref(), entry.folderID, "sixsix"}, &length);
    EXPECT_EQ(length, 255u);
    EXPECT_EQ(fits, "QVCARD:" + a + ":" + b + ":sixsix");
    // 7 + 242 + 20 = 269 bytes do not fit, so the result is an empty text and length 0, not the
    // first 255 bytes.
    EXPECT_EQ(FullPath(FM::FSSpec{vol.Ref(), entry.folderID, std::string(20, 'c')}, &length), "");
    EXPECT_EQ(length, 0u);
    // A parent folder that does not exist gives the same empty result, so a caller cannot tell it
    // from a path that is too long.
    EXPECT_EQ(FullPath(FM::FSSpec{vol.Ref(), 9999, "x"}, &length), "");
    EXPECT_EQ(length, 0u);
}

TEST_F(PathOperationsTest, CatalogInformationByPath) {
    EXPECT_EQ(QVLib::GetCatInfoByPath(vol.Ref(), ":Mesval:Qv0"), FM::noErr);
    EXPECT_EQ(QVLib::GetCatInfoByPath(vol.Ref(), "top.txt"), FM::noErr);
    // A missing last name gives fnfErr, a missing folder before it dirNFErr.
    EXPECT_EQ(QVLib::GetCatInfoByPath(vol.Ref(), ":missing"), FM::fnfErr);
    EXPECT_EQ(QVLib::GetCatInfoByPath(vol.Ref(), ":Nowhere:missing"), FM::dirNFErr);
    // An empty path is refused here, although MakeFSSpec takes it as the root folder.
    EXPECT_EQ(QVLib::GetCatInfoByPath(vol.Ref(), ""), FM::bdNamErr);
    EXPECT_EQ(QVLib::GetCatInfoByPath(vol.Ref(), ":" + std::string(255, 'a')), FM::bdNamErr);
    // The ".." is refused before any folder is looked up: there is no folder "a", yet the answer
    // is not dirNFErr.
    EXPECT_EQ(QVLib::GetCatInfoByPath(vol.Ref(), ":a:..:top.txt"), FM::bdNamErr);
}

TEST_F(PathOperationsTest, RenameOnlyToAFreeNameInTheSameFolder) {
    vol.Folder().WriteFile("Mesval/other.bin", "other");
    vol.Folder().WriteFile("Mesval/take.bin", "take");
    EXPECT_EQ(QVLib::RenameByPath(vol.Ref(), ":Mesval:take.bin", ":Mesval:OTHER.BIN"), FM::dupFNErr);
    // Changing only the case of a name also counts as a duplicate, because the item itself already
    // answers to the new name.
    EXPECT_EQ(QVLib::RenameByPath(vol.Ref(), ":Mesval:take.bin", ":Mesval:Take.bin"), FM::dupFNErr);
    EXPECT_EQ(QVLib::RenameByPath(vol.Ref(), ":Mesval:take.bin", ":Mesval:Qv0:take.bin"), FM::bdNamErr);
    EXPECT_EQ(QVLib::RenameByPath(vol.Ref(), ":Mesval:take.bin", ":moved.bin"), FM::bdNamErr);
    EXPECT_EQ(QVLib::RenameByPath(vol.Ref(), ":Mesval:missing", ":Mesval:new"), FM::fnfErr);
    // The target's folder is looked up before it is compared with the source's folder, so a
    // missing one gives dirNFErr and not bdNamErr.
    EXPECT_EQ(QVLib::RenameByPath(vol.Ref(), ":Mesval:take.bin", ":Nowhere:new"), FM::dirNFErr);
    EXPECT_EQ(vol.Folder().ReadFile("Mesval/take.bin"), QVTest::ToBytes("take"));
    EXPECT_EQ(vol.Folder().ReadFile("Mesval/other.bin"), QVTest::ToBytes("other"));

    ASSERT_EQ(QVLib::RenameByPath(vol.Ref(), ":Mesval:take.bin", ":Mesval:renamed.bin"), FM::noErr);
    EXPECT_EQ(vol.Folder().ReadFile("Mesval/renamed.bin"), QVTest::ToBytes("take"));
    EXPECT_FALSE(vol.Folder().Exists("Mesval/take.bin"));
    // A folder is renamed the same way; RenameFile takes the target first.
    EXPECT_TRUE(QVLib::RenameFile(vol.Ref(), ":Mesval:QvX", ":Mesval:Qv0"));
    EXPECT_TRUE(vol.Folder().Exists("Mesval/QvX/SONG0001.QV0/TAKE_EVT.QV0"));
    // The target is the folder renamed just above, so the name is taken. RenameFile returns only a
    // bool, so the reason is lost to the caller.
    EXPECT_FALSE(QVLib::RenameFile(vol.Ref(), ":Mesval:QvX", ":Mesval:renamed.bin"));
}

TEST_F(PathOperationsTest, CreateFolderByPath) {
    EXPECT_EQ(QVLib::CreateFolderByPath(vol.Ref(), ":Mesval:Export"), FM::noErr);
    EXPECT_TRUE(vol.Folder().Exists("Mesval/Export"));
    EXPECT_EQ(QVLib::CreateFolderByPath(vol.Ref(), ":Mesval:export"), FM::dupFNErr);
    // A file blocks the name just as a folder does.
    EXPECT_EQ(QVLib::CreateFolderByPath(vol.Ref(), ":top.txt"), FM::dupFNErr);
    EXPECT_EQ(QVLib::CreateFolderByPath(vol.Ref(), ":Nowhere:Export"), FM::dirNFErr);
    EXPECT_EQ(QVLib::CreateFolderByPath(vol.Ref(), ":" + std::string(256, 'e')), FM::bdNamErr);
    // The failed call above must not have made the missing parent on the way.
    EXPECT_FALSE(vol.Folder().Exists("Nowhere"));
    TestVolume locked({.name = "", .readOnly = true, .capacity = {}});
    EXPECT_EQ(QVLib::CreateFolderByPath(locked.Ref(), ":Export"), FM::wPrErr);
}

}  // namespace
