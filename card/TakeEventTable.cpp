/*
 * Keeps the takes of a song as entries of one fixed pool, where a take is recorded by moving
 * entries between lists rather than by allocating. Sizing the table with SetTrackCounts and
 * SetTakeCapacity comes first; the second chains the whole pool onto the free list. Validate then
 * checks lists filled from a file before the operations rely on them. AddEvent draws entries with
 * TakeFree, files them under history or a virtual track, and returns replaced ones to the free
 * list's tail. The lists share the pool's prev and next fields, so an entry can be in only one
 * list at a time.
 */
#include "card/TakeEventTable.h"

#include <algorithm>
#include <cstring>

#include "card/ClusterStream.h"

namespace QVLib::QV {

namespace {

// Limits of what the table can hold: the used-track bits and the track
// matrix assume 8 virtual tracks per track and at most 8 tracks.
constexpr uint8_t kVirtualTracksPerTrack = 8;
constexpr uint8_t kMaxTracks = 8;

}  // namespace

// The bound test comes first because the code is a byte from a record and may lie past the
// five-element array.
uint8_t BitsPerSampleForMode(uint8_t modeCode) {
    static constexpr uint8_t kBits[] = {16, 8, 6, 5, 4};
    return modeCode < sizeof(kBits) ? kBits[modeCode] : 0;
}

// The pool and the virtual track lists start empty, so until they are sized every slot check
// against trackLists.size() fails and AddEvent returns false.
CTakeEventTable::CTakeEventTable(FM::VolumeRef cardVolume, const std::string& dataFolder, const SongInfo& song,
                                 uint32_t cardFormat)
    : volume(cardVolume),
      folder(dataFolder),
      formatCode(cardFormat),
      record(song),
      trackCount(song.trackCount),
      vtrackCount(song.vtrackCount) {}

void CTakeEventTable::SetTrackCounts(uint8_t tracks, uint8_t vtracks) {
    trackCount = tracks;
    vtrackCount = vtracks;
    // Replaces every virtual track list with an empty head without returning its entries, so the
    // pool has to be set up again or read afterwards. 4 tracks of 8 give 32 heads.
    trackLists.assign(size_t(tracks) * vtracks, TakeListHead{});
}

// Rebuilds the pool with every entry free, which makes indices held by other list heads stale. The
// largest n, 65535, ends at index 65534, so kNoEntry never names a real entry.
void CTakeEventTable::SetTakeCapacity(uint16_t n) {
    eventCount = n;
    events.assign(n, TakeEntry{});
    TakeListHead& free = lists[kFreeList];
    if (n == 0) {
        free.first = free.last = kNoEntry;
        free.count = 0;
        return;
    }
    for (uint16_t i = 0; i < n; ++i) {
        events[i].prev = i == 0 ? kNoEntry : uint16_t(i - 1);
        events[i].next = i + 1 == n ? kNoEntry : uint16_t(i + 1);
    }
    free.first = 0;
    free.last = uint16_t(n - 1);
    free.count = n;
}

void CTakeEventTable::Reset() {
    for (size_t list : {kHistoryList, size_t(2)}) {
        lists[list].first = lists[list].last = kNoEntry;
        lists[list].count = 0;
    }
    groupCounter = 0;
}

// With 8 tracks of 8 and 1000 entries this is 64 + 32 + 512 + 32000 = 32608 bytes. The sum is
// 64-bit, and the file code compares it with the length of the file on the card.
uint64_t CTakeEventTable::FileSize() const {
    return kTakeEventHeaderSize + uint64_t(kFixedListCount) * kTakeListHeadSize +
           uint64_t(trackLists.size()) * kTakeListHeadSize + uint64_t(events.size()) * kTakeEntrySize;
}

// ReadFromSource asks this before it sizes anything. The limits keep the highest slot at 7 × 8 + 7
// = 63, the last bit of usedTracks.
bool CTakeEventTable::IsUsableHeader(const TakeEventHeader& header) {
    return header.vtrackCount == kVirtualTracksPerTrack && header.trackCount >= 1 && header.trackCount <= kMaxTracks &&
           IsValidClusterSize(header.clusterSize);
}

bool CTakeEventTable::IsListWellFormed(const TakeListHead& list, std::vector<bool>& listed) const {
    if (!IndexOk(list.first) || !IndexOk(list.last)) return false;
    if (IsListEmpty(list)) return true;
    // The walk from the head must reach the tail after exactly `count`
    // entries; a longer walk is a cycle or a list that overruns its head.
    // An entry met in a second list would be relinked out of both.
    uint16_t index = list.first;
    // Wider than the 16-bit count, so the step past a count of 65535 still compares as greater
    // instead of wrapping to 0. With a count of 3, reaching a fourth entry fails the list.
    uint32_t visited = 0;
    while (true) {
        if (index >= events.size() || ++visited > list.count || listed[index]) return false;
        listed[index] = true;
        uint16_t next = events[index].next;
        if (next == kNoEntry) return visited == list.count && index == list.last;
        index = next;
    }
}

bool CTakeEventTable::Validate() const {
    // Covers entries in no list too, since a walk would never reach their links.
    for (const TakeEntry& entry : events)
        if (!IndexOk(entry.prev) || !IndexOk(entry.next)) return false;
    // One set of marks serves all the lists, which is how an entry shared by two of them is
    // caught.
    std::vector<bool> listed(events.size(), false);
    for (const TakeListHead& head : lists)
        if (!IsListWellFormed(head, listed)) return false;
    for (const TakeListHead& head : trackLists)
        if (!IsListWellFormed(head, listed)) return false;
    return true;
}

// ---------------------------------------------------------------- lists

uint16_t CTakeEventTable::TakeFree() {
    TakeListHead& free = lists[kFreeList];
    if (IsListEmpty(free)) return kNoEntry;
    uint16_t taken = free.first;
    TakeEntry* entry = Entry(taken);
    if (!entry) return kNoEntry;
    // Taking the only entry must clear both ends; moving just the head would leave last pointing
    // at an entry already handed out.
    if (free.first == free.last || free.count == 1) {
        free.first = free.last = kNoEntry;
        free.count = 0;
    } else {
        free.first = entry->next;
        if (TakeEntry* head = Entry(free.first)) head->prev = kNoEntry;
        --free.count;
    }
    entry->prev = entry->next = kNoEntry;
    return taken;
}

// The index must lie inside the pool and the entry must already be out of its former list, because
// its links are overwritten here unread.
void CTakeEventTable::Append(TakeListHead& list, uint16_t index) {
    TakeEntry& entry = events[index];
    TakeEntry* tail = IsListEmpty(list) ? nullptr : Entry(list.last);
    if (!tail) {
        entry.prev = entry.next = kNoEntry;
        list.first = list.last = index;
        list.count = 1;
        return;
    }
    tail->next = index;
    entry.prev = list.last;
    entry.next = kNoEntry;
    ++list.count;
    list.last = index;
}

// Leaves the removed entry's own links as they were; the caller relinks it, as AddEvent does with
// Append.
void CTakeEventTable::Remove(TakeListHead& list, uint16_t index) {
    if (IsListEmpty(list)) return;
    TakeEntry* entry = Entry(index);
    if (!entry) return;
    if (list.first == list.last || list.count == 1) {
        if (index == list.first) {
            list.first = list.last = kNoEntry;
            list.count = 0;
        }
        return;
    }
    if (index == list.first) {
        list.first = entry->next;
        if (TakeEntry* head = Entry(list.first)) head->prev = kNoEntry;
        --list.count;
        return;
    }
    if (index == list.last) {
        list.last = entry->prev;
        if (TakeEntry* tail = Entry(list.last)) tail->next = kNoEntry;
        --list.count;
        return;
    }
    bool found = false;
    // An inner entry is unlinked only after a walk proves it is on this list. Otherwise its
    // neighbours in some other list would be joined and this list's count would be wrong.
    ForEachInList(list, [&](uint16_t i, TakeEntry&) { found = found || i == index; });
    if (!found) return;
    if (TakeEntry* before = Entry(entry->prev)) before->next = entry->next;
    if (TakeEntry* after = Entry(entry->next)) after->prev = entry->prev;
    --list.count;
}

// Every failure returns before the first link is written, so the caller can still put the entry
// elsewhere.
bool CTakeEventTable::LinkEventSorted(TakeListHead& list, uint16_t s) {
    TakeEntry* entry = Entry(s);
    if (!entry) return false;
    const uint32_t key = entry->position;

    if (IsListEmpty(list)) {
        entry->prev = entry->next = kNoEntry;
        list.first = list.last = s;
        list.count = 1;
        return true;
    }

    const uint16_t f = list.first;
    const uint16_t l = list.last;
    TakeEntry* head = Entry(f);
    TakeEntry* tail = Entry(l);
    if (!head || !tail) return false;

    auto linkBeforeHead = [&] {
        head->prev = s;
        entry->prev = kNoEntry;
        entry->next = f;
        list.first = s;
    };
    auto linkAfterTail = [&] {
        tail->next = s;
        entry->next = kNoEntry;
        entry->prev = l;
        list.last = s;
    };

    // A single entry is both head and tail, so the new one goes to one side of it; an equal
    // position goes behind.
    if (f == l || list.count == 1) {
        if (key < head->position) {
            linkBeforeHead();
        } else {
            head->next = s;
            entry->next = kNoEntry;
            entry->prev = f;
            list.last = s;
        }
        list.count = 2;
        return true;
    }

    // Find the entry P after which s goes, walking from the nearer end.
    const uint16_t c = list.count;
    constexpr uint16_t kBeforeHead = kNoEntry;
    uint16_t p = kBeforeHead;
    if (key < head->position) {
        p = kBeforeHead;
    } else if (key >= tail->position) {
        p = l;
    } else if (key - head->position < tail->position - key) {
        // Both differences are non-negative here, as the key lies between the ends. With ends 100
        // and 900, key 200 is 100 from the head and 700 from the tail, so the walk starts at the
        // head.
        uint16_t cur = f;
        bool found = false;
        for (uint32_t step = 0; step + 1 < c; ++step) {
            const TakeEntry* e = Entry(cur);
            const TakeEntry* n = e ? Entry(e->next) : nullptr;
            if (!n) return false;
            // Requiring the next position to be strictly greater puts the new entry behind its
            // equals: among 100, 200, 200, 300, key 200 skips the first 200 and stops at the
            // second.
            if (e->position <= key && n->position > key) {
                p = cur;
                found = true;
                break;
            }
            cur = e->next;
        }
        if (!found) p = cur;  // the next of the last entry examined
    } else {
        // A tie walks from the tail too.
        uint16_t cur = l;
        bool found = false;
        for (uint32_t step = 0; step + 1 < c; ++step) {
            const TakeEntry* e = Entry(cur);
            const TakeEntry* before = e ? Entry(e->prev) : nullptr;
            if (!before) return false;
            if (before->position <= key && e->position > key) {
                p = e->prev;
                found = true;
                break;
            }
            cur = e->prev;
        }
        if (!found) p = kBeforeHead;
    }

    if (p == kBeforeHead) {
        linkBeforeHead();
        ++list.count;
        return true;
    }
    if (p == l) {
        linkAfterTail();
        ++list.count;
        return true;
    }

    // Any other entry must lie on the list, short of its tail.
    uint16_t cur = f;
    // The tail walk finds p through prev links, which may disagree with the next links, so p must
    // also be reachable from the head before anything is linked behind it.
    bool reachable = false;
    for (uint32_t step = 0; step + 1 < c; ++step) {
        if (cur == p) {
            reachable = true;
            break;
        }
        const TakeEntry* e = Entry(cur);
        if (!e) break;
        cur = e->next;
    }
    TakeEntry* after = Entry(p);
    if (!reachable || !after) return false;
    const uint16_t oldNext = after->next;
    TakeEntry* follower = Entry(oldNext);
    if (!follower) return false;
    entry->prev = p;
    entry->next = oldNext;
    after->next = s;
    follower->prev = s;
    ++list.count;
    return true;
}

BlockRange CTakeEventTable::GetExtent(uint8_t slot) const {
    if (slot >= trackLists.size()) return {};
    bool any = false;
    uint32_t first = 0;
    uint64_t end = 0;
    ForEachInList(trackLists[slot], [&](uint16_t, const TakeEntry& e) {
        // Inactive entries stay in the list but do not widen the extent.
        if (!e.IsActive()) return;
        const uint64_t entryEnd = uint64_t(e.position) + e.length;
        if (!any || e.position < first) first = e.position;
        end = std::max(end, entryEnd);
        any = true;
    });
    if (!any) return {};
    // A damaged length must not wrap the end below the start.
    return {first, uint32_t(std::min<uint64_t>(end, UINT32_MAX))};
}

void CTakeEventTable::CollectTakeRanges(uint8_t slot, std::vector<std::unique_ptr<BlockRange>>& ranges) const {
    // Adds to what the vector already holds, and an unknown slot leaves it untouched.
    if (slot >= trackLists.size()) return;
    ForEachInList(trackLists[slot], [&](uint16_t, const TakeEntry& e) {
        if (!e.IsActive()) return;
        // A damaged length must not wrap the end below the start.
        const uint64_t end = std::min<uint64_t>(uint64_t(e.position) + e.length, UINT32_MAX);
        ranges.push_back(std::make_unique<BlockRange>(e.position, uint32_t(end)));
    });
}

bool CTakeEventTable::AddEvent(TakeEntry& entry) {
    if (entry.track >= trackCount || entry.vtrack >= vtrackCount) return false;
    // Track 2, virtual track 3 with 8 per track gives slot 19; the marker below gets them back as
    // 19 / 8 and 19 % 8.
    const uint8_t s = uint8_t(entry.track * vtrackCount + entry.vtrack);
    if (s >= trackLists.size()) return false;

    if (!IsListEmpty(trackLists[s])) {
        const BlockRange extent = GetExtent(s);
        const uint64_t takeEnd = uint64_t(entry.position) + entry.length;
        // The marker spans old and new together: old material 100 to 300 and a take at 200 of
        // length 400 give position 100 and length 500.
        const uint32_t start = std::min(entry.position, extent.first);
        const uint32_t end = uint32_t(std::min<uint64_t>(std::max<uint64_t>(takeEnd, extent.end), UINT32_MAX));

        const uint16_t m = TakeFree();
        if (m == kNoEntry) return false;
        TakeEntry marker;
        marker.track = uint8_t(s / vtrackCount);
        marker.vtrack = uint8_t(s % vtrackCount);
        marker.flags = kHistoryMarkerFlags;
        marker.modeCode = 0;
        // The marker and the history copy that follows it carry the same group number.
        marker.group = groupCounter;
        marker.prev = marker.next = 0;
        marker.position = start;
        marker.length = end - start;
        events[m] = marker;
        Append(lists[kHistoryList], m);
    }

    const uint16_t h = TakeFree();
    if (h == kNoEntry) return false;
    entry.group = groupCounter;
    events[h] = entry;
    Append(lists[kHistoryList], h);

    TakeListHead& list = trackLists[s];
    if (!IsListEmpty(list)) {
        std::vector<uint16_t> old;
        // The indices are gathered first, since the loop below changes both the list and the
        // entries' links.
        ForEachInList(list, [&](uint16_t k, const TakeEntry&) { old.push_back(k); });
        for (uint16_t k : old) {
            // Remove needs the entry's links, so it must run before Append overwrites them.
            Remove(list, k);
            events[k].position = 0;
            Append(lists[kFreeList], k);
        }
    }

    // Drawn after the old entries were released, so replacing a single take needs only two entries
    // free beforehand, for the marker and the history copy.
    const uint16_t t = TakeFree();
    if (t == kNoEntry) return false;
    events[t] = entry;
    if (!LinkEventSorted(list, t)) {
        // Never leave an entry in no list.
        Append(lists[kFreeList], t);
        return false;
    }
    // Reached only once the take is linked, so a failed call does not mark the slot as used.
    usedTracks.set(s);
    return true;
}

}  // namespace QVLib::QV
