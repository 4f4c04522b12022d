#pragma once

#include <string>
#include <string_view>

#include "support/TempFolder.h"

namespace QVTest {

// The card's data folder: as the core names it, and as a host path inside
// the card's folder.
inline constexpr const char* kCardFolder = "Mesval:Qv0";
inline constexpr const char* kCardHostFolder = "Mesval/Qv0";

inline constexpr const char* kDiskInfo2 = "DISKINF2.QV0";
inline constexpr const char* kDiskInfo = "DISKINFO.QV0";

// A disk-information file: the 8-byte signature, then `padding` bytes that
// the converter does not interpret.
Bytes DiskInfoBytes(std::string_view signature = "GLYM QV0", size_t padding = 56);

// Writes a disk-information file into the card's data folder of `card`.
void WriteDiskInfo(const TempFolder& card, std::string_view name = kDiskInfo2, const Bytes& bytes = DiskInfoBytes());

}  // namespace QVTest
