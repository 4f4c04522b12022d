#pragma once

// Catalog searches for the File Manager utility routines. Linux has no
// catalog to search, so every search walks the volume's folders through the
// File Manager, testing each entry against the criteria of a search block.
//
// A search stops when the match array is full or its time limit has passed
// (noErr), or when the volume is done (eofErr). Its position then lets the
// next call go on where it stopped: a position holds the folder and entry
// where the walk stands, and the folders still to visit stay with the
// library between calls (for the 16 walks begun last). A volume that has
// changed since the position was saved (an item created, deleted or renamed
// through the File Manager, or the folder in hand changed on the host) gives
// catChangedErr with no matches and a position that goes on from the same
// place, where entries of the changed folder may be skipped or seen twice.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/filemanager/FileManager.h"

namespace QVLib::FileMgr {

// Criteria of a search: the bits of searchBits and what they test.
constexpr uint32_t kSearchPartialName = 1u << 0;     // the name holds info1.name, ignoring ASCII case
constexpr uint32_t kSearchFullName = 1u << 1;        // the name is info1.name, ignoring ASCII case
constexpr uint32_t kSearchAttributes = 1u << 2;      // the attribute bits under the info2 mask are info1's
constexpr uint32_t kSearchFinderInfo = 1u << 3;      // the Finder information bytes under the info2 mask are info1's
constexpr uint32_t kSearchDataLength = 1u << 4;      // files only: info1 <= data length <= info2
constexpr uint32_t kSearchResourceLength = 1u << 5;  // files only: the same for the resource fork (0 on Linux)
constexpr uint32_t kSearchModDate = 1u << 6;         // info1 <= modification date <= info2
constexpr uint32_t kSearchParentID = 1u << 7;        // info1 <= parent folder ID <= info2
constexpr uint32_t kSearchNegate = 1u << 8;          // an entry matches when the tests above fail
constexpr uint32_t kSearchAll = (1u << 9) - 1;

// Attribute bits of an entry.
constexpr uint8_t kAttributeLocked = 0x01;
constexpr uint8_t kAttributeFolder = 0x10;

// Values (info1) and masks or upper bounds (info2) of the criteria.
struct CatalogSearchInfo {
    std::string name;
    uint8_t attributes = 0;
    FM::FinderInfo finderInfo{};
    FM::FolderID parentID = 0;
    int64_t dataLength = 0;
    int64_t resourceLength = 0;
    int64_t modDate = 0;  // seconds since 1970
};

// Where a search stopped. A position whose initialize is 0 starts a search.
struct CatalogPosition {
    int32_t initialize = 0;
    uint32_t walk = 0;        // the walk whose folders are still to visit
    FM::FolderID folder = 0;  // the folder in hand
    int32_t index = 0;        // its next entry
    uint64_t stamp = 0;       // the volume and the folder as they were
    bool operator==(const CatalogPosition&) const = default;
};

struct CatalogSearchBlock {
    FM::VolumeRef volume = 0;       // 0: the default volume
    std::span<FM::FSSpec> matches;  // filled from the start
    int32_t actualCount = 0;        // matches found by the last call
    uint32_t searchBits = 0;
    CatalogSearchInfo info1;
    CatalogSearchInfo info2;
    int32_t searchTimeMs = 0;  // the call's time limit; 0 or less for none
    CatalogPosition position;  // in and out
};

// The time limit of a walk: it ends once timedOut is set.
struct SearchTimer {
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
};

// Called when the walk's deadline has passed: sets the flag that ends it.
void SearchTimeOut(SearchTimer& timer);

// Tests one catalog entry (with its volume) against the block's criteria;
// on a match its specification goes into the next free place of the match
// array, when there is one. True for a match.
bool MatchCatalogEntry(const FM::CatalogEntry& entry, FM::VolumeRef volume, CatalogSearchBlock& block);

// The search done by walking, from the block's position. paramErr for
// criteria it cannot test (unknown bits, both name tests), no room for
// matches, or a position that is not one it handed out (or whose walk it no
// longer holds).
FM::OSErr WalkCatalogSearch(CatalogSearchBlock& block);

// The search by the volume's own catalog search where it offers one, else
// by walking: on Linux always the walk.
FM::OSErr CatSearchCompat(CatalogSearchBlock& block);

// Files of a volume (named, else by reference) whose name is `name`, ignoring
// ASCII case (partial: holds it). A search goes on from where the last one of
// this routine stopped, unless newSearch is set or another volume is named;
// that position is kept after noErr and catChangedErr, and dropped after any
// other result. `matches` counts the specifications given; 0 after an error
// other than eofErr.
FM::OSErr SearchByName(std::string_view volumeName, FM::VolumeRef volume, std::string_view name,
                       std::span<FM::FSSpec> specs, int32_t& matches, bool newSearch, bool partial);

// Files with that creator and type, 0 matching any; otherwise as SearchByName,
// with a position of its own.
FM::OSErr SearchByCreatorType(std::string_view volumeName, FM::VolumeRef volume, FM::FourCC creator,
                              FM::FourCC fileType, std::span<FM::FSSpec> specs, int32_t& matches, bool newSearch);

}  // namespace QVLib::FileMgr
