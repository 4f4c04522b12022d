/*
 * Works on items named by whole paths, and turns a specification back into a path. The path
 * functions first make a specification and then hand it to the File Manager, passing its error
 * codes on. FullPathFromSpec goes the other way, with BuildFullPath climbing from the item to the
 * volume.
 */
#include "fileaccess/PathOperations.h"

#include <cstring>
#include <new>
#include <string>

#include "fileaccess/ItemNaming.h"
#include "fileaccess/PathUtils.h"

namespace QVLib {

namespace {

// A folder's name as the full path shows it.
std::string ShownFolderName(const std::string& name) {
    // Cut at the first NUL; control characters become spaces, so a tab between A and B shows as A
    // B.
    std::string shown = name.substr(0, name.find('\0'));
    for (char& c : shown)
        if ((c >= 1 && c <= 31) || c == 127) c = ' ';
    return shown;
}

bool BuildFullPath(const FM::FSSpec& spec, std::string& path) {
    path = spec.name;
    if (spec.parID == FM::kRootParentID) {
        path = ShownFolderName(path) + ":";
        return path.size() <= FM::kMaxPathBytes;
    }
    FM::FolderID folder = spec.parID;
    // Names are put in front while climbing: SONG, then B:SONG, then Vol:B:SONG. The item's own
    // name goes in unchanged.
    while (folder != FM::kRootParentID) {
        FM::FSSpec parent;
        if (FM::MakeFSSpec(spec.vRefNum, folder, "", parent) != FM::noErr) return false;
        path = ShownFolderName(parent.name) + ":" + path;
        // Every level adds at least two bytes, so this also ends the climb.
        if (path.size() > FM::kMaxPathBytes) return false;
        folder = parent.parID;
    }
    return true;
}

}  // namespace

// The buffer must hold FM::kMaxPathBytes + 1 bytes. On failure it holds an empty string and the
// result is 0.
uint32_t FullPathFromSpec(const FM::FSSpec& spec, char* out) {
    out[0] = '\0';
    try {
        std::string path;
        if (!BuildFullPath(spec, path)) return 0;
        std::memcpy(out, path.data(), path.size());
        out[path.size()] = '\0';
        return uint32_t(path.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

FM::OSErr GetCatInfoByPath(FM::VolumeRef volume, std::string_view path) {
    // An empty path must stop here, since LookUpItem would take it as the folder itself.
    if (path.empty() || path.size() > FM::kMaxPathBytes) return FM::bdNamErr;
    FM::FSSpec spec;
    FM::CatalogEntry entry;
    return FileMgr::LookUpItem(volume, 0, path, spec, entry);
}

FM::OSErr RenameByPath(FM::VolumeRef volume, std::string_view sourcePath, std::string_view targetPath) {
    FM::FSSpec source;
    if (FM::OSErr err = MakeFSSpecFromPath(volume, sourcePath, source); err != FM::noErr) return err;
    FM::FSSpec target;
    const FM::OSErr found = MakeFSSpecFromPath(volume, targetPath, target);
    if (found == FM::noErr) return FM::dupFNErr;
    // fnfErr is the wanted answer: the target's folder exists and the name is free.
    if (found != FM::fnfErr) return found;
    // A rename cannot move an item: from :A:OLD to :B:NEW gives bdNamErr.
    if (target.vRefNum != source.vRefNum || target.parID != source.parID) return FM::bdNamErr;
    return FM::RenameItem(source, target.name);
}

// The target comes first here, the reverse of RenameByPath.
bool RenameFile(FM::VolumeRef volume, std::string_view targetPath, std::string_view sourcePath) {
    return RenameByPath(volume, sourcePath, targetPath) == FM::noErr;
}

FM::OSErr CreateFolderByPath(FM::VolumeRef volume, std::string_view path) {
    FM::FSSpec spec;
    const FM::OSErr made = MakeFSSpecFromPath(volume, path, spec);
    // An item already there is not refused here; FM::CreateFolder decides what the caller gets.
    if (made != FM::noErr && made != FM::fnfErr) return made;
    FM::FolderID created = 0;
    return FM::CreateFolder(spec, created);
}

}  // namespace QVLib
