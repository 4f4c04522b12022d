/*
 * Searches a volume by listing its folders from the root, one indexed entry at a time, and testing
 * each entry against a search block. Folders met on the way are stacked in a Walk held in
 * process-wide state, so a call can stop early and hand out a position to resume from.
 * SearchByName and SearchByCreatorType fill a block and pass it through RunSavedSearch,
 * CatSearchCompat and WalkCatalogSearch, in that order. A position resumes only while its walk is
 * held and it equals the last one that walk handed out.
 */
#include "fileaccess/CatalogSearch.h"

#include <deque>
#include <vector>

#include "fileaccess/ItemNaming.h"
#include "fileaccess/VolumeQueries.h"

namespace QVLib::FileMgr {

namespace {

// Starting one more pushes out the oldest walk, whose positions then give paramErr.
constexpr size_t kKeptWalks = 16;

// The folders that a walk has still to visit, kept between its calls.
struct Walk {
    uint32_t serial = 0;
    FM::VolumeRef volume = 0;
    // A stack, so the folder found last is visited first. With A and B in the root, in that order,
    // the root is listed to its end, then B with everything under it, then A.
    std::vector<FM::FolderID> pending;
    CatalogPosition position;  // the one last handed out
};

// Where the last search of SearchByName or SearchByCreatorType stopped.
struct SavedSearch {
    FM::VolumeRef volume = 0;
    CatalogPosition position;
};

struct SearchState {
    std::deque<Walk> walks;  // oldest first
    uint32_t nextSerial = 1;
    SavedSearch byName;
    SavedSearch byCreatorType;
};

SearchState& State() {
    static SearchState state;
    return state;
}

Walk& StartWalk(FM::VolumeRef volume) {
    SearchState& s = State();
    if (s.walks.size() >= kKeptWalks) s.walks.pop_front();
    Walk walk;
    walk.serial = s.nextSerial++;
    // Skipped on wrapping, so that no walk has the serial 0 of a default position.
    if (s.nextSerial == 0) s.nextSerial = 1;
    walk.volume = volume;
    s.walks.push_back(std::move(walk));
    return s.walks.back();
}

// The serial finds the walk, but the whole position must equal the one saved last. One from an
// earlier call is refused, because the pending folders have moved on since.
Walk* FindWalk(const CatalogPosition& position, FM::VolumeRef volume) {
    for (Walk& walk : State().walks)
        if (walk.serial == position.walk) return walk.volume == volume && walk.position == position ? &walk : nullptr;
    return nullptr;
}

void EndWalk(const Walk& ended) {
    auto& walks = State().walks;
    for (auto it = walks.begin(); it != walks.end(); ++it) {
        if (it->serial == ended.serial) {
            // The argument may be this very element, so it must not be read after the erase.
            walks.erase(it);
            return;
        }
    }
}

// Tells whether the volume's catalog or the folder in hand has changed.
FM::OSErr Stamp(FM::VolumeRef volume, FM::FolderID folder, uint64_t& stamp) {
    FM::VolumeInfo info;
    if (FM::OSErr err = FM::GetVolumeInfo(volume, info); err != FM::noErr) return err;
    FM::FSSpec spec;
    if (FM::OSErr err = FM::MakeFSSpec(volume, folder, "", spec); err != FM::noErr) return err;
    FM::CatalogEntry entry;
    if (FM::OSErr err = FM::GetEntryInfo(spec, entry); err != FM::noErr) return err;
    // Multiplying by an odd number modulo 2^64 is reversible, so mixing this way loses nothing of
    // the change count. Stamps are only compared for equality; their order means nothing.
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    stamp = ((info.catalogChanges * kMix) ^ uint64_t(entry.modDate)) * kMix ^ uint64_t(uint32_t(entry.modDateNanos));
    return FM::noErr;
}

// The walk is over: its folders and its position go.
FM::OSErr Finish(const Walk& walk, CatalogSearchBlock& block, FM::OSErr result) {
    EndWalk(walk);
    // With initialize back at 0, passing the same block in again begins a new walk at the root.
    block.position = CatalogPosition{};
    return result;
}

// Takes the next folder to visit; false when none is left.
bool NextFolder(Walk& walk, FM::FolderID& folder, int32_t& index) {
    if (walk.pending.empty()) return false;
    folder = walk.pending.back();
    walk.pending.pop_back();
    index = 1;
    return true;
}

// Hands the walk's place out as the block's position.
FM::OSErr SavePosition(Walk& walk, FM::FolderID folder, int32_t index, CatalogSearchBlock& block) {
    uint64_t stamp = 0;
    if (FM::OSErr err = Stamp(walk.volume, folder, stamp); err != FM::noErr) return err;
    walk.position = CatalogPosition{1, walk.serial, folder, index, stamp};
    block.position = walk.position;
    return FM::noErr;
}

// Bytes outside a to z stay as they are, whatever the locale, so accented letters must match
// exactly.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

template <typename T>
bool InRange(T value, T low, T high) {
    return low <= value && value <= high;
}

// Each test runs only when its bit is set, and the first to fail decides; with no test bits set,
// every entry passes. kSearchNegate is left to MatchCatalogEntry.
bool Test(const FM::CatalogEntry& entry, const CatalogSearchBlock& block) {
    const uint32_t bits = block.searchBits;
    const CatalogSearchInfo& value = block.info1;
    const CatalogSearchInfo& limit = block.info2;
    if ((bits & kSearchPartialName) && Upper(entry.name).find(Upper(value.name)) == std::string::npos) return false;
    if ((bits & kSearchFullName) && Upper(entry.name) != Upper(value.name)) return false;
    if (bits & kSearchAttributes) {
        const uint8_t attributes =
            uint8_t((entry.locked ? kAttributeLocked : 0) | (entry.isFolder ? kAttributeFolder : 0));
        // With mask 0x10 and value 0, a locked file (0x01) gives 0 and passes, while a folder
        // (0x10) fails.
        if ((attributes & limit.attributes) != (value.attributes & limit.attributes)) return false;
    }
    if (bits & kSearchFinderInfo) {
        for (size_t i = 0; i < entry.finderInfo.size(); ++i) {
            const uint8_t mask = limit.finderInfo[i];
            if ((entry.finderInfo[i] & mask) != (value.finderInfo[i] & mask)) return false;
        }
    }
    // The lengths are the files' alone.
    if ((bits & (kSearchDataLength | kSearchResourceLength)) && entry.isFolder) return false;
    if ((bits & kSearchDataLength) && !InRange(entry.dataSize, value.dataLength, limit.dataLength)) return false;
    // The length tested is a constant 0, so bounds of 0 to 100 pass and 1 to 100 fail.
    if ((bits & kSearchResourceLength) && !InRange<int64_t>(0, value.resourceLength, limit.resourceLength))
        return false;
    if ((bits & kSearchModDate) && !InRange(entry.modDate, value.modDate, limit.modDate)) return false;
    if ((bits & kSearchParentID) && !InRange(entry.parentID, value.parentID, limit.parentID)) return false;
    return true;
}

// Carries the position from one call to the next. The criteria are not saved with it, so a caller
// with another name or type sets newSearch to start at the root.
FM::OSErr RunSavedSearch(SavedSearch& saved, std::string_view volumeName, FM::VolumeRef volume,
                         CatalogSearchBlock& block, int32_t& matches, bool newSearch) {
    matches = 0;
    FM::VolumeRef real = 0;
    if (FM::OSErr err = RealVolumeRef(volumeName, volume, real); err != FM::noErr) {
        saved = SavedSearch{};
        return err;
    }
    block.volume = real;
    if (!newSearch && saved.volume == real) block.position = saved.position;
    const FM::OSErr err = CatSearchCompat(block);
    if (err == FM::noErr || err == FM::eofErr) matches = block.actualCount;
    // After eofErr the saved position goes, and the next call starts over. The same holds for
    // paramErr, which comes when sixteen newer walks have pushed this one out.
    if (err == FM::noErr || err == FM::catChangedErr)
        saved = SavedSearch{real, block.position};
    else
        saved = SavedSearch{};
    return err;
}

// Files alone: the folder bit must be clear.
void FilesOnly(CatalogSearchBlock& block) {
    block.searchBits |= kSearchAttributes;
    block.info1.attributes = 0;
    block.info2.attributes = kAttributeFolder;
}

}  // namespace

void SearchTimeOut(SearchTimer& timer) { timer.timedOut = true; }

bool MatchCatalogEntry(const FM::CatalogEntry& entry, FM::VolumeRef volume, CatalogSearchBlock& block) {
    bool match = Test(entry, block);
    // The outcome as a whole is turned round: with several tests set, failing one of them is
    // enough to match.
    if (block.searchBits & kSearchNegate) match = !match;
    // A match that finds no room still returns true, but is neither stored nor counted.
    if (match && block.actualCount >= 0 && size_t(block.actualCount) < block.matches.size()) {
        // The whole name: a cut one would name another item.
        block.matches[size_t(block.actualCount)] = FM::FSSpec{volume, entry.parentID, entry.name};
        ++block.actualCount;
    }
    return match;
}

FM::OSErr WalkCatalogSearch(CatalogSearchBlock& block) {
    block.actualCount = 0;
    const uint32_t bits = block.searchBits;
    // An empty array is refused because the walk stops once the count equals the array's size,
    // which would be after every entry.
    if (block.matches.empty() || (bits & ~kSearchAll) != 0 ||
        (bits & (kSearchPartialName | kSearchFullName)) == (kSearchPartialName | kSearchFullName))
        return FM::paramErr;
    FM::VolumeRef volume = 0;
    if (FM::OSErr err = RealVolumeRef({}, block.volume, volume); err != FM::noErr) return err;

    Walk* walk = nullptr;
    FM::FolderID folder = FM::kRootFolderID;
    int32_t index = 1;
    if (block.position.initialize == 0) {
        walk = &StartWalk(volume);
    } else {
        walk = FindWalk(block.position, volume);
        if (walk == nullptr) return FM::paramErr;
        folder = block.position.folder;
        index = block.position.index;
        uint64_t stamp = 0;
        const FM::OSErr stamped = Stamp(volume, folder, stamp);
        // A vanished folder counts as a change to report; other errors end the walk.
        const bool gone = stamped == FM::dirNFErr || stamped == FM::fnfErr;
        if (stamped != FM::noErr && !gone) return Finish(*walk, block, stamped);
        if (gone || stamp != block.position.stamp) {
            // Changed since: the caller learns it, and may go on from here.
            if (gone && !NextFolder(*walk, folder, index)) return Finish(*walk, block, FM::catChangedErr);
            // The position gets a fresh stamp, so the next call passes this check unless something
            // changes again.
            if (FM::OSErr err = SavePosition(*walk, folder, index, block); err != FM::noErr)
                return Finish(*walk, block, err);
            return FM::catChangedErr;
        }
    }

    SearchTimer timer;
    const bool limited = block.searchTimeMs > 0;
    if (limited) timer.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(block.searchTimeMs);
    for (;;) {
        FM::CatalogEntry entry;
        const FM::OSErr listed = FM::GetIndexedEntry(volume, folder, index, entry);
        if (listed == FM::fnfErr || listed == FM::dirNFErr) {
            // The folder is done (or has gone meanwhile): on to the next one.
            if (!NextFolder(*walk, folder, index)) return Finish(*walk, block, FM::eofErr);
            continue;
        }
        if (listed != FM::noErr) return Finish(*walk, block, listed);
        // Advanced before any stop, so the saved position names the next entry and this one is not
        // matched twice.
        ++index;
        // Folders are queued whether they match or not, since their contents may. Doing it before
        // the stop below keeps this one for the resumed search.
        if (entry.isFolder) walk->pending.push_back(entry.folderID);
        MatchCatalogEntry(entry, volume, block);
        // The clock is read after the test, so a call stopped by even a 1 ms limit has moved on by
        // at least one entry.
        if (limited && std::chrono::steady_clock::now() >= timer.deadline) SearchTimeOut(timer);
        // An array filled by the volume's last entry still gives noErr; eofErr comes with the next
        // call, if nothing has changed.
        if (timer.timedOut || size_t(block.actualCount) == block.matches.size()) {
            if (FM::OSErr err = SavePosition(*walk, folder, index, block); err != FM::noErr)
                return Finish(*walk, block, err);
            return FM::noErr;
        }
    }
}

FM::OSErr CatSearchCompat(CatalogSearchBlock& block) {
    VolumeParms parms;
    int32_t size = int32_t(sizeof parms);
    if (FM::OSErr err = GetVolumeParms({}, block.volume, &parms, size); err != FM::noErr) return err;
    // The File Manager has no catalog search of its own (kParmsCatalogSearch
    // is never offered): the walk answers.
    return WalkCatalogSearch(block);
}

FM::OSErr SearchByName(std::string_view volumeName, FM::VolumeRef volume, std::string_view name,
                       std::span<FM::FSSpec> specs, int32_t& matches, bool newSearch, bool partial) {
    // searchTimeMs stays 0, so noErr from this search means that specs is full.
    CatalogSearchBlock block;
    block.matches = specs;
    block.searchBits = partial ? kSearchPartialName : kSearchFullName;
    block.info1.name = std::string(name);
    FilesOnly(block);
    return RunSavedSearch(State().byName, volumeName, volume, block, matches, newSearch);
}

FM::OSErr SearchByCreatorType(std::string_view volumeName, FM::VolumeRef volume, FM::FourCC creator,
                              FM::FourCC fileType, std::span<FM::FSSpec> specs, int32_t& matches, bool newSearch) {
    CatalogSearchBlock block;
    block.matches = specs;
    block.searchBits = kSearchFinderInfo;
    // Writes the code's bytes, highest first, and sets their masks: 0x54455854 becomes 0x54, 0x45,
    // 0x58, 0x54. A code of 0 leaves its masks 0, so those bytes match anything.
    auto want = [&block](size_t at, FM::FourCC code) {
        if (code == 0) return;
        for (size_t i = 0; i < 4; ++i) {
            block.info1.finderInfo[at + i] = uint8_t(code >> (24 - 8 * i));
            block.info2.finderInfo[at + i] = 0xFF;
        }
    };
    // The type takes bytes 0 to 3 and the creator 4 to 7. With both codes 0, every file matches.
    want(0, fileType);
    want(4, creator);
    FilesOnly(block);
    return RunSavedSearch(State().byCreatorType, volumeName, volume, block, matches, newSearch);
}

}  // namespace QVLib::FileMgr
