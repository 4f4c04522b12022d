#pragma once

#include <cstdint>
#include <string>

#include "platform/filemanager/FileManager.h"

namespace QVLib {

// Walks the entries of one folder in catalog order and yields those whose
// names match a pattern, ignoring ASCII case: names beginning with a prefix
// (optionally followed by a decimal digit), or one whole name. Files and
// folders are yielded alike. After a true result of Open or Next the caller
// reads currentName, current and isFolder.
class CFolderIterator {
public:
    CFolderIterator() = default;
    CFolderIterator(const CFolderIterator&) = delete;
    CFolderIterator& operator=(const CFolderIterator&) = delete;

    // `path` is a colon path whose last element is the pattern and whose
    // part before the last ':' names the folder (":A:B:SONG" walks folder B
    // inside A; ":SONG" the root folder; a path without ':' the root folder
    // too). A folder that cannot be found walks nothing. True when a first
    // matching entry was found.
    bool Open(FM::VolumeRef volume, const std::string& path, bool prefixMode, bool needDigit);

    // True when a further matching entry was found. Once the walk has ended
    // it keeps returning false.
    bool Next();

    uint16_t nextIndex = 1;
    FM::VolumeRef volume = 0;
    FM::FolderID folderID = 0;  // 0 until Open has found the folder
    FM::FSSpec current;
    std::string pattern;
    std::string currentName;  // empty when none, or when its specification could not be made
    bool prefixMode = false;
    bool needDigit = false;
    bool isFolder = false;

private:
    bool Matches(const std::string& name) const;

    bool mEnded = false;
};

}  // namespace QVLib
