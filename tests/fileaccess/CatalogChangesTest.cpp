// Changes of catalog information through the File Manager utility routines:
// Finder flags, type and creator, folder information and dates, and the
// parent folder's date that shows them.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "fileaccess/CatalogChanges.h"
#include "fileaccess/ItemNaming.h"
#include "support/TestVolume.h"

using namespace QVLib::FileMgr;
using QVTest::TestVolume;

namespace {

// Far enough in the past that a folder touched during the test can't be mistaken for one that was
// not.
constexpr int64_t kOldDate = 1000000000;  // September 2001

// Gives each test a new volume with a folder Songs that holds one file and one folder. Tests name
// items by the ID in `songs` and use `songsSpec` to set the date of Songs itself. Entry, Flags and
// SetFlags go through the catalog again on each call, so they see what the routine under test has
// written.
class CatalogChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        vol.Folder().WriteFile("Songs/take.wav", "RIFF");
        vol.Folder().MakeFolder("Songs/Inner");
        FM::FSSpec spec;
        FM::CatalogEntry entry;
        EXPECT_EQ(LookUpItem(vol.Ref(), 0, ":Songs", spec, entry), FM::noErr);
        // For a folder the entry carries the folder's own ID, which serves as the parent ID in the
        // look-ups below.
        songs = entry.folderID;
        songsSpec = spec;
    }
    // An empty name stands for the folder `songs` itself, which is how the parent's date is read.
    FM::CatalogEntry Entry(const std::string& name) {
        FM::FSSpec spec;
        FM::CatalogEntry entry;
        EXPECT_EQ(LookUpItem(vol.Ref(), songs, name, spec, entry), FM::noErr) << name;
        return entry;
    }
    // The flags are bytes 8 and 9 of the Finder information, high byte first, for files and
    // folders alike: 0x4000 is 0x40 in byte 8.
    uint16_t Flags(const std::string& name) {
        const FM::FinderInfo info = Entry(name).finderInfo;
        return uint16_t((info[8] << 8) | info[9]);
    }
    void SetFlags(const std::string& name, uint16_t flags) {
        // The whole record is written back, so it is read first to keep the bytes other than the
        // flags.
        FM::FinderInfo info = Entry(name).finderInfo;
        info[8] = uint8_t(flags >> 8);
        info[9] = uint8_t(flags);
        ASSERT_EQ(FM::SetFinderInfo(FM::FSSpec{vol.Ref(), songs, name}, info), FM::noErr);
    }
    // The parent folder's date became now.
    void ExpectParentTouched(int64_t before) {
        const int64_t date = Entry("").modDate;
        EXPECT_GE(date, before);
        // The extra second allows for a touch that moves a date one second on from now.
        EXPECT_LE(date, int64_t(std::time(nullptr)) + 1);
    }

    TestVolume vol;
    FM::FolderID songs = 0;
    FM::FSSpec songsSpec;
};

// One flag routine in its two forms, by folder ID and name or by spec. `mask` is the bit it
// changes and `set` tells whether the bit is turned on or off.
struct FlagRoutine {
    const char* name;
    FM::OSErr (*byName)(FM::VolumeRef, FM::FolderID, std::string_view);
    FM::OSErr (*bySpec)(const FM::FSSpec&);
    uint16_t mask;
    bool set;
};

const FlagRoutine kFlagRoutines[] = {
    {"ClearInitedFlag", ClearInitedFlag, ClearInitedFlagSpec, 256, false},
    {"ClearCustomIconFlag", ClearCustomIconFlag, ClearCustomIconFlagSpec, 1024, false},
    {"SetCustomIconFlag", SetCustomIconFlag, SetCustomIconFlagSpec, 1024, true},
    {"ClearStationeryFlag", ClearStationeryFlag, ClearStationeryFlagSpec, 2048, false},
    {"SetStationeryFlag", SetStationeryFlag, SetStationeryFlagSpec, 2048, true},
    {"ClearNameLockedFlag", ClearNameLockedFlag, ClearNameLockedFlagSpec, 4096, false},
    {"SetNameLockedFlag", SetNameLockedFlag, SetNameLockedFlagSpec, 4096, true},
    {"ClearInvisibleFlag", ClearInvisibleFlag, ClearInvisibleFlagSpec, 16384, false},
    {"SetInvisibleFlag", SetInvisibleFlag, SetInvisibleFlagSpec, 16384, true},
};

TEST_F(CatalogChangesTest, EachFlagRoutineChangesItsBitAndTouchesTheParent) {
    for (const FlagRoutine& r : kFlagRoutines) {
        for (const char* item : {"take.wav", "Inner"}) {
            for (bool spec : {false, true}) {
                SCOPED_TRACE(std::string(r.name) + (spec ? "Spec" : "") + " on " + item);
                // Every other bit stays as it was.
                const uint16_t start = r.set ? uint16_t(0x0081) : uint16_t(0xFFFF);
                // Clearing starts from all ones and setting from two unrelated bits, so a change
                // to another bit shows: clearing 1024 leaves 0xFBFF, and setting 16384 gives
                // 0x4081.
                SetFlags(item, start);
                // Must follow SetFlags, so that only the routine under test can account for a new
                // date on the parent.
                ASSERT_EQ(FM::SetModDate(songsSpec, kOldDate), FM::noErr);
                // Taken before the call, so the lower bound holds even when the clock ticks during
                // it.
                const int64_t before = int64_t(std::time(nullptr));
                const FM::OSErr err =
                    spec ? r.bySpec(FM::FSSpec{vol.Ref(), songs, item}) : r.byName(vol.Ref(), songs, item);
                ASSERT_EQ(err, FM::noErr);
                EXPECT_EQ(Flags(item), r.set ? uint16_t(start | r.mask) : uint16_t(start & ~r.mask));
                ExpectParentTouched(before);
            }
        }
    }
}

TEST_F(CatalogChangesTest, FlagsOfAMissingItemOrOnAWriteProtectedCard) {
    EXPECT_EQ(SetInvisibleFlag(vol.Ref(), songs, "missing"), FM::fnfErr);
    TestVolume locked({.name = "", .readOnly = true, .capacity = {}});
    // The file is put there through the folder beneath the volume, which the write protection does
    // not stop. The item therefore exists, and the error must be wPrErr rather than fnfErr.
    locked.Folder().WriteFile("a", "x");
    EXPECT_EQ(SetInvisibleFlag(locked.Ref(), 0, "a"), FM::wPrErr);
    EXPECT_EQ(ChangeCreatorType(locked.Ref(), 0, "a", FM::FourCharCode("QVWC"), 0), FM::wPrErr);
}

TEST_F(CatalogChangesTest, ChangeFinderFlagsWithAnyMaskAndTheRootsParentIsLeftAlone) {
    SetFlags("take.wav", 0);
    // A mask may hold several bits: 0x0006 sets two at once, and clearing 0x0002 afterwards leaves
    // 0x0004.
    ASSERT_EQ(ChangeFinderFlags(vol.Ref(), songs, "take.wav", true, 0x0006), FM::noErr);
    EXPECT_EQ(Flags("take.wav"), 0x0006);
    ASSERT_EQ(SpecChangeFinderFlags(FM::FSSpec{vol.Ref(), songs, "take.wav"}, false, 0x0002), FM::noErr);
    EXPECT_EQ(Flags("take.wav"), 0x0004);

    // A root folder's flags change; it has no parent folder to touch.
    ASSERT_EQ(SetInvisibleFlag(vol.Ref(), FM::kRootFolderID, ""), FM::noErr);
    FM::FSSpec root;
    FM::CatalogEntry entry;
    ASSERT_EQ(LookUpItem(vol.Ref(), FM::kRootFolderID, "", root, entry), FM::noErr);
    // The invisible bit 16384 is 0x4000, so it appears as 0x40 in the high byte.
    EXPECT_EQ(entry.finderInfo[8], 0x40);
}

TEST_F(CatalogChangesTest, ChangeCreatorTypeKeepsWhatIsZero) {
    // The creator comes before the type in this call, while GetFileTypeCreator below gives the
    // type first.
    ASSERT_EQ(ChangeCreatorType(vol.Ref(), songs, "take.wav", FM::FourCharCode("QVWC"), FM::FourCharCode("WAVE")),
              FM::noErr);
    FM::FourCC type = 0, creator = 0;
    ASSERT_EQ(FM::GetFileTypeCreator(FM::FSSpec{vol.Ref(), songs, "take.wav"}, type, creator), FM::noErr);
    EXPECT_EQ(type, FM::FourCharCode("WAVE"));
    EXPECT_EQ(creator, FM::FourCharCode("QVWC"));

    ASSERT_EQ(FM::SetModDate(songsSpec, kOldDate), FM::noErr);
    const int64_t before = int64_t(std::time(nullptr));
    // A creator of zero means no change: the type becomes AIFF and the creator stays QVWC from the
    // call above.
    ASSERT_EQ(SpecChangeCreatorType(FM::FSSpec{vol.Ref(), songs, "take.wav"}, 0, FM::FourCharCode("AIFF")), FM::noErr);
    ASSERT_EQ(FM::GetFileTypeCreator(FM::FSSpec{vol.Ref(), songs, "take.wav"}, type, creator), FM::noErr);
    EXPECT_EQ(type, FM::FourCharCode("AIFF"));
    EXPECT_EQ(creator, FM::FourCharCode("QVWC"));
    ExpectParentTouched(before);

    // A folder has no type or creator, so the call is refused although the item exists.
    EXPECT_EQ(ChangeCreatorType(vol.Ref(), songs, "Inner", FM::FourCharCode("QVWC"), 0), FM::notAFileErr);
}

TEST_F(CatalogChangesTest, FolderInformationIsWrittenForFoldersOnly) {
    FM::FinderInfo info{};
    // Each byte gets its own value, from 0xA0 up, so a byte that is lost or moved shows in the
    // comparison.
    for (size_t i = 0; i < info.size(); ++i) info[i] = uint8_t(0xA0 + i);
    ASSERT_EQ(SetFolderInfo(vol.Ref(), songs, "Inner", info), FM::noErr);
    EXPECT_EQ(Entry("Inner").finderInfo, info);
    // Changed before the second write, so that the check after it can't pass on what the first
    // write left.
    info[0] = 1;
    ASSERT_EQ(SpecSetFolderInfo(FM::FSSpec{vol.Ref(), songs, "Inner"}, info), FM::noErr);
    EXPECT_EQ(Entry("Inner").finderInfo, info);
    // A file is refused as a folder that was not found, and its own Finder information must still
    // be all zero.
    EXPECT_EQ(SetFolderInfo(vol.Ref(), songs, "take.wav", info), FM::dirNFErr);
    EXPECT_EQ(Entry("take.wav").finderInfo, FM::FinderInfo{});
}

TEST_F(CatalogChangesTest, TouchModDateIsNowOrOneSecondOnFromNow) {
    // With an old date the touch has to give the present time itself, hence an upper bound without
    // the extra second.
    ASSERT_EQ(FM::SetModDate(FM::FSSpec{vol.Ref(), songs, "take.wav"}, kOldDate), FM::noErr);
    const int64_t before = int64_t(std::time(nullptr));
    ASSERT_EQ(TouchModDate(vol.Ref(), songs, "take.wav"), FM::noErr);
    const int64_t touched = Entry("take.wav").modDate;
    EXPECT_GE(touched, before);
    EXPECT_LE(touched, int64_t(std::time(nullptr)));

    // A date that is now moves one second on, whether the clock ticks meanwhile or not.
    const int64_t now = int64_t(std::time(nullptr));
    ASSERT_EQ(FM::SetModDate(FM::FSSpec{vol.Ref(), songs, "take.wav"}, now), FM::noErr);
    ASSERT_EQ(SpecTouchModDate(FM::FSSpec{vol.Ref(), songs, "take.wav"}), FM::noErr);
    // If the clock still reads `now`, the date equals it and is moved on by one; if it has ticked
    // once, the new time is already now + 1.
    EXPECT_EQ(Entry("take.wav").modDate, now + 1);
    EXPECT_EQ(TouchModDate(vol.Ref(), songs, "missing"), FM::fnfErr);
}

}  // namespace
