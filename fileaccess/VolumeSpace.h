#pragma once

#include <cstdint>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// The real reference, free and total bytes of a volume, and its name.
// `name` is a length-prefixed buffer of 256 bytes or null. A non-empty name
// selects the volume by name; otherwise `volume` selects it and, when a
// buffer is given, the volume's name is written into it (cut at a UTF-8
// character boundary within 255 bytes). On an error the outputs are left
// unchanged.
FM::OSErr GetVolumeSpace(FM::VolumeRef volume, unsigned char* name, FM::VolumeRef& realVolume, uint64_t& freeBytes,
                         uint64_t& totalBytes);

// The largest byte count that the 32-bit query reports: 4 GiB less 512.
constexpr uint32_t kMaxVolumeSpace32 = 4294966784u;

// As GetVolumeSpace, for callers that hold 32-bit counts: a count of
// kMaxVolumeSpace32 or more is reported as kMaxVolumeSpace32.
FM::OSErr GetVolumeSpace32(FM::VolumeRef volume, unsigned char* name, FM::VolumeRef& realVolume, uint32_t& freeBytes,
                           uint32_t& totalBytes);

}  // namespace QVLib::FileMgr
