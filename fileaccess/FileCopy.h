#pragma once

#include <cstdint>
#include <string_view>

#include "platform/filemanager/FileManagerTypes.h"

namespace QVLib {

// Copies the data of the source file into the target file (both named by
// volume and colon path), which is created or emptied first and gets the
// source's type and creator. True when every byte was written and the
// target closed cleanly. Refuses to copy a file onto itself. When the copy
// fails, a target that it created is deleted; a target that existed before
// is left as the failure left it.
bool CopyFile(FM::VolumeRef targetVolume, std::string_view targetPath, FM::VolumeRef sourceVolume,
              std::string_view sourcePath);

}  // namespace QVLib
