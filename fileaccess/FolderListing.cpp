/*
 * Lists a folder in batches: the folder is looked up anew on each call, and the caller's itemIndex
 * alone carries the place from one batch to the next.
 */
#include "fileaccess/FolderListing.h"

#include "fileaccess/ItemNaming.h"

namespace QVLib::FileMgr {

FM::OSErr ListFolderItems(FM::VolumeRef volume, FM::FolderID folder, std::string_view name, bool files, bool folders,
                          std::span<FM::FSSpec> specs, int32_t& actual, int32_t& itemIndex) {
    if (itemIndex < 1 || specs.empty()) return FM::paramErr;
    FM::FSSpec spec;
    FM::CatalogEntry listed;
    if (FM::OSErr err = LookUpItem(volume, folder, name, spec, listed); err != FM::noErr) return err;
    if (!listed.isFolder) return FM::dirNFErr;
    actual = 0;
    while (size_t(actual) < specs.size()) {
        FM::CatalogEntry entry;
        if (FM::OSErr err = FM::GetIndexedEntry(spec.vRefNum, listed.folderID, itemIndex, entry); err != FM::noErr)
            return err;
        // An entry that could not be fetched is not passed over. With room for 2 and only files
        // wanted, the entries file, folder, file from index 1 give actual 2 and itemIndex 4.
        ++itemIndex;
        if (entry.isFolder ? folders : files) {
            specs[size_t(actual)] = FM::FSSpec{spec.vRefNum, listed.folderID, entry.name};
            ++actual;
        }
    }
    return FM::noErr;
}

}  // namespace QVLib::FileMgr
