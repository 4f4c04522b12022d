#pragma once

// Changes to the catalog information of files and folders for the File
// Manager utility routines: Finder information, flags, type and creator,
// modification dates. Items are named as in CatalogInfo.h. The routines that
// change a file's type and creator or an item's Finder flags afterwards set
// the modification date of the item's parent folder, so that a program
// watching the folder sees the change (not for a volume's root folder).
// Dates are whole seconds.

#include <cstdint>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// Finder flags (bytes 8-9 of the Finder information).
constexpr uint16_t kHasBeenInited = 0x0100;
constexpr uint16_t kHasCustomIcon = 0x0400;
constexpr uint16_t kIsStationery = 0x0800;
constexpr uint16_t kNameLocked = 0x1000;
constexpr uint16_t kIsInvisible = 0x4000;

// Writes a folder's Finder information; dirNFErr for a file.
FM::OSErr SetFolderInfo(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, const FM::FinderInfo& info);
FM::OSErr SpecSetFolderInfo(const FM::FSSpec& spec, const FM::FinderInfo& info);

// The item's modification date becomes now, or one second after the old
// date when that is now.
FM::OSErr TouchModDate(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr SpecTouchModDate(const FM::FSSpec& spec);

// Sets a file's creator and type (0 keeps the old value); notAFileErr for a
// folder.
FM::OSErr ChangeCreatorType(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FourCC creator,
                            FM::FourCC fileType);
FM::OSErr SpecChangeCreatorType(const FM::FSSpec& spec, FM::FourCC creator, FM::FourCC fileType);

// Sets (set) or clears the bits of `mask` in the item's Finder flags.
FM::OSErr ChangeFinderFlags(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, bool set, uint16_t mask);
FM::OSErr SpecChangeFinderFlags(const FM::FSSpec& spec, bool set, uint16_t mask);

// ChangeFinderFlags with a fixed flag and direction.
FM::OSErr ClearInitedFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr ClearInitedFlagSpec(const FM::FSSpec& spec);
FM::OSErr ClearCustomIconFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr ClearCustomIconFlagSpec(const FM::FSSpec& spec);
FM::OSErr SetCustomIconFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr SetCustomIconFlagSpec(const FM::FSSpec& spec);
FM::OSErr ClearStationeryFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr ClearStationeryFlagSpec(const FM::FSSpec& spec);
FM::OSErr SetStationeryFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr SetStationeryFlagSpec(const FM::FSSpec& spec);
FM::OSErr ClearNameLockedFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr ClearNameLockedFlagSpec(const FM::FSSpec& spec);
FM::OSErr SetNameLockedFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr SetNameLockedFlagSpec(const FM::FSSpec& spec);
FM::OSErr ClearInvisibleFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr ClearInvisibleFlagSpec(const FM::FSSpec& spec);
FM::OSErr SetInvisibleFlag(FM::VolumeRef volume, FM::FolderID folder, std::string_view name);
FM::OSErr SetInvisibleFlagSpec(const FM::FSSpec& spec);

}  // namespace QVLib::FileMgr
