/*
 * Changes catalog information by looking an item up first, which yields both its resolved spec and
 * its current entry, and then writing back through that spec. Type, creator and flag changes edit
 * a copy of the entry's Finder information, store it whole, and finish by touching the parent
 * folder. The forms that take a spec pass its three fields to the named forms, and the fixed-flag
 * routines all end in ChangeFinderFlags.
 */
#include "fileaccess/CatalogChanges.h"

#include <ctime>

#include "fileaccess/ItemNaming.h"

namespace QVLib::FileMgr {

namespace {

// The new date must differ from the old one, or a watcher comparing dates would miss a second
// change within the same second: old 1000 at time 1000 becomes 1001. An old date later than now is
// set back to now, which also differs.
FM::OSErr Touch(const FM::FSSpec& spec, const FM::CatalogEntry& entry) {
    const int64_t now = int64_t(std::time(nullptr));
    return FM::SetModDate(spec, now == entry.modDate ? entry.modDate + 1 : now);
}

// A change of the item's information shows in its parent folder's date.
FM::OSErr TouchParent(const FM::FSSpec& item) {
    // The root folder has no parent entry to look up, so this counts as success.
    if (item.parID == FM::kRootParentID) return FM::noErr;
    FM::FSSpec parent;
    FM::CatalogEntry entry;
    // The empty name makes the folder ID itself the item, here the parent folder.
    if (FM::OSErr err = LookUpItem(item.vRefNum, item.parID, "", parent, entry); err != FM::noErr) return err;
    return Touch(parent, entry);
}

}  // namespace

FM::OSErr SetFolderInfo(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, const FM::FinderInfo& info) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    // Checked before the write, so a file's information stays untouched.
    if (!entry.isFolder) return FM::dirNFErr;
    return FM::SetFinderInfo(spec, info);
}

FM::OSErr SpecSetFolderInfo(const FM::FSSpec& spec, const FM::FinderInfo& info) {
    return SetFolderInfo(spec.vRefNum, spec.parID, spec.name, info);
}

FM::OSErr TouchModDate(FM::VolumeRef volume, FM::FolderID folder, std::string_view name) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    return Touch(spec, entry);
}

FM::OSErr SpecTouchModDate(const FM::FSSpec& spec) { return TouchModDate(spec.vRefNum, spec.parID, spec.name); }

FM::OSErr ChangeCreatorType(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FourCC creator,
                            FM::FourCC fileType) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    if (entry.isFolder) return FM::notAFileErr;
    // Starting from the current information keeps the bytes that are not set below.
    FM::FinderInfo info = entry.finderInfo;
    auto put = [&info](size_t at, FM::FourCC code) {
        if (code == 0) return;
        // The code's most significant byte goes first, whatever the host's order: 0x54455854 is
        // stored as 54 45 58 54.
        for (size_t i = 0; i < 4; ++i) info[at + i] = uint8_t(code >> (24 - 8 * i));
    };
    // The type takes bytes 0-3 and the creator bytes 4-7, the reverse of the parameter order.
    put(0, fileType);
    put(4, creator);
    if (FM::OSErr err = FM::SetFinderInfo(spec, info); err != FM::noErr) return err;
    // An error from here comes after the item itself has already been changed.
    return TouchParent(spec);
}

FM::OSErr SpecChangeCreatorType(const FM::FSSpec& spec, FM::FourCC creator, FM::FourCC fileType) {
    return ChangeCreatorType(spec.vRefNum, spec.parID, spec.name, creator, fileType);
}

FM::OSErr ChangeFinderFlags(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, bool set, uint16_t mask) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    FM::FinderInfo info = entry.finderInfo;
    // The flags are stored high byte first. With bytes 04 00, setting 0x4000 gives 0x4400, stored
    // as 44 00; clearing 0x0400 from that leaves 40 00.
    uint16_t flags = uint16_t((info[8] << 8) | info[9]);
    flags = set ? uint16_t(flags | mask) : uint16_t(flags & ~mask);
    info[8] = uint8_t(flags >> 8);
    info[9] = uint8_t(flags);
    if (FM::OSErr err = FM::SetFinderInfo(spec, info); err != FM::noErr) return err;
    return TouchParent(spec);
}

FM::OSErr SpecChangeFinderFlags(const FM::FSSpec& spec, bool set, uint16_t mask) {
    return ChangeFinderFlags(spec.vRefNum, spec.parID, spec.name, set, mask);
}

// clang-format off
#define QV_FLAG_ROUTINES(Routine, set, mask)                                                                 \
    FM::OSErr Routine(FM::VolumeRef volume, FM::FolderID folder, std::string_view name) {                    \
        return ChangeFinderFlags(volume, folder, name, set, mask);                                           \
    }                                                                                                        \
    FM::OSErr Routine##Spec(const FM::FSSpec& spec) { return SpecChangeFinderFlags(spec, set, mask); }
// clang-format on

QV_FLAG_ROUTINES(ClearInitedFlag, false, kHasBeenInited)
QV_FLAG_ROUTINES(ClearCustomIconFlag, false, kHasCustomIcon)
QV_FLAG_ROUTINES(SetCustomIconFlag, true, kHasCustomIcon)
QV_FLAG_ROUTINES(ClearStationeryFlag, false, kIsStationery)
QV_FLAG_ROUTINES(SetStationeryFlag, true, kIsStationery)
QV_FLAG_ROUTINES(ClearNameLockedFlag, false, kNameLocked)
QV_FLAG_ROUTINES(SetNameLockedFlag, true, kNameLocked)
QV_FLAG_ROUTINES(ClearInvisibleFlag, false, kIsInvisible)
QV_FLAG_ROUTINES(SetInvisibleFlag, true, kIsInvisible)

#undef QV_FLAG_ROUTINES

}  // namespace QVLib::FileMgr
