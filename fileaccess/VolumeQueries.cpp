/*
 * Answers queries about a volume chosen by name or reference, and lists and unmounts volumes.
 * Every public call but ListVolumes first has RealVolumeRef settle name and reference into one
 * real reference; ListVolumes walks the File Manager's index instead. Query and Fill serve both
 * information blocks, and the lock and file system checks read the plain block.
 */
#include "fileaccess/VolumeQueries.h"

#include <algorithm>
#include <cstring>

#include "fileaccess/ItemNaming.h"

namespace QVLib::FileMgr {

namespace {

FM::OSErr Query(std::string_view name, FM::VolumeRef volume, FM::VolumeInfo& info) {
    FM::VolumeRef real = 0;
    if (FM::OSErr err = RealVolumeRef(name, volume, real); err != FM::noErr) return err;
    return FM::GetVolumeInfo(real, info);
}

uint32_t Blocks(uint64_t bytes, uint32_t blockSize) {
    // Part of a block is dropped: 10000 bytes in blocks of 4096 are 2. The File Manager leaves the
    // block size 0 when the host gives no figures, and that must not divide.
    return uint32_t(std::min<uint64_t>(blockSize == 0 ? 0 : bytes / blockSize, UINT32_MAX));
}

void Fill(const FM::VolumeInfo& info, VolumeInfoBlock& block) {
    block.volume = info.vRefNum;
    block.name = info.name;
    block.attributes = info.readOnly ? kVolumeHardwareLock : 0;
    block.fileSystemID = uint16_t(info.fileSystemType);
    block.blockSize = info.blockSize;
    block.totalBlocks = Blocks(info.totalBytes, info.blockSize);
    block.freeBlocks = Blocks(info.freeBytes, info.blockSize);
}

}  // namespace

FM::OSErr GetVolumeInfo(std::string_view name, FM::VolumeRef volume, VolumeInfoBlock* block) {
    if (block == nullptr) return FM::paramErr;
    FM::VolumeInfo info;
    if (FM::OSErr err = Query(name, volume, info); err != FM::noErr) return err;
    Fill(info, *block);
    return FM::noErr;
}

FM::OSErr GetVolumeInfoExtended(std::string_view name, FM::VolumeRef volume, ExtendedVolumeInfoBlock* block) {
    if (block == nullptr) return FM::paramErr;
    FM::VolumeInfo info;
    if (FM::OSErr err = Query(name, volume, info); err != FM::noErr) return err;
    Fill(info, *block);
    // The exact counts are copied because the block counts lose the remainder and stop at
    // UINT32_MAX.
    block->totalBytes = info.totalBytes;
    block->freeBytes = info.freeBytes;
    return FM::noErr;
}

FM::OSErr ListVolumes(std::span<FM::FSSpec> specs, int32_t& actual, int32_t& volumeIndex) {
    if (volumeIndex < 1 || specs.empty()) return FM::paramErr;
    actual = 0;
    while (size_t(actual) < specs.size()) {
        FM::VolumeInfo info;
        // Index 1 makes the File Manager scan the mounts again; higher indexes go on in the list
        // as it stands. With three volumes and room for two, the first call from 1 gives noErr and
        // leaves the index at 3. The next delivers one and ends with nsvErr, so entries up to
        // `actual` count even on that error.
        if (FM::OSErr err = FM::GetIndexedVolume(volumeIndex, info); err != FM::noErr) return err;
        specs[size_t(actual)] = FM::FSSpec{info.vRefNum, FM::kRootParentID, info.name};
        ++actual;
        ++volumeIndex;
    }
    return FM::noErr;
}

FM::OSErr CheckVolumeLock(std::string_view name, FM::VolumeRef volume) {
    VolumeInfoBlock block;
    if (FM::OSErr err = GetVolumeInfo(name, volume, &block); err != FM::noErr) return err;
    if (block.attributes & kVolumeHardwareLock) return FM::wPrErr;
    if (block.attributes & kVolumeSoftwareLock) return FM::vLckdErr;
    return FM::noErr;
}

FM::OSErr GetFileSystemID(std::string_view name, FM::VolumeRef volume, uint16_t& fileSystemID) {
    VolumeInfoBlock block;
    if (FM::OSErr err = GetVolumeInfo(name, volume, &block); err != FM::noErr) return err;
    fileSystemID = block.fileSystemID;
    return FM::noErr;
}

FM::OSErr UnmountVolume(std::string_view name, FM::VolumeRef volume) {
    FM::VolumeRef real = 0;
    if (FM::OSErr err = RealVolumeRef(name, volume, real); err != FM::noErr) return err;
    // FM::Unmount finds no volume for reference 0, so it needs the resolved one.
    return FM::Unmount(real);
}

FM::OSErr GetVolumeParms(std::string_view name, FM::VolumeRef volume, void* buffer, int32_t& size) {
    if (buffer == nullptr || size < 0) return FM::paramErr;
    FM::VolumeRef real = 0;
    // Called for its error alone: the attributes below are the same for each volume.
    if (FM::OSErr err = RealVolumeRef(name, volume, real); err != FM::noErr) return err;
    VolumeParms parms;
    parms.attributes = kParmsWalkSearch;
    // A smaller buffer gets the leading bytes; a size of 2 gets just the version.
    const size_t count = std::min(size_t(size), sizeof parms);
    std::memcpy(buffer, &parms, count);
    size = int32_t(count);
    return FM::noErr;
}

}  // namespace QVLib::FileMgr
