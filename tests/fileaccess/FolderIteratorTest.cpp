/*
 * Checks which entries a walk through one folder yields, and in which order, when the last part of
 * a path serves as the pattern. Open finds the folder and stands on the first match, Next moves to
 * the following one, and both return false when there is none. Two flags set the rule: prefix or
 * whole name, and whether a digit must come right after the prefix. The tests share a Data folder
 * whose names pass one rule and fail another, and compare ordered lists, so the sorting is tested
 * along with the matching.
 */
#include "fileaccess/FolderIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestVolume.h"

namespace {

using QVLib::CFolderIterator;

// Every name the iterator yields for one Open, with a trailing '/' on folders.
std::vector<std::string> Walk(FM::VolumeRef volume, const std::string& path, bool prefixMode, bool needDigit) {
    std::vector<std::string> names;
    CFolderIterator it;
    // Open already delivers an entry, so the body runs before the first Next. A failed Open gives
    // an empty list, the same as a folder without matches.
    for (bool ok = it.Open(volume, path, prefixMode, needDigit); ok; ok = it.Next())
        names.push_back(it.currentName + (it.isFolder ? "/" : ""));
    return names;
}

class FolderIteratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each name covers one case for the prefix SONG: a digit next in either case of letters, a
        // letter next (SONGS, SONGX001), nothing next (SONG). DISKINF2.QV0 has its digit further
        // in, and 7UP starts with one.
        vol.Folder().MakeFolder("Data/SONG0001.QV0");
        vol.Folder().WriteFile("Data/song0012.qv0", "x");
        vol.Folder().WriteFile("Data/SONGS", "x");
        vol.Folder().WriteFile("Data/SONG", "x");
        vol.Folder().MakeFolder("Data/SONGX001");
        vol.Folder().WriteFile("Data/DISKINF2.QV0", "x");
        vol.Folder().WriteFile("Data/7UP", "x");
    }
    QVTest::TestVolume vol;
};

TEST_F(FolderIteratorTest, PrefixWithDigit) {
    EXPECT_EQ(Walk(vol.Ref(), ":Data:SONG", true, true), (std::vector<std::string>{"SONG0001.QV0/", "song0012.qv0"}));
    // The prefix itself is matched ignoring case.
    EXPECT_EQ(Walk(vol.Ref(), ":Data:song", true, true), (std::vector<std::string>{"SONG0001.QV0/", "song0012.qv0"}));
}

TEST_F(FolderIteratorTest, PrefixWithoutDigit) {
    // The order ignores case: song0012.qv0 comes before SONGS because '0' sorts before 'S'. Plain
    // byte order would put the lower-case name last.
    EXPECT_EQ(Walk(vol.Ref(), ":Data:SONG", true, false),
              (std::vector<std::string>{"SONG", "SONG0001.QV0/", "song0012.qv0", "SONGS", "SONGX001/"}));
}

TEST_F(FolderIteratorTest, EmptyPatternMatchesEverythingOrEveryDigitName) {
    EXPECT_EQ(Walk(vol.Ref(), ":Data:", true, false),
              (std::vector<std::string>{"7UP", "DISKINF2.QV0", "SONG", "SONG0001.QV0/", "song0012.qv0", "SONGS",
                                        "SONGX001/"}));
    // With an empty pattern the digit rule falls on the first character, so 7UP passes, while the
    // later digit in DISKINF2.QV0 does not count.
    EXPECT_EQ(Walk(vol.Ref(), ":Data:", true, true), (std::vector<std::string>{"7UP"}));
}

TEST_F(FolderIteratorTest, WholeNameIgnoresCaseButNotLength) {
    EXPECT_EQ(Walk(vol.Ref(), ":Data:Song0012.QV0", false, false), (std::vector<std::string>{"song0012.qv0"}));
    // One character short and one too many: without prefix mode neither finds song0012.qv0.
    EXPECT_TRUE(Walk(vol.Ref(), ":Data:SONG0012.QV", false, false).empty());
    EXPECT_TRUE(Walk(vol.Ref(), ":Data:SONG0012.QV00", false, false).empty());
}

TEST_F(FolderIteratorTest, CurrentNamesTheEntryInTheWalkedFolder) {
    CFolderIterator it;
    ASSERT_TRUE(it.Open(vol.Ref(), ":Data:SONG0012.QV0", false, false));
    EXPECT_EQ(it.current.vRefNum, vol.Ref());
    // The spec holds the walked folder's ID and the name as stored, not as typed in the path, so
    // it can go straight to catalog calls such as GetEntryInfo.
    EXPECT_EQ(it.current.parID, it.folderID);
    EXPECT_EQ(it.current.name, "song0012.qv0");
    FM::CatalogEntry entry;
    ASSERT_EQ(FM::GetEntryInfo(it.current, entry), FM::noErr);
    EXPECT_FALSE(entry.isFolder);
}

TEST_F(FolderIteratorTest, NestedAndRootFolders) {
    vol.Folder().WriteFile("A/B/SONG0003.QV0", "x");
    vol.Folder().WriteFile("SONG0009.QV0", "x");
    EXPECT_EQ(Walk(vol.Ref(), ":A:B:SONG", true, true), (std::vector<std::string>{"SONG0003.QV0"}));
    EXPECT_EQ(Walk(vol.Ref(), ":SONG", true, true), (std::vector<std::string>{"SONG0009.QV0"}));
    // A bare name without the leading ':' is looked up in the root folder too. The songs in Data
    // do not appear, so the walk stays on one level.
    EXPECT_EQ(Walk(vol.Ref(), "SONG", true, true), (std::vector<std::string>{"SONG0009.QV0"}));
}

TEST_F(FolderIteratorTest, NothingIsWalkedWithoutTheFolder) {
    // A missing folder, a file standing where the folder should be and an unknown volume walk nothing.
    EXPECT_TRUE(Walk(vol.Ref(), ":Missing:SONG", true, false).empty());
    EXPECT_TRUE(Walk(vol.Ref(), ":Data:Missing:SONG", true, false).empty());
    // The final ':' turns SONGS, a file, into the folder to walk.
    EXPECT_TRUE(Walk(vol.Ref(), ":Data:SONGS:", true, false).empty());
    EXPECT_TRUE(Walk(int16_t(12345), ":Data:SONG", true, false).empty());
}

TEST_F(FolderIteratorTest, NoMatchAndEndOfWalkStayFalse) {
    CFolderIterator none;
    EXPECT_FALSE(none.Open(vol.Ref(), ":Data:TAKE", true, false));
    EXPECT_TRUE(none.currentName.empty());

    CFolderIterator it;
    ASSERT_TRUE(it.Open(vol.Ref(), ":Data:SONG", true, true));
    // Two entries match: Open stood on SONG0001.QV0, this call reaches song0012.qv0, and the next
    // one ends the walk. SONG9999.QV0 would sort right after them, so an iterator that looked
    // again would find it.
    ASSERT_TRUE(it.Next());
    EXPECT_FALSE(it.Next());
    // An entry that appears after the walk ended is not picked up.
    vol.Folder().WriteFile("Data/SONG9999.QV0", "x");
    EXPECT_FALSE(it.Next());
    EXPECT_TRUE(it.currentName.empty());
}

}  // namespace
