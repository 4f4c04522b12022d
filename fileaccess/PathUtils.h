#pragma once

// Small helpers that the file layer, the card library and the application
// share: length-prefixed strings, naming and deleting a file by volume and
// colon path, fixed-width decimal numbers in names, names compared ignoring
// case, and a volume's free space.

#include <cstdint>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib {

// Copies the characters of a length-prefixed string into `out` (which holds
// 256 bytes) and ends them with a NUL. Returns `out`.
char* PStrToCStr(char* out, const unsigned char* source);

// The length of the longest start of `text` of at most `maximum` bytes that
// ends at a UTF-8 character boundary.
size_t Utf8CutLength(std::string_view text, size_t maximum);

// Copies `source` after a length byte. A text longer than 255 bytes is cut
// at the last UTF-8 character boundary within 255 bytes, so `out` is never
// overrun and no character is split. Returns the length stored.
uint32_t CStrToPStr(unsigned char* out, std::string_view source);

// The file specification of the item a colon path names from the volume's root
// folder. fnfErr when only the item is missing (the file specification is still
// made, so the item can be created); the File Manager's other errors as
// they come (a path over 255 bytes is refused, never cut to name another
// item).
FM::OSErr MakeFSSpecFromPath(FM::VolumeRef volume, std::string_view path, FM::FSSpec& out);

// Deletes the file (or empty folder) a colon path names; fnfErr when it is
// missing, and then nothing is deleted.
FM::OSErr DeleteFileByPath(FM::VolumeRef volume, std::string_view path);

// Reads a decimal number from the first n characters of `text`: the first
// must be a digit, later non-digits are passed over but count toward n.
// Stops early at the end of the text. n < 1 gives true with 0.
bool ParseDigits(std::string_view text, uint32_t& out, int32_t n);

// 0 when a and b are equal ignoring ASCII case. An empty side gives the
// other side's length; otherwise the byte difference at the first place
// where the upper-cased texts differ.
int32_t CompareNoCase(std::string_view a, std::string_view b);

// As CompareNoCase, comparing at most the first n bytes.
int32_t CompareNoCaseN(std::string_view a, std::string_view b, uint32_t n);

// The volume's free bytes; false (out unchanged) when the volume cannot be
// asked.
bool GetFreeBytes(FM::VolumeRef volume, uint64_t& out);

namespace FileMgr {

// Copies a length-prefixed string cut to at most `maximum` bytes, and
// further to a UTF-8 character boundary. Does nothing when either string is
// missing; destination and source may be one string.
void TruncatePString(unsigned char* destination, const unsigned char* source, uint16_t maximum);

}  // namespace FileMgr

}  // namespace QVLib
