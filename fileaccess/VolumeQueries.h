#pragma once

// Volume information, listing, locks and unmounting for the File Manager
// utility routines. A volume is chosen by a name when one is given, else by
// its reference (0: the default volume, see ItemNaming.h).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// Attribute bits of a volume.
constexpr uint16_t kVolumeHardwareLock = 1u << 7;   // a read-only mount or a volume declared read-only
constexpr uint16_t kVolumeSoftwareLock = 1u << 15;  // never set: Linux has no lock beside the read-only mount

struct VolumeInfoBlock {
    FM::VolumeRef volume = 0;
    std::string name;
    uint16_t attributes = 0;
    uint16_t fileSystemID = 0;  // the host filesystem's magic number, cut to 16 bits
    uint32_t blockSize = 0;     // the host's fundamental block size
    uint32_t totalBlocks = 0;   // in blocks of blockSize, at most UINT32_MAX
    uint32_t freeBlocks = 0;
};

struct ExtendedVolumeInfoBlock : VolumeInfoBlock {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

// The volume's information; paramErr without a block.
FM::OSErr GetVolumeInfo(std::string_view name, FM::VolumeRef volume, VolumeInfoBlock* block);

// The same with the exact 64-bit byte counts.
FM::OSErr GetVolumeInfoExtended(std::string_view name, FM::VolumeRef volume, ExtendedVolumeInfoBlock* block);

// From the volume index (from 1) on, one specification per mounted volume
// (its reference, parent ID 1 and its name) until `specs` is full (noErr) or
// no further volume answers (its error, nsvErr). `volumeIndex` and `actual`
// advance per volume. paramErr for an index below 1 or no room.
FM::OSErr ListVolumes(std::span<FM::FSSpec> specs, int32_t& actual, int32_t& volumeIndex);

// wPrErr for a read-only volume, else noErr.
FM::OSErr CheckVolumeLock(std::string_view name, FM::VolumeRef volume);

FM::OSErr GetFileSystemID(std::string_view name, FM::VolumeRef volume, uint16_t& fileSystemID);

// Unmounts the volume (a declared folder is dropped); fBsyErr while a file
// on it is open or when the system refuses.
FM::OSErr UnmountVolume(std::string_view name, FM::VolumeRef volume);

// What searches a volume offers.
struct VolumeParms {
    int16_t version = 1;
    uint32_t attributes = 0;
};
constexpr uint32_t kParmsCatalogSearch = 1u << 0;  // the File Manager searches the catalog itself: never on Linux
constexpr uint32_t kParmsWalkSearch = 1u << 1;     // the library searches by walking the folders: always

// Copies the volume's VolumeParms into `buffer`, at most `size` bytes;
// `size` becomes the count delivered. paramErr without a buffer or for a
// negative size.
FM::OSErr GetVolumeParms(std::string_view name, FM::VolumeRef volume, void* buffer, int32_t& size);

}  // namespace QVLib::FileMgr
