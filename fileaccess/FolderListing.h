#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// From the item index (from 1) on, one specification per entry of the
// folder named by (volume, folder ID, name) that is of a wanted kind (files,
// folders), in catalog order, until `specs` is full (noErr) or the folder
// ends (fnfErr). `itemIndex` advances over every entry looked at, so the
// next call goes on from there; `actual` counts the specifications given.
// paramErr for an index below 1 or no room, dirNFErr when the item is not a
// folder.
FM::OSErr ListFolderItems(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, bool files, bool folders,
                          std::span<FM::FSSpec> specs, int32_t& actual, int32_t& itemIndex);

}  // namespace QVLib::FileMgr
