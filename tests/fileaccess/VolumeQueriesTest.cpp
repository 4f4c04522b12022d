// Volume space, information, listing, locks, unmounting and the default
// volume of the File Manager utility routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileaccess/ItemNaming.h"
#include "fileaccess/PathUtils.h"
#include "fileaccess/VolumeQueries.h"
#include "fileaccess/VolumeSpace.h"
#include "support/TestVolume.h"

using namespace QVLib::FileMgr;
using QVTest::TestVolume;

namespace {

// The first byte is the length and the characters follow it, so no terminator is needed.
std::string Text(const FM::Str255 p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

TEST(VolumeSpace, FiveGiBFreeExactlyAndCutFor32Bits) {
    const uint64_t fiveGiB = 5ull << 30;
    TestVolume card({.name = "BIGCARD", .readOnly = false, .capacity = fiveGiB});
    FM::Str255 name = {0};
    int16_t real = 0;
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_EQ(GetVolumeSpace(card.Ref(), name, real, freeBytes, totalBytes), FM::noErr);
    EXPECT_EQ(freeBytes, fiveGiB);
    EXPECT_EQ(totalBytes, fiveGiB);

    uint32_t free32 = 0, total32 = 0;
    // The first call filled in the name, and a filled name would select the volume. Clearing it
    // makes the reference do the selecting again.
    real = 0;
    name[0] = 0;
    ASSERT_EQ(GetVolumeSpace32(card.Ref(), name, real, free32, total32), FM::noErr);
    // The cut is at 2^32 - 512 = 4294966784. Merely dropping the upper bits of 5 GiB would have
    // reported 1 GiB.
    EXPECT_EQ(free32, 4294966784u);
    EXPECT_EQ(total32, 4294966784u);
    EXPECT_EQ(real, card.Ref());
    EXPECT_EQ(Text(name), "BIGCARD");

    // Below the cut both give the same.
    TestVolume small({.name = "", .readOnly = false, .capacity = 4294966783u});
    // The name may be null when the caller does not want it; the reference then selects the
    // volume.
    ASSERT_EQ(GetVolumeSpace32(small.Ref(), nullptr, real, free32, total32), FM::noErr);
    EXPECT_EQ(free32, 4294966783u);
    // A gone volume writes nothing.
    free32 = 7;
    EXPECT_EQ(GetVolumeSpace32(int16_t(12345), nullptr, real, free32, total32), FM::nsvErr);
    EXPECT_EQ(free32, 7u);
}

TEST(VolumeInfo, ByReferenceOrNameWithAttributesAndBlocks) {
    TestVolume card({.name = "QVCARD16", .readOnly = false, .capacity = 1ull << 40});
    ExtendedVolumeInfoBlock block;
    // An empty name leaves the choice to the reference.
    ASSERT_EQ(GetVolumeInfoExtended({}, card.Ref(), &block), FM::noErr);
    EXPECT_EQ(block.volume, card.Ref());
    EXPECT_EQ(block.name, "QVCARD16");
    EXPECT_EQ(block.attributes, 0u);
    EXPECT_EQ(block.totalBytes, 1ull << 40);
    // Checked first and with ASSERT, because the next line divides by it.
    ASSERT_GT(block.blockSize, 0u);
    EXPECT_EQ(block.totalBlocks, uint32_t((1ull << 40) / block.blockSize));

    // A name selects the volume whatever the reference says, ignoring case.
    VolumeInfoBlock byName;
    ASSERT_EQ(GetVolumeInfo("qvcard16", int16_t(12345), &byName), FM::noErr);
    EXPECT_EQ(byName.volume, card.Ref());
    EXPECT_EQ(byName.totalBlocks, block.totalBlocks);

    // The volume is valid, so the error comes from the null block alone.
    EXPECT_EQ(GetVolumeInfo({}, card.Ref(), nullptr), FM::paramErr);
    EXPECT_EQ(GetVolumeInfoExtended({}, card.Ref(), nullptr), FM::paramErr);
    // A name that matches no volume is an error; the valid reference beside it is not used
    // instead.
    EXPECT_EQ(GetVolumeInfo("NoSuchVolume-qv", card.Ref(), &byName), FM::nsvErr);

    uint16_t id = 0;
    ASSERT_EQ(GetFileSystemID({}, card.Ref(), id), FM::noErr);
    FM::VolumeInfo info;
    ASSERT_EQ(FM::GetVolumeInfo(card.Ref(), info), FM::noErr);
    // The ID is the lower 16 bits of the platform's file system type.
    EXPECT_EQ(id, uint16_t(info.fileSystemType));
    EXPECT_EQ(byName.fileSystemID, id);
}

TEST(VolumeInfo, AWriteProtectedCardIsLockedByHardware) {
    TestVolume locked({.name = "", .readOnly = true, .capacity = {}});
    TestVolume open;
    EXPECT_EQ(CheckVolumeLock({}, locked.Ref()), FM::wPrErr);
    // The name points to the locked volume and the reference to the open one, and the name
    // decides.
    EXPECT_EQ(CheckVolumeLock(locked.Name(), open.Ref()), FM::wPrErr);
    EXPECT_EQ(CheckVolumeLock({}, open.Ref()), FM::noErr);
    VolumeInfoBlock block;
    ASSERT_EQ(GetVolumeInfo({}, locked.Ref(), &block), FM::noErr);
    EXPECT_EQ(block.attributes, kVolumeHardwareLock);
}

TEST(VolumeList, ContinuesFromTheIndexWithASmallArray) {
    TestVolume a, b;
    std::vector<FM::FSSpec> all;
    // Two places for at least two volumes, so listing takes more than one call. The index counts
    // from 1 and is moved on by ListVolumes, which lets the next call continue where the last one
    // stopped.
    std::vector<FM::FSSpec> specs(2);
    int32_t index = 1;
    int32_t actual = 0;
    FM::OSErr err = FM::noErr;
    int calls = 0;
    do {
        err = ListVolumes(specs, actual, index);
        // Taken over before the error is looked at, because the call that ends the list with
        // nsvErr may still have filled some places. Only the first actual entries belong to this
        // call.
        all.insert(all.end(), specs.begin(), specs.begin() + actual);
        ++calls;
    } while (err == FM::noErr);
    EXPECT_EQ(err, FM::nsvErr);
    EXPECT_GE(calls, 2);
    // The index ends one past the last volume: with two volumes it is 3.
    EXPECT_EQ(index, int32_t(all.size()) + 1);
    // Each volume once, as the File Manager lists it: its reference, parent ID 1, its name.
    for (size_t i = 0; i < all.size(); ++i) {
        FM::VolumeInfo info;
        ASSERT_EQ(FM::GetIndexedVolume(int(i + 1), info), FM::noErr);
        EXPECT_EQ(all[i], (FM::FSSpec{info.vRefNum, FM::kRootParentID, info.name}));
    }
    // The list may also hold volumes that this test did not make, so it looks for its own two and
    // does not expect a fixed number.
    bool sawA = false, sawB = false;
    for (const auto& s : all) {
        sawA = sawA || s.vRefNum == a.Ref();
        sawB = sawB || s.vRefNum == b.Ref();
    }
    EXPECT_TRUE(sawA && sawB);

    // Index 0 lies before the first volume and is refused, as is an array without places.
    index = 0;
    EXPECT_EQ(ListVolumes(specs, actual, index), FM::paramErr);
    index = 1;
    EXPECT_EQ(ListVolumes({}, actual, index), FM::paramErr);
}

TEST(VolumeUnmount, DropsADeclaredVolumeUnlessAFileIsOpen) {
    TestVolume card;
    card.Folder().WriteFile("f", "x");
    FM::FSSpec spec;
    ASSERT_EQ(FM::MakeFSSpec(card.Ref(), FM::kRootFolderID, ":f", spec), FM::noErr);
    FM::ForkRef fork = 0;
    ASSERT_EQ(FM::OpenFork(spec, FM::kReadPermission, fork), FM::noErr);
    // The open fork keeps the volume in use; the same volume can be dropped once the fork is
    // closed.
    EXPECT_EQ(UnmountVolume(card.Name(), 0), FM::fBsyErr);
    ASSERT_EQ(FM::CloseFork(fork), FM::noErr);
    // Kept so that the reference can be tried again after the volume is gone.
    const FM::VolumeRef ref = card.Ref();
    EXPECT_EQ(UnmountVolume({}, ref), FM::noErr);
    FM::VolumeRef real = 0;
    EXPECT_EQ(RealVolumeRef({}, ref, real), FM::nsvErr);
    // Unmounting takes the volume out of the list but leaves its files in the folder behind it.
    EXPECT_TRUE(card.Folder().Exists("f"));
}

TEST(VolumeParmsRecord, OffersTheWalkAndCutsToTheBuffer) {
    TestVolume card;
    VolumeParms parms;
    // The size goes both ways: the room in the buffer on entry, the bytes written on return.
    int32_t size = int32_t(sizeof parms);
    ASSERT_EQ(GetVolumeParms({}, card.Ref(), &parms, size), FM::noErr);
    EXPECT_EQ(size, int32_t(sizeof parms));
    EXPECT_EQ(parms.version, 1);
    EXPECT_EQ(parms.attributes, kParmsWalkSearch);

    unsigned char small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // Only two of the four bytes are offered, so the third must keep its 0xAA.
    size = 2;
    ASSERT_EQ(GetVolumeParms({}, card.Ref(), small, size), FM::noErr);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(small[2], 0xAA);
    // A negative size and a null buffer are both refused with paramErr, while an unknown volume
    // gives nsvErr.
    size = -1;
    EXPECT_EQ(GetVolumeParms({}, card.Ref(), small, size), FM::paramErr);
    size = 4;
    EXPECT_EQ(GetVolumeParms({}, card.Ref(), nullptr, size), FM::paramErr);
    EXPECT_EQ(GetVolumeParms({}, int16_t(12345), small, size), FM::nsvErr);
}

TEST(DefaultVolume, VolumeZeroNamesTheDefaultUntilItIsRestored) {
    TestVolume card;
    card.Folder().WriteFile("Songs/take.bin", "abc");
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    // None at first.
    EXPECT_EQ(LookUpItem(0, 0, "take.bin", spec, entry), FM::nsvErr);

    // Looked up for its folder ID, which becomes the default folder below.
    ASSERT_EQ(LookUpItem(card.Ref(), 0, ":Songs", spec, entry), FM::noErr);
    // Preset to 77 so that the zeros expected below must come from the call. They stand for having
    // had no default before.
    FM::VolumeRef savedVolume = 77;
    FM::FolderID savedFolder = 77;
    ASSERT_EQ(SetDefaultVolume(card.Ref(), entry.folderID, savedVolume, savedFolder), FM::noErr);
    EXPECT_EQ(savedVolume, 0);
    EXPECT_EQ(savedFolder, 0);
    // Volume 0 with folder 0 is the default folder; a given volume's folder 0 its root.
    ASSERT_EQ(LookUpItem(0, 0, "take.bin", spec, entry), FM::noErr);
    EXPECT_EQ(entry.dataSize, 3);
    // With the volume given, folder 0 means its root, and take.bin lies one level down in Songs.
    EXPECT_EQ(LookUpItem(card.Ref(), 0, "take.bin", spec, entry), FM::fnfErr);
    // Volume 0 with the root's ID starts at the root of the default volume and not in the default
    // folder.
    ASSERT_EQ(LookUpItem(0, FM::kRootFolderID, ":Songs:take.bin", spec, entry), FM::noErr);
    FM::VolumeRef real = 0;
    ASSERT_EQ(RealVolumeRef({}, 0, real), FM::noErr);
    EXPECT_EQ(real, card.Ref());

    // A folder that is not there changes nothing.
    FM::VolumeRef v = 0;
    FM::FolderID f = 0;
    EXPECT_EQ(SetDefaultVolume(card.Ref(), 9999, v, f), FM::dirNFErr);
    EXPECT_EQ(SetDefaultVolume(int16_t(12345), 0, v, f), FM::nsvErr);
    // Still found, so neither failed call replaced or cleared the default.
    ASSERT_EQ(LookUpItem(0, 0, "take.bin", spec, entry), FM::noErr);

    // Putting back the saved zeros clears the default. It is kept outside the test's own objects,
    // so a test that sets it has to restore it, or later lookups with volume 0 would find this
    // one.
    ASSERT_EQ(RestoreDefaultVolume(savedVolume, savedFolder), FM::noErr);
    EXPECT_EQ(LookUpItem(0, 0, "take.bin", spec, entry), FM::nsvErr);
    // A full path needs no default.
    EXPECT_EQ(LookUpItem(0, 0, card.Name() + ":Songs:take.bin", spec, entry), FM::noErr);
}

TEST(DefaultVolume, TheRootFoldersParentHoldsTheRootUnderTheVolumesName) {
    TestVolume card({.name = "RootCard", .readOnly = false, .capacity = {}});
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    ASSERT_EQ(LookUpItem(card.Ref(), FM::kRootParentID, "rootcard", spec, entry), FM::noErr);
    EXPECT_TRUE(entry.isFolder);
    EXPECT_EQ(entry.folderID, FM::kRootFolderID);
    // A name under the root's parent is a volume's name, so a wrong one gives nsvErr and not
    // fnfErr.
    EXPECT_EQ(LookUpItem(card.Ref(), FM::kRootParentID, "Other", spec, entry), FM::nsvErr);
    // An empty name means the folder itself, so the spec of the root comes back with the volume's
    // name and the root's parent.
    ASSERT_EQ(LookUpItem(card.Ref(), FM::kRootFolderID, "", spec, entry), FM::noErr);
    EXPECT_EQ(entry.name, "RootCard");
    EXPECT_EQ(spec.parID, FM::kRootParentID);
}

}  // namespace
