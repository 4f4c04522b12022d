#include "fileaccess/FolderDeletion.h"

#include <string>

#include "fileaccess/FolderIterator.h"
#include "fileaccess/ItemNaming.h"
#include "fileaccess/PathUtils.h"

namespace QVLib::FileMgr {

namespace {

// Deletes an item, unlocking it once when it is locked.
FM::OSErr DeleteUnlocking(const FM::FSSpec& spec) {
    const FM::OSErr err = FM::DeleteItem(spec);
    if (err != FM::fLckdErr) return err;
    if (FM::OSErr unlocked = FM::SetLocked(spec, false); unlocked != FM::noErr) return unlocked;
    return FM::DeleteItem(spec);
}

// The folder named so, with its state for a deletion.
FM::OSErr FindFolder(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FSSpec& spec,
                     FM::CatalogEntry& entry, DeleteFolderState& state) {
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, entry); err != FM::noErr) return err;
    if (!entry.isFolder) return FM::dirNFErr;
    state = DeleteFolderState{spec.vRefNum, entry.hostDevice, FM::noErr};
    return FM::noErr;
}

}  // namespace

void DeleteFolderLevel(FM::FolderID folder, DeleteFolderState& state) {
    // Deleting the first entry moves the others up: take the first until
    // there is none.
    for (;;) {
        FM::CatalogEntry entry;
        const FM::OSErr listed = FM::GetIndexedEntry(state.volume, folder, 1, entry);
        if (listed != FM::noErr) {
            state.error = listed == FM::fnfErr ? FM::noErr : listed;
            return;
        }
        const FM::FSSpec spec{state.volume, folder, entry.name};
        if (entry.isFolder) {
            if (entry.hostDevice != state.hostDevice) {
                state.error = FM::fBsyErr;
                return;
            }
            // A locked folder is opened up once so that its entries can go.
            if (entry.locked) {
                if (FM::OSErr err = FM::SetLocked(spec, false); err != FM::noErr) {
                    state.error = err;
                    return;
                }
            }
            DeleteFolderLevel(entry.folderID, state);
            if (state.error != FM::noErr) return;
        }
        if (FM::OSErr err = DeleteUnlocking(spec); err != FM::noErr) {
            state.error = err;
            return;
        }
    }
}

FM::OSErr DeleteFolderTree(FM::VolumeRef volume, FM::FolderID folder, std::string_view name) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    DeleteFolderState state;
    if (FM::OSErr err = FindFolder(volume, folder, name, spec, entry, state); err != FM::noErr) return err;
    if (spec.parID == FM::kRootParentID) return FM::paramErr;
    if (entry.locked) {
        if (FM::OSErr err = FM::SetLocked(spec, false); err != FM::noErr) return err;
    }
    DeleteFolderLevel(entry.folderID, state);
    if (state.error != FM::noErr) return state.error;
    return DeleteUnlocking(spec);
}

FM::OSErr DeleteFolderContents(FM::VolumeRef volume, FM::FolderID folder, std::string_view name) {
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    DeleteFolderState state;
    if (FM::OSErr err = FindFolder(volume, folder, name, spec, entry, state); err != FM::noErr) return err;
    DeleteFolderLevel(entry.folderID, state);
    return state.error;
}

}  // namespace QVLib::FileMgr

namespace QVLib {

bool DeleteFolder(FM::VolumeRef volume, std::string_view path) {
    FM::FSSpec folder;
    if (MakeFSSpecFromPath(volume, path, folder) != FM::noErr) return false;
    FM::CatalogEntry entry;
    if (FM::GetEntryInfo(folder, entry) != FM::noErr || !entry.isFolder || folder.parID == FM::kRootParentID)
        return false;
    // The iterator matches every entry with an empty prefix after the folder's ':'.
    const std::string entries = std::string(path) + (path.ends_with(':') ? "" : ":");
    // Each entry is deleted by the FSSpec the iterator found, then
    // the walk starts again from the first entry.
    for (;;) {
        CFolderIterator it;
        if (!it.Open(volume, entries, true, false)) break;
        if (it.currentName.empty()) return false;
        if (FileMgr::DeleteUnlocking(it.current) != FM::noErr) return false;
    }
    return FileMgr::DeleteUnlocking(folder) == FM::noErr;
}

}  // namespace QVLib
