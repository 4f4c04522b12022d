#pragma once

// Path utilities beside those of PathUtils.h: the full path of an item,
// catalog information, renaming and creating folders by colon path.

#include <cstdint>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib {

// The full path of an item: its volume's name, each enclosing folder's name
// and ':' in turn, and its own name ("Vol:A:file"); a root folder gives
// "Vol:". In the names of the volume and the folders, the characters 1 to 31
// and 127 become blanks and a NUL ends the name, so the path is for showing
// when a folder name holds such characters. `out` (256 bytes) receives the
// path NUL-terminated and its length is returned; a path that cannot be
// built, or would be longer than 255 bytes, gives 0 and an empty `out`
// rather than a cut path, which would name another item.
uint32_t FullPathFromSpec(const FM::FSSpec& spec, char* out);

// noErr when the catalog knows the item at the path (taken from the root
// folder, or the default folder on volume 0); bdNamErr for an empty path or
// one longer than 255 bytes; otherwise the File Manager's error.
FM::OSErr GetCatInfoByPath(FM::VolumeRef volume, std::string_view path);

// Renames the item at the source path to the name of the target path. The
// target must not exist (dupFNErr, also for the source itself under another
// case) and must lie in the source's folder on its volume (bdNamErr).
FM::OSErr RenameByPath(FM::VolumeRef volume, std::string_view sourcePath, std::string_view targetPath);

// RenameByPath(volume, source, target) succeeded.
bool RenameFile(FM::VolumeRef volume, std::string_view targetPath, std::string_view sourcePath);

// Creates a folder at the path; dupFNErr when an item is there already.
FM::OSErr CreateFolderByPath(FM::VolumeRef volume, std::string_view path);

}  // namespace QVLib
