/*
 * Answers questions about files and folders from their catalog entries. Most routines look the
 * item up, check that it is of the right kind, and copy out the fields asked for; results are
 * assigned only after those checks, so a failed lookup leaves the caller's variables as they were.
 * LocateObject differs: it takes a path whose last item may be absent and still reports where that
 * item would be. The forms that take a spec hand its fields to the named forms.
 */
#include "fileaccess/CatalogInfo.h"

#include "fileaccess/ItemNaming.h"
#include "fileaccess/VolumeQueries.h"

namespace QVLib::FileMgr {

namespace {

// The catalog entry of an item that must be a folder.
FM::OSErr LookFolder(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::CatalogEntry& entry) {
    FM::FSSpec spec;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    // The entry is already filled when dirNFErr is returned, so callers must go by the result, not
    // by the entry.
    return entry.isFolder ? FM::noErr : FM::dirNFErr;
}

// The text after the last colon: "Disk:Songs:Take" gives "Take", "Disk:Songs:" gives an empty
// view, and a path without a colon is returned whole. The view points into the path's own
// characters and is valid only as long as they are.
std::string_view LastElement(std::string_view path) {
    const size_t colon = path.rfind(':');
    return colon == std::string_view::npos ? path : path.substr(colon + 1);
}

}  // namespace

FM::OSErr GetCatalogInfo(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::CatalogEntry& info) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    info = entry;
    return FM::noErr;
}

FM::OSErr GetFolderName(FM::VolumeRef volume, FM::FolderID folder, std::string* name) {
    if (name == nullptr) return FM::paramErr;
    FM::CatalogEntry entry;
    // With an empty name, the folder ID alone picks the item.
    if (FM::OSErr err = LookFolder(volume, folder, "", entry); err != FM::noErr) return err;
    *name = entry.name;
    return FM::noErr;
}

FM::OSErr GetForkSizes(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, int64_t& dataLength,
                       int64_t& resourceLength) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    if (entry.isFolder) return FM::notAFileErr;
    dataLength = entry.dataSize;
    // Only the data fork has a size here; the resource fork is always reported as empty.
    resourceLength = 0;
    return FM::noErr;
}

FM::OSErr SpecGetForkSizes(const FM::FSSpec& spec, int64_t& dataLength, int64_t& resourceLength) {
    return GetForkSizes(spec.vRefNum, spec.parID, spec.name, dataLength, resourceLength);
}

FM::OSErr GetFolderID(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FolderID& folderID,
                      bool& isFolder) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    isFolder = entry.isFolder;
    // A file yields the ID of the folder that holds it, so the result is a folder ID either way
    // and isFolder tells which case applied.
    folderID = entry.isFolder ? entry.folderID : entry.parentID;
    return FM::noErr;
}

FM::OSErr SpecGetFolderID(const FM::FSSpec& spec, FM::FolderID& folderID, bool& isFolder) {
    return GetFolderID(spec.vRefNum, spec.parID, spec.name, folderID, isFolder);
}

FM::OSErr GetParentFolderID(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FolderID& parentID) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    // Unlike GetFolderID, this goes one level up for a folder too.
    parentID = entry.parentID;
    return FM::noErr;
}

FM::OSErr LocateObject(FM::VolumeRef volume, FM::FolderID folder, std::string_view path, FM::VolumeRef& realVolume,
                       FM::FolderID& parentID, std::string& name, bool& isFolder) {
    FM::FSSpec spec;
    const FM::OSErr made = MakeItemSpec(volume, folder, path, spec);
    // fnfErr is let through because it still leaves a usable volume and parent in spec; other
    // errors end the search.
    if (made != FM::noErr && made != FM::fnfErr) return made;
    const std::string_view last = LastElement(path);
    if (made == FM::fnfErr) {
        // The folder exists, the item does not.
        if (last.empty()) return FM::dirNFErr;
        // The outputs are filled although fnfErr is returned, so that a caller can go on to create
        // the item there.
        realVolume = spec.vRefNum;
        parentID = spec.parID;
        name = std::string(last);
        isFolder = false;
        return FM::fnfErr;
    }
    FM::CatalogEntry entry;
    if (FM::OSErr err = FM::GetEntryInfo(spec, entry); err != FM::noErr) return err;
    // A path ending in a colon names a folder, so "Disk:Songs:Take:" is refused when Take is a
    // file.
    if (!entry.isFolder && last.empty()) return FM::notAFileErr;
    realVolume = spec.vRefNum;
    parentID = entry.parentID;
    // A folder's name comes from the catalog because the last element is empty for a path such as
    // "Disk:Songs:"; a file keeps the spelling used in the path.
    name = entry.isFolder ? entry.name : std::string(last);
    isFolder = entry.isFolder;
    return FM::noErr;
}

FM::OSErr GetFolderInfo(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FinderInfo& info) {
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookFolder(volume, folder, name, entry); err != FM::noErr) return err;
    info = entry.finderInfo;
    return FM::noErr;
}

FM::OSErr SpecGetFolderInfo(const FM::FSSpec& spec, FM::FinderInfo& info) {
    return GetFolderInfo(spec.vRefNum, spec.parID, spec.name, info);
}

FM::OSErr GetAccessRights(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, uint8_t& rights) {
    FM::CatalogEntry entry;
    // Access rights are read for folders only; a file ends here with dirNFErr.
    if (FM::OSErr err = LookFolder(volume, folder, name, entry); err != FM::noErr) return err;
    rights = entry.userAccess;
    return FM::noErr;
}

FM::OSErr SpecGetAccessRights(const FM::FSSpec& spec, uint8_t& rights) {
    return GetAccessRights(spec.vRefNum, spec.parID, spec.name, rights);
}

FM::OSErr CheckLock(FM::VolumeRef volume, FM::FolderID folder, std::string_view name) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    // The item's own lock is reported first; an unlocked item can still be on a locked volume, so
    // the volume's result decides the rest.
    if (entry.locked) return FM::fLckdErr;
    // Uses the volume found by the lookup, which need not be the one passed in.
    return CheckVolumeLock({}, spec.vRefNum);
}

FM::OSErr SpecCheckLock(const FM::FSSpec& spec) { return CheckLock(spec.vRefNum, spec.parID, spec.name); }

}  // namespace QVLib::FileMgr
