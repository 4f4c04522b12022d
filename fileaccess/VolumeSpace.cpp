/*
 * Reports a volume's real reference, name and byte counts, with a 32-bit form that runs the 64-bit
 * query and caps its counts.
 */
#include "fileaccess/VolumeSpace.h"

#include <algorithm>
#include <string_view>

#include "fileaccess/PathUtils.h"

namespace QVLib::FileMgr {

FM::OSErr GetVolumeSpace(FM::VolumeRef volume, unsigned char* name, FM::VolumeRef& realVolume, uint64_t& freeBytes,
                         uint64_t& totalBytes) {
    FM::VolumeRef selected = volume;
    if (name != nullptr && name[0] != 0) {
        const std::string_view given(reinterpret_cast<const char*>(name + 1), name[0]);
        const FM::OSErr err = FM::FindVolumeByName(given, selected);
        if (err != FM::noErr) return err;
    }
    FM::VolumeInfo info;
    const FM::OSErr err = FM::GetVolumeInfo(selected, info);
    if (err != FM::noErr) return err;
    realVolume = info.vRefNum;
    freeBytes = info.freeBytes;
    totalBytes = info.totalBytes;
    // Written last because `name` is also the input, which an error above must leave alone. A name
    // matched ignoring case comes back in the volume's own spelling.
    if (name != nullptr) CStrToPStr(name, info.name);
    return FM::noErr;
}

FM::OSErr GetVolumeSpace32(FM::VolumeRef volume, unsigned char* name, FM::VolumeRef& realVolume, uint32_t& freeBytes,
                           uint32_t& totalBytes) {
    uint64_t freeFull = 0;
    uint64_t totalFull = 0;
    const FM::OSErr err = GetVolumeSpace(volume, name, realVolume, freeFull, totalFull);
    if (err != FM::noErr) return err;
    // Capped before narrowing: 5 GiB cast directly would read as 1 GiB.
    freeBytes = uint32_t(std::min<uint64_t>(freeFull, kMaxVolumeSpace32));
    totalBytes = uint32_t(std::min<uint64_t>(totalFull, kMaxVolumeSpace32));
    return FM::noErr;
}

}  // namespace QVLib::FileMgr
