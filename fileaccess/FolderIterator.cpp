/*
 * Searches one folder by catalog index. Open splits the path at its last colon, turns the front
 * part into a folder ID, keeps the rest as the pattern and calls Next for the first match. Next
 * fetches entry after entry from nextIndex on until Matches accepts one, then fills the public
 * result fields. The walk's place is held in nextIndex, so changing that, folderID or pattern
 * between calls changes what is yielded.
 */
#include "fileaccess/FolderIterator.h"

#include <new>

#include "fileaccess/PathUtils.h"

namespace QVLib {

namespace {

bool EqualNoCase(char a, char b) {
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(a) == upper(b);
}

// The catalog ID of the folder a colon path names, or 0 when it names no
// folder.
FM::FolderID FindFolder(FM::VolumeRef volume, const std::string& folderPath) {
    if (folderPath.empty()) return FM::kRootFolderID;
    FM::FSSpec spec;
    if (MakeFSSpecFromPath(volume, folderPath, spec) != FM::noErr) return 0;
    FM::CatalogEntry entry;
    if (FM::GetEntryInfo(spec, entry) != FM::noErr || !entry.isFolder) return 0;
    return entry.folderID;
}

}  // namespace

bool CFolderIterator::Open(FM::VolumeRef volumeRef, const std::string& path, bool prefix, bool digit) {
    nextIndex = 1;
    folderID = 0;
    // Ended until the folder is known, so that after an early return below Next yields nothing.
    mEnded = true;
    volume = volumeRef;
    prefixMode = prefix;
    needDigit = digit;
    currentName.clear();
    try {
        const size_t colon = path.rfind(':');
        if (colon == std::string::npos) {
            pattern = path;
            folderID = FM::kRootFolderID;
        } else {
            pattern = path.substr(colon + 1);
            folderID = FindFolder(volume, path.substr(0, colon));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A folder that cannot be found walks nothing.
    if (folderID == 0) return false;
    mEnded = false;
    return Next();
}

bool CFolderIterator::Matches(const std::string& name) const {
    // The whole name, or in prefix mode its start, is the pattern.
    if (prefixMode ? name.size() < pattern.size() : name.size() != pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (!EqualNoCase(name[i], pattern[i])) return false;
    // With the pattern SONG, Song7 passes here while SONG and SONGS do not. In whole-name mode
    // needDigit has no effect.
    if (prefixMode && needDigit) {
        if (name.size() <= pattern.size()) return false;
        const char c = name[pattern.size()];
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool CFolderIterator::Next() {
    currentName.clear();
    if (mEnded) return false;
    bool found = false;
    try {
        FM::CatalogEntry entry;
        for (;;) {
            if (nextIndex == 0) {
                // The index went past 65535: the walk ends rather than starts over.
                mEnded = true;
                return false;
            }
            entry = FM::CatalogEntry{};
            const FM::OSErr err = FM::GetIndexedEntry(volume, folderID, nextIndex, entry);
            // Advanced before the entry is judged, so the next call starts behind a match instead
            // of yielding it again.
            ++nextIndex;
            if (err != FM::noErr) {
                mEnded = true;
                return false;
            }
            if (Matches(entry.name)) break;
        }
        found = true;
        isFolder = entry.isFolder;
        FM::FSSpec spec;
        // The match still counts, but current keeps its earlier value: a caller must find
        // currentName non-empty before using it.
        if (FM::MakeFSSpec(volume, folderID, entry.name, spec) != FM::noErr) return true;
        current = spec;
        currentName = entry.name;
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory before a match gives false without ending the walk; after a match
        // it gives true with no name.
        currentName.clear();
        return found;
    }
}

}  // namespace QVLib
