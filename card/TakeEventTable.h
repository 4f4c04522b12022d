#pragma once

// One song's take-event table, the in-memory form of its "TAKE_EVT.QV0":
// a fixed pool of 32-byte take entries linked into doubly linked lists by
// 16-bit index (0xFFFF for none). Lists 0 and 1 are the history and free
// lists, 2 and 3 are only carried; then one list per virtual track index
// (track × V + virtual track), kept in ascending position order.
//
// The file is outside input: Load refuses any table whose counts, indices or
// list walks could make the operations index outside the pool or loop.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/SongList.h"
#include "platform/filemanager/FileManagerTypes.h"
#include "wavefile/BlockRange.h"

namespace QVLib {
class CByteOrderStream;
}

namespace QVLib::QV {

constexpr uint16_t kNoEntry = 0xFFFF;

// Flag bits of a take entry.
constexpr uint8_t kTakeInactive = 0x20;
constexpr uint8_t kHistoryMarkerFlags = 0xa0;

// Fixed lists.
constexpr size_t kHistoryList = 0;
constexpr size_t kFreeList = 1;
constexpr size_t kFixedListCount = 4;

// Cluster size until a table is read.
constexpr uint32_t kDefaultClusterSize = 16384;

// Byte layout of the file.
constexpr uint32_t kTakeEventHeaderSize = 64;
constexpr uint32_t kTakeListHeadSize = 8;
constexpr uint32_t kTakeEntrySize = 32;

// One take entry, the same 32 bytes in the file and in memory.
struct TakeEntry {
    uint8_t track = 0;
    uint8_t vtrack = 0;
    uint8_t flags = 0;
    uint8_t modeCode = 0;
    uint16_t group = 0;
    uint16_t prev = kNoEntry;
    uint16_t next = kNoEntry;
    uint16_t reserved = 0;
    uint32_t take = 0;
    uint32_t offset = 0;
    uint32_t position = 0;
    uint32_t length = 0;
    uint32_t reserved2 = 0;

    bool IsActive() const { return (flags & kTakeInactive) == 0; }
    bool operator==(const TakeEntry&) const = default;
};
static_assert(sizeof(TakeEntry) == kTakeEntrySize);

// Head of one list; `reserved` is carried as read.
struct TakeListHead {
    uint16_t first = kNoEntry;
    uint16_t last = kNoEntry;
    uint16_t count = 0;
    uint16_t reserved = 0;

    bool operator==(const TakeListHead&) const = default;
};
static_assert(sizeof(TakeListHead) == kTakeListHeadSize);

// The one emptiness test of every list operation and walk.
inline bool IsListEmpty(const TakeListHead& list) {
    return list.first == kNoEntry || list.last == kNoEntry || list.count == 0;
}

// The file's first 64 bytes; the table keeps only the counts and the
// cluster size, and the system never rewrites these bytes.
struct TakeEventHeader {
    uint8_t raw0[32] = {};
    uint8_t raw32[16] = {};
    uint8_t trackCount = 0;
    uint8_t vtrackCount = 0;
    uint16_t eventCount = 0;
    uint32_t clusterSize = 0;
    uint32_t field56 = 0;
    uint32_t field60 = 0;
};

// Record readers and writers on a little-endian byte-order stream; true when
// the stream is neither bad nor failed afterwards.
bool ReadTakeEventHeader(TakeEventHeader& header, CByteOrderStream& stream);
bool ReadTakeListHead(TakeListHead& head, CByteOrderStream& stream);
bool WriteTakeListHead(const TakeListHead& head, CByteOrderStream& stream);
bool ReadTakeEntry(TakeEntry& entry, CByteOrderStream& stream);
bool WriteTakeEntry(const TakeEntry& entry, CByteOrderStream& stream);
// The same writers appending the record to a buffer in the file's byte
// order: the one-write save builds its bytes with them.
void WriteTakeListHead(const TakeListHead& head, std::vector<uint8_t>& out);
void WriteTakeEntry(const TakeEntry& entry, std::vector<uint8_t>& out);

// Bits per sample of a recording-mode code: 0..4 give 16, 8, 6, 5, 4; any
// other code 0.
uint8_t BitsPerSampleForMode(uint8_t modeCode);

class CTakeEventTable {
public:
    CTakeEventTable(FM::VolumeRef cardVolume, const std::string& dataFolder, const SongInfo& song, uint32_t cardFormat);
    CTakeEventTable(const CTakeEventTable&) = default;
    CTakeEventTable& operator=(const CTakeEventTable&) = default;
    ~CTakeEventTable() = default;

    // Reads the song's take-event file; false when it cannot be opened or
    // read, or holds a table that cannot be used safely.
    bool Load();

    // Flag 1 clears the song-information file's flag byte, flag 2 writes the
    // lists and entries back in place. Only existing files are opened.
    bool Save(uint32_t flags);

    uint8_t GetBitsPerSample() const { return BitsPerSampleForMode(record.modeCode); }

    void SetTrackCounts(uint8_t tracks, uint8_t vtracks);
    void SetTakeCapacity(uint16_t n);
    void Reset();

    // Records a take that replaces whatever its virtual track (entry's track
    // and vtrack) held: a history marker over the old material and the new
    // take when there was any, a history copy of the take, the old entries
    // back to the free list's tail with position 0, and the take alone in the
    // virtual track's list. Writes `groupCounter` into entry.group. False
    // when the free list runs out, the virtual track lies outside the table
    // or its list cannot take the entry; the table may then be partly
    // changed, and the caller puts its copy back.
    bool AddEvent(TakeEntry& entry);

    // Links pool entry `index` into `list` by position, after every entry
    // whose position is at or below its own. False, with nothing linked,
    // when the list is damaged.
    [[nodiscard]] bool LinkEventSorted(TakeListHead& list, uint16_t index);

    // {smallest position, largest position + length} over the active
    // entries of a virtual track's list; {0, 0} when there is none.
    BlockRange GetExtent(uint8_t slot) const;

    // Appends a new span {position, position + length} for each active
    // entry of a virtual track's list, in list order (the export's plan of
    // one file per take).
    void CollectTakeRanges(uint8_t slot, std::vector<std::unique_ptr<BlockRange>>& ranges) const;

    // Reads and validates the whole table from a stream standing at the
    // file's start, or from the file's bytes in memory (its header and what
    // follows), or builds the bytes from offset 64 to the end of the
    // entries, as the file holds them.
    bool ReadFrom(CByteOrderStream& stream);
    bool ReadFrom(const std::vector<uint8_t>& fileBytes);
    std::vector<uint8_t> BuildListsAndEntries() const;

    // Bytes the file must hold for this table's counts.
    uint64_t FileSize() const;

    uint16_t VirtualTrackCount() const { return uint16_t(trackCount) * vtrackCount; }
    bool IsTrackUsed(unsigned slot) const { return slot < usedTracks.size() && usedTracks.test(slot); }

    // The entry at `index`, or null for 0xFFFF or an index past the pool.
    TakeEntry* Entry(uint16_t index) { return index < events.size() ? &events[index] : nullptr; }
    const TakeEntry* Entry(uint16_t index) const { return index < events.size() ? &events[index] : nullptr; }

    // Calls fn(index, entry) for each entry of `list` from its head along
    // the next links. The walk ends at 0xFFFF, at an index outside the pool,
    // or after as many steps as the pool has entries, so it never loops.
    template <typename Fn>
    void ForEachInList(const TakeListHead& list, Fn&& fn) const {
        Walk(*this, list, fn);
    }
    template <typename Fn>
    void ForEachInList(const TakeListHead& list, Fn&& fn) {
        Walk(*this, list, fn);
    }

    // Fields, as the rest of the card library and the application read them.
    FM::VolumeRef volume;
    std::string folder;
    uint32_t formatCode;
    SongInfo record;
    std::bitset<64> usedTracks;
    uint32_t clusterSize = kDefaultClusterSize;
    uint8_t trackCount;
    uint8_t vtrackCount;
    TakeListHead lists[kFixedListCount] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    std::vector<TakeListHead> trackLists;
    std::vector<TakeEntry> events;
    uint16_t eventCount = 0;
    uint16_t groupCounter = 0;

    // Whether a header describes a table that the operations can use: 8
    // virtual tracks per track, 1 to 8 tracks, a cluster size of 64 to 65535.
    static bool IsUsableHeader(const TakeEventHeader& header);

private:
    template <typename Source>
    bool ReadFromSource(Source& source);

    template <typename Table, typename Fn>
    static void Walk(Table& table, const TakeListHead& list, Fn& fn) {
        if (IsListEmpty(list)) return;
        uint16_t index = list.first;
        for (size_t steps = 0; steps < table.events.size(); ++steps) {
            auto* entry = table.Entry(index);
            if (!entry) return;
            index = entry->next;  // read first: fn may relink the entry
            fn(uint16_t(entry - table.events.data()), *entry);
        }
    }

    bool Validate() const;
    bool IsListWellFormed(const TakeListHead& list, std::vector<bool>& listed) const;
    bool IndexOk(uint16_t index) const { return index == kNoEntry || index < events.size(); }

    uint16_t TakeFree();
    void Append(TakeListHead& list, uint16_t index);
    void Remove(TakeListHead& list, uint16_t index);
};

}  // namespace QVLib::QV
