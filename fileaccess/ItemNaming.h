#pragma once

// How the File Manager utility routines name volumes and items: the
// library's default volume and folder, the real reference of a volume named
// by name or reference, and the FSSpec of an item named by
// (volume, folder ID, name).
//
// Volume 0 means the default volume, and with it folder ID 0 the default
// folder; on a given volume folder ID 0 means its root folder. There is no
// default until one is set, and volume 0 then names no volume (nsvErr). The
// default is the library's own state: the process's working folder is never
// changed. Working folder references do not exist on Linux.

#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// Hands back the default volume and folder (0 and 0 when none is set), then
// makes the given ones the default; volume 0 keeps the default volume, folder
// ID 0 means its root folder. nsvErr for an unknown volume, dirNFErr for a
// folder that is not there: nothing is handed back or changed then.
FM::OSErr SetDefaultVolume(FM::VolumeRef volume, FM::FolderID folder, FM::VolumeRef& savedVolume,
                           FM::FolderID& savedFolder);

// Makes a saved default volume and folder the default again; (0, 0), as
// saved while none was set, leaves none.
FM::OSErr RestoreDefaultVolume(FM::VolumeRef volume, FM::FolderID folder);

// The reference of the mounted volume that a name (when not empty, exact
// then ignoring ASCII case) or else a volume reference names.
FM::OSErr RealVolumeRef(std::string_view name, FM::VolumeRef volume, FM::VolumeRef& realVolume);

// The specification of the item that a name or colon path names from
// (volume, folder ID), as FM::MakeFSSpec with the defaults above: an empty
// name names the folder itself, and on folder ID 1 the volume's own name
// names its root folder.
FM::OSErr MakeItemSpec(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FSSpec& out);

// The specification and the catalog information of an existing item named so.
FM::OSErr LookUpItem(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FSSpec& spec,
                     FM::CatalogEntry& entry);

}  // namespace QVLib::FileMgr
