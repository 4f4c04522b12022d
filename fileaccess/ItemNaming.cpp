/*
 * Resolves volumes and items against one default volume and folder shared by the whole process.
 * SetDefaultVolume and RestoreDefaultVolume change that default; RealVolumeRef and MakeItemSpec
 * read it when they are given volume 0. LookUpItem builds on MakeItemSpec and adds the catalog
 * entry, so both follow the same naming rules.
 */
#include "fileaccess/ItemNaming.h"

#include "fileaccess/PathUtils.h"

namespace QVLib::FileMgr {

namespace {

struct DefaultFolder {
    FM::VolumeRef volume = 0;
    FM::FolderID folder = 0;
};

DefaultFolder& Default() {
    static DefaultFolder folder;
    return folder;
}

}  // namespace

FM::OSErr SetDefaultVolume(FM::VolumeRef volume, FM::FolderID folder, FM::VolumeRef& savedVolume,
                           FM::FolderID& savedFolder) {
    const DefaultFolder saved = Default();
    FM::VolumeRef real = 0;
    if (FM::OSErr err = RealVolumeRef({}, volume, real); err != FM::noErr) return err;
    const FM::FolderID wanted = folder == 0 ? FM::kRootFolderID : folder;
    FM::FSSpec spec;
    // An empty name names the folder itself, so this tests that it exists. The outputs and the
    // default are written only after both checks.
    if (FM::OSErr err = FM::MakeFSSpec(real, wanted, "", spec); err != FM::noErr) return err;
    savedVolume = saved.volume;
    savedFolder = saved.folder;
    Default() = DefaultFolder{real, wanted};
    return FM::noErr;
}

FM::OSErr RestoreDefaultVolume(FM::VolumeRef volume, FM::FolderID folder) {
    // Handled apart because SetDefaultVolume would take (0, 0) as the root folder of the present
    // default volume, not as no default.
    if (volume == 0 && folder == 0) {
        Default() = DefaultFolder{};
        return FM::noErr;
    }
    FM::VolumeRef unused = 0;
    FM::FolderID unusedFolder = 0;
    return SetDefaultVolume(volume, folder, unused, unusedFolder);
}

FM::OSErr RealVolumeRef(std::string_view name, FM::VolumeRef volume, FM::VolumeRef& realVolume) {
    FM::VolumeRef selected = volume == 0 ? Default().volume : volume;
    // A name wins over the reference, which is then ignored.
    if (!name.empty()) {
        if (FM::OSErr err = FM::FindVolumeByName(name, selected); err != FM::noErr) return err;
    }
    FM::VolumeInfo info;
    if (FM::OSErr err = FM::GetVolumeInfo(selected, info); err != FM::noErr) return err;
    realVolume = info.vRefNum;
    return FM::noErr;
}

FM::OSErr MakeItemSpec(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FSSpec& out) {
    FM::VolumeRef real = volume;
    FM::FolderID from = folder;
    if (volume == 0) {
        real = Default().volume;
        // The default folder belongs to the default volume, so it is used only when both are 0.
        // Volume 0 with folder 12 means folder 12 on the default volume, and a given volume with
        // folder 0 means its root.
        if (folder == 0) from = Default().folder;
    }
    if (from == 0) from = FM::kRootFolderID;
    // A colon path is left to FM::MakeFSSpec even from this folder ID.
    if (from == FM::kRootParentID && name.find(':') == std::string_view::npos) {
        // The root folder's parent holds one item: the root, under the volume's name.
        FM::VolumeInfo info;
        if (FM::OSErr err = FM::GetVolumeInfo(real, info); err != FM::noErr) return err;
        if (name.empty()) return FM::bdNamErr;
        if (CompareNoCase(name, info.name) != 0) return FM::nsvErr;
        return FM::MakeFSSpec(real, FM::kRootFolderID, "", out);
    }
    return FM::MakeFSSpec(real, from, name, out);
}

FM::OSErr LookUpItem(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, FM::FSSpec& spec,
                     FM::CatalogEntry& entry) {
    if (FM::OSErr err = MakeItemSpec(volume, folder, name, spec); err != FM::noErr) return err;
    return FM::GetEntryInfo(spec, entry);
}

}  // namespace QVLib::FileMgr
