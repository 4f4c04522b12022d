#pragma once

// Deleting folders with everything in them. A deletion always ends: an
// entry that cannot be deleted, even after it was unlocked once, ends it
// with that entry's error, and what was deleted before stays deleted. A
// symbolic link is deleted as a link, never followed, and a folder on which
// another filesystem is mounted is not entered (fBsyErr). A volume's root
// folder itself is never deleted.

#include <cstdint>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// What one folder deletion shares between its levels.
struct DeleteFolderState {
    FM::VolumeRef volume = 0;
    uint64_t hostDevice = 0;  // the filesystem the deletion stays on
    FM::OSErr error = FM::noErr;
};

// Deletes every entry of the folder with that ID, a folder's contents before
// the folder; the error, or noErr once the folder is empty, goes into the
// state.
void DeleteFolderLevel(FM::FolderID folder, DeleteFolderState& state);

// Deletes the folder named by (volume, folder ID, name) with its contents;
// dirNFErr for a file (nothing is deleted), paramErr for a root folder.
FM::OSErr DeleteFolderTree(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);

// Deletes the folder's contents, keeping the folder; dirNFErr for a file.
FM::OSErr DeleteFolderContents(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);

}  // namespace QVLib::FileMgr

namespace QVLib {

// Deletes the files (and empty folders) of the folder at a colon path taken
// from the volume's root folder, then the folder itself; true when the
// folder is gone. A folder inside that still holds items is not deleted,
// and the walk ends there with false. A path that names a file or a root
// folder deletes nothing and gives false.
bool DeleteFolder(FM::VolumeRef volume, std::string_view path);

}  // namespace QVLib
