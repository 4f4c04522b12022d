#pragma once

// Catalog information of files and folders for the File Manager utility
// routines: an item is named by (volume, folder ID, name or colon path),
// an empty name meaning the folder itself (see ItemNaming.h), or by a file
// specification in the Spec forms.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// The item's catalog information.
FM::OSErr GetCatalogInfo(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::CatalogEntry& info);

// The name of the folder with that ID (a root folder's is its volume's);
// paramErr without a name.
FM::OSErr GetFolderName(FM::VolumeRef volume, FM::FolderID folder, std::string* name);

// The lengths of a file's data and resource forks; notAFileErr for a folder.
// Linux files have no resource fork: its length is 0.
FM::OSErr GetForkSizes(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, int64_t& dataLength,
                       int64_t& resourceLength);
FM::OSErr SpecGetForkSizes(const FM::FSSpec& spec, int64_t& dataLength, int64_t& resourceLength);

// A folder's own ID, or a file's parent folder ID, and which of the two.
FM::OSErr GetFolderID(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FolderID& folderID,
                      bool& isFolder);
FM::OSErr SpecGetFolderID(const FM::FSSpec& spec, FM::FolderID& folderID, bool& isFolder);

// The item's parent folder ID (1 for a root folder).
FM::OSErr GetParentFolderID(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FolderID& parentID);

// Where the item of a path lies: its real volume, parent folder ID and name
// (a folder's from the catalog, a file's the path's last element). For a
// missing item whose folder exists: fnfErr with that folder's ID and the
// last element. When the last element is empty (a path ending in ':'), it
// names no file: notAFileErr for a file found, dirNFErr for a missing item.
FM::OSErr LocateObject(FM::VolumeRef volume, FM::FolderID folder, std::string_view path, FM::VolumeRef& realVolume,
                       FM::FolderID& parentID, std::string& name, bool& isFolder);

// A folder's Finder information; dirNFErr for a file.
FM::OSErr GetFolderInfo(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FinderInfo& info);
FM::OSErr SpecGetFolderInfo(const FM::FSSpec& spec, FM::FinderInfo& info);

// The running user's access rights to a folder (FM::kNoSeeFolders and the
// other bits, from its permission bits); dirNFErr for a file.
FM::OSErr GetAccessRights(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, uint8_t& rights);
FM::OSErr SpecGetAccessRights(const FM::FSSpec& spec, uint8_t& rights);

// fLckdErr for a locked item (no write permission bit), wPrErr for an item
// on a read-only volume, else noErr.
FM::OSErr CheckLock(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr SpecCheckLock(const FM::FSSpec& spec);

}  // namespace QVLib::FileMgr
