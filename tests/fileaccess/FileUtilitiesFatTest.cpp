// The utility routines that change a card, on a real FAT file system
// mounted with fusefat: no extended attributes, no permission bits of its
// own, names that ignore case.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fileaccess/CatalogChanges.h"
#include "fileaccess/CatalogInfo.h"
#include "fileaccess/CatalogSearch.h"
#include "fileaccess/FileCopy.h"
#include "fileaccess/FolderDeletion.h"
#include "fileaccess/PathOperations.h"
#include "support/FatMount.h"
#include "support/TestVolume.h"

using namespace QVLib::FileMgr;
using QVTest::TestVolume;

namespace {

class FileUtilitiesOnFat : public ::testing::Test {
protected:
    void SetUp() override {
        FM::ResetTestSeams();
        TestVolume::Options onFat;
        onFat.fat = true;
        card = std::make_unique<TestVolume>(onFat);
        QV_REQUIRE_FAT(card->FatProblem());
        card->Folder().WriteFile("MESVAL/QV0/SONG0001.QV0/TAKE_DAT.QV0", QVTest::PatternBytes(40000));
        card->Folder().WriteFile("MESVAL/QV0/SONG0001.QV0/TAKE_EVT.QV0", "events");
    }
    void TearDown() override { EXPECT_EQ(FM::OpenForkCount(), 0); }

    std::unique_ptr<TestVolume> card;
};

TEST_F(FileUtilitiesOnFat, CopyRenameAndDelete) {
    const FM::VolumeRef v = card->Ref();
    ASSERT_TRUE(QVLib::CopyFile(v, ":MESVAL:COPY.BIN", v, ":mesval:qv0:song0001.qv0:take_dat.qv0"));
    EXPECT_EQ(card->Folder().ReadFile("MESVAL/COPY.BIN"), QVTest::PatternBytes(40000));
    // Never onto itself, under any case of its name and its folders' names:
    // the driver shows each spelling with an inode number of its own.
    for (const char* path : {":MESVAL:QV0:SONG0001.QV0:take_dat.qv0", ":mesval:Qv0:song0001.QV0:Take_Dat.qv0"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(QVLib::CopyFile(v, path, v, ":MESVAL:QV0:SONG0001.QV0:TAKE_DAT.QV0"));
        EXPECT_EQ(card->Folder().ReadFile("MESVAL/QV0/SONG0001.QV0/TAKE_DAT.QV0"), QVTest::PatternBytes(40000));
    }

    EXPECT_EQ(QVLib::RenameByPath(v, ":MESVAL:COPY.BIN", ":MESVAL:RENAMED.BIN"), FM::noErr);
    EXPECT_EQ(card->Folder().ReadFile("MESVAL/RENAMED.BIN"), QVTest::PatternBytes(40000));
    EXPECT_EQ(QVLib::RenameByPath(v, ":MESVAL:RENAMED.BIN", ":MESVAL:qv0"), FM::dupFNErr);
    // A change of case alone, which the card's file system sees as one name.
    FM::FSSpec spec;
    ASSERT_EQ(FM::MakeFSSpec(v, FM::kRootFolderID, ":MESVAL:RENAMED.BIN", spec), FM::noErr);
    EXPECT_EQ(FM::RenameItem(spec, "Renamed.bin"), FM::noErr);
    FM::CatalogEntry entry;
    ASSERT_EQ(FM::MakeFSSpec(v, FM::kRootFolderID, ":MESVAL:renamed.BIN", spec), FM::noErr);
    ASSERT_EQ(FM::GetEntryInfo(spec, entry), FM::noErr);
    EXPECT_EQ(entry.dataSize, 40000);

    EXPECT_EQ(DeleteFolderTree(v, 0, ":MESVAL"), FM::noErr);
    EXPECT_FALSE(card->Folder().Exists("MESVAL"));
}

TEST_F(FileUtilitiesOnFat, FlagsTypeAndCreatorLastForTheRun) {
    const FM::VolumeRef v = card->Ref();
    ASSERT_EQ(SetInvisibleFlag(v, 0, ":MESVAL:QV0:SONG0001.QV0:TAKE_EVT.QV0"), FM::noErr);
    ASSERT_EQ(ChangeCreatorType(v, 0, ":MESVAL:QV0:SONG0001.QV0:TAKE_EVT.QV0", FM::FourCharCode("QVWC"),
                                FM::FourCharCode("BINA")),
              FM::noErr);
    FM::CatalogEntry entry;
    ASSERT_EQ(GetCatalogInfo(v, 0, ":MESVAL:QV0:SONG0001.QV0:TAKE_EVT.QV0", entry), FM::noErr);
    EXPECT_EQ(std::string(entry.finderInfo.begin(), entry.finderInfo.begin() + 8), "BINAQVWC");
    EXPECT_EQ(entry.finderInfo[8], 0x40);

    std::vector<FM::FSSpec> found(4);
    int32_t matches = 0;
    ASSERT_EQ(SearchByCreatorType({}, v, FM::FourCharCode("QVWC"), FM::FourCharCode("BINA"), found, matches, true),
              FM::eofErr);
    ASSERT_EQ(matches, 1);
    EXPECT_EQ(found[0].name, "TAKE_EVT.QV0");
    EXPECT_EQ(CheckLock(v, 0, ":MESVAL:QV0:SONG0001.QV0:TAKE_EVT.QV0"), FM::noErr);
}

}  // namespace
