// The take lists in memory: adding takes, sorted linking and extents.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "card/TakeEventTable.h"

namespace QVLib::QV {
namespace {

// Checks how the table moves its entries between the free list, the history list and the virtual
// tracks' lists. A list is a head with first, last and count plus prev and next indices kept in
// the entries, so an entry can stand in one list at a time. MakeTable gives a table whose entries
// are free, Populate then puts the lowest ones into virtual tracks by writing the links directly,
// and the tests call AddEvent, LinkEventSorted or GetExtent on the result. Indices, Positions and
// ExpectConsistent read the lists back by walking them.
struct Take {
    uint32_t position;
    uint32_t length;
    uint8_t flags = 0;
};

SongInfo EightTrackRecord() {
    SongInfo record;
    record.trackCount = 8;
    record.vtrackCount = 8;
    return record;
}

// A table of n entries, all of them free, with 8 × 8 empty virtual tracks.
CTakeEventTable MakeTable(uint16_t n) {
    CTakeEventTable table(-1, "Mesval:Qv0", EightTrackRecord(), 0);
    table.SetTrackCounts(8, 8);
    table.SetTakeCapacity(n);
    table.Reset();
    table.lists[2] = table.lists[3] = TakeListHead{kNoEntry, kNoEntry, 0, 0};
    return table;
}

// Chains the given entries, in order, into `head`.
void Chain(CTakeEventTable& table, TakeListHead& head, const std::vector<uint16_t>& indices) {
    head.first = indices.empty() ? kNoEntry : indices.front();
    head.last = indices.empty() ? kNoEntry : indices.back();
    head.count = uint16_t(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        TakeEntry& e = table.events[indices[i]];
        e.prev = i == 0 ? kNoEntry : indices[i - 1];
        e.next = i + 1 == indices.size() ? kNoEntry : indices[i + 1];
    }
}

// Puts takes into virtual tracks: entries 0, 1, ... in the order given, the
// rest stay in the free list in ascending order.
void Populate(CTakeEventTable& table, const std::map<uint8_t, std::vector<Take>>& tracks) {
    uint16_t next = 0;
    // The map yields slots in ascending order, so entry numbers follow the slots: two takes for
    // slot 0 and one for slot 8 become entries 0, 1 and 2. The table needs at least as many
    // entries as there are takes.
    for (const auto& [slot, takes] : tracks) {
        std::vector<uint16_t> indices;
        for (const Take& take : takes) {
            TakeEntry& e = table.events[next];
            // Slot 9 gives track 1, virtual track 1. The split holds for 8 virtual tracks per
            // track, as MakeTable sets.
            e.track = uint8_t(slot / 8);
            e.vtrack = uint8_t(slot % 8);
            e.flags = take.flags;
            e.position = take.position;
            e.length = take.length;
            // A distinct number per entry, away from the 77 of NewTake, tells an old entry's
            // remains from a new take.
            e.take = 1000 + next;
            indices.push_back(next++);
        }
        Chain(table, table.trackLists[slot], indices);
        table.usedTracks.set(slot);
    }
    std::vector<uint16_t> free;
    for (uint16_t i = next; i < table.events.size(); ++i) free.push_back(i);
    // Needed even when no entry is left: the empty vector resets a head that would still count the
    // entries just handed out.
    Chain(table, table.lists[kFreeList], free);
}

std::vector<uint16_t> Indices(const CTakeEventTable& table, const TakeListHead& head) {
    std::vector<uint16_t> out;
    table.ForEachInList(head, [&](uint16_t i, const TakeEntry&) { out.push_back(i); });
    return out;
}

std::vector<uint32_t> Positions(const CTakeEventTable& table, const TakeListHead& head) {
    std::vector<uint32_t> out;
    table.ForEachInList(head, [&](uint16_t, const TakeEntry& e) { out.push_back(e.position); });
    return out;
}

// Every entry in exactly one list, links both ways, counts right, virtual
// track lists sorted.
void ExpectConsistent(const CTakeEventTable& table) {
    // A multiset, because an entry linked into two lists must count twice; a plain set would hide
    // it.
    std::multiset<uint16_t> seen;
    auto check = [&](const TakeListHead& head, bool sorted) {
        std::vector<uint16_t> indices = Indices(table, head);
        // An empty head may still hold a nonzero count, since a missing first or last entry is
        // enough to make it empty, so the count is compared only for a list with entries.
        EXPECT_EQ(indices.size(), IsListEmpty(head) ? 0u : head.count);
        if (indices.empty()) return;
        EXPECT_EQ(indices.back(), head.last);
        for (size_t i = 0; i < indices.size(); ++i) {
            seen.insert(indices[i]);
            EXPECT_EQ(table.events[indices[i]].prev, i == 0 ? kNoEntry : indices[i - 1]);
            if (sorted && i > 0) {
                EXPECT_LE(table.events[indices[i - 1]].position, table.events[indices[i]].position);
            }
        }
    };
    check(table.lists[kHistoryList], false);
    check(table.lists[kFreeList], false);
    for (const TakeListHead& head : table.trackLists) check(head, true);
    // A count of 0 is an entry lost from the lists, 2 or more one that is linked twice.
    for (uint16_t i = 0; i < table.events.size(); ++i) EXPECT_EQ(seen.count(i), 1u) << "entry " << i;
}

// The group is not set here, because AddEvent stamps it from the table's groupCounter.
TakeEntry NewTake(uint8_t track, uint8_t vtrack, uint32_t position, uint32_t length) {
    TakeEntry e;
    e.track = track;
    e.vtrack = vtrack;
    e.modeCode = 1;
    e.take = 77;
    e.offset = 3;
    e.position = position;
    e.length = length;
    e.prev = e.next = 0x1234;  // whatever the caller left; the links are the table's
    return e;
}

TEST(TakeEventTable, ConstructionTakesCountsFromTheRecordAndHasNoArrays) {
    SongInfo record;
    record.trackCount = 4;
    record.vtrackCount = 8;
    CTakeEventTable table(-3, "Mesval:Qv0", record, 0);
    EXPECT_EQ(table.trackCount, 4);
    EXPECT_EQ(table.vtrackCount, 8);
    EXPECT_EQ(table.clusterSize, 16384u);
    EXPECT_TRUE(table.trackLists.empty());
    EXPECT_TRUE(table.events.empty());
    EXPECT_EQ(table.eventCount, 0);
    EXPECT_EQ(table.groupCounter, 0);
    EXPECT_TRUE(table.usedTracks.none());
    // A new table's heads are zeros, not kNoEntry. First and last then name entry 0, and only the
    // count of 0 marks the list as empty.
    for (const TakeListHead& head : table.lists) EXPECT_EQ(head, (TakeListHead{0, 0, 0, 0}));
}

TEST(TakeEventTable, TakeCapacityChainsEveryEntryIntoTheFreeList) {
    CTakeEventTable table = MakeTable(3);
    EXPECT_EQ(table.lists[kFreeList], (TakeListHead{0, 2, 3, 0}));
    EXPECT_EQ(Indices(table, table.lists[kFreeList]), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(table.events[0].prev, kNoEntry);
    EXPECT_EQ(table.events[2].next, kNoEntry);

    // Capacity 0 must give kNoEntry at both ends, as there is no entry 0 to point to.
    table.SetTakeCapacity(0);
    EXPECT_EQ(table.lists[kFreeList], (TakeListHead{kNoEntry, kNoEntry, 0, 0}));
    EXPECT_TRUE(table.events.empty());
}

TEST(TakeEventTable, BitsPerSampleFollowTheRecordingMode) {
    // Codes past 4 have no sample size and give 0 bits, so a caller has to expect 0.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 16}, {1, 8}, {2, 6}, {3, 5}, {4, 4}, {5, 0}, {255, 0}};
    for (auto [mode, bits] : cases) {
        SongInfo record = EightTrackRecord();
        record.modeCode = mode;
        EXPECT_EQ(CTakeEventTable(0, "", record, 0).GetBitsPerSample(), bits) << int(mode);
    }
}

// ---------------------------------------------------------------- AddEvent

TEST(TakeEventTable, AddToAnEmptyVirtualTrack) {
    CTakeEventTable table = MakeTable(10);
    table.groupCounter = 5;
    TakeEntry take = NewTake(2, 3, 400, 3000);

    ASSERT_TRUE(table.AddEvent(take));

    // AddEvent writes the group into the caller's take as well as into the table.
    EXPECT_EQ(take.group, 5);
    const uint8_t slot = 2 * 8 + 3;
    // An empty virtual track costs two entries and needs no marker: entry 0 becomes the history
    // copy, entry 1 the take in the track, and 8 of 10 stay free.
    EXPECT_EQ(table.lists[kFreeList].count, 8);
    EXPECT_EQ(Indices(table, table.lists[kHistoryList]), (std::vector<uint16_t>{0}));
    EXPECT_EQ(table.trackLists[slot], (TakeListHead{1, 1, 1, 0}));
    EXPECT_TRUE(table.IsTrackUsed(slot));
    for (uint16_t i : {0, 1}) {
        TakeEntry expected = take;
        // Each of the two stands alone in its list, so the caller's 0x1234 links must have been
        // replaced by kNoEntry.
        expected.prev = expected.next = kNoEntry;
        EXPECT_EQ(table.events[i], expected) << i;
    }
    ExpectConsistent(table);
}

// The marker covers the span from the lower start to the higher end of the old active takes and
// the new one. Old takes from 100 to 3900 with a new one from 150 to 650 give 100 to 3900. If the
// old takes are all inactive their extent is 0 to 0, which pulls the start down to 0.
struct ReplaceCase {
    const char* name;
    uint16_t poolSize;
    std::vector<Take> old;
    Take added;
    uint32_t markerFirst, markerEnd;
    std::vector<uint16_t> freeAfter;
    uint16_t newIndex;
};

// Entries 0 to 2 hold the old takes, so the marker gets 3 and the history copy 4. The old ones
// then go to the tail of the free list before the new take draws its entry from the front. With 10
// entries that is 5; with 5 entries the free list is empty by then, and only this order lets the
// take reuse entry 0.
TEST(TakeEventTable, AddToAVirtualTrackWithTakesFilesAMarkerAndFreesTheOldOnes) {
    // clang-format off
    const ReplaceCase cases[] = {
        {"new take spans the old", 10, {{100, 50}, {200, 50}, {300, 50}}, {150, 500}, 100, 650,
         {6, 7, 8, 9, 0, 1, 2}, 5},
        {"old takes extend past the new one", 10, {{100, 50}, {200, 50}, {3000, 900}}, {150, 500}, 100, 3900,
         {6, 7, 8, 9, 0, 1, 2}, 5},
        {"new take starts before the old", 10, {{100, 50}, {200, 50}, {300, 50}}, {20, 30}, 20, 350,
         {6, 7, 8, 9, 0, 1, 2}, 5},
        {"all old takes inactive", 10, {{100, 50, 0x20}, {200, 50, 0x20}, {300, 50, 0x20}}, {150, 500}, 0, 650,
         {6, 7, 8, 9, 0, 1, 2}, 5},
        // The third entry is the first old one released.
        {"exactly two free entries", 5, {{100, 50}, {200, 50}, {300, 50}}, {150, 500}, 100, 650, {1, 2}, 0},
    };
    // clang-format on
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTakeEventTable table = MakeTable(c.poolSize);
        Populate(table, {{9, c.old}});
        table.groupCounter = 4;
        TakeEntry take = NewTake(1, 1, c.added.position, c.added.length);

        ASSERT_TRUE(table.AddEvent(take));

        const uint16_t marker = 3, copy = 4;
        EXPECT_EQ(Indices(table, table.lists[kHistoryList]), (std::vector<uint16_t>{marker, copy}));
        const TakeEntry& m = table.events[marker];
        EXPECT_EQ(m.track, 1);
        EXPECT_EQ(m.vtrack, 1);
        // Includes 0x20, the bit that makes an entry inactive for GetExtent.
        EXPECT_EQ(m.flags, 0xa0);
        EXPECT_EQ(m.modeCode, 0);
        EXPECT_EQ(m.group, 4);
        EXPECT_EQ(m.position, c.markerFirst);
        EXPECT_EQ(m.length, c.markerEnd - c.markerFirst);
        // The OR is zero only if each of the four fields is zero.
        EXPECT_EQ(m.take | m.offset | m.reserved | m.reserved2, 0u);
        EXPECT_EQ(table.events[copy].position, c.added.position);
        EXPECT_EQ(table.events[copy].group, 4);

        EXPECT_EQ(Indices(table, table.lists[kFreeList]), c.freeAfter);
        for (uint16_t old : {0, 1, 2}) {
            if (old == c.newIndex) continue;
            // Releasing an entry clears its position but not its take number, so a free entry
            // still carries old data.
            EXPECT_EQ(table.events[old].position, 0u) << old;
            EXPECT_EQ(table.events[old].take, 1000u + old) << "other fields stay";
        }
        EXPECT_EQ(Indices(table, table.trackLists[9]), (std::vector<uint16_t>{c.newIndex}));
        EXPECT_EQ(table.events[c.newIndex].position, c.added.position);
        EXPECT_EQ(table.events[c.newIndex].take, 77u);
        ExpectConsistent(table);
    }
}

// Entries are drawn one by one: marker if the virtual track has takes, history copy, then the take
// itself. A failure leaves the earlier ones filed, so with one free entry the history has grown by
// 1 although AddEvent gives false. A caller that needs the old state must keep a copy of the
// table.
TEST(TakeEventTable, AddFailsWhenTheFreeListRunsOut) {
    struct Case {
        const char* name;
        uint16_t poolSize;
        std::vector<Take> old;
        size_t historyAfter;  // entries already filed when the failure came
    };
    const Case cases[] = {
        {"no free entry, virtual track with takes", 1, {{0, 10}}, 0},
        {"one free entry, virtual track with takes", 2, {{0, 10}}, 1},
        {"one free entry, empty virtual track", 1, {}, 1},
        {"no entries at all", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTakeEventTable table = MakeTable(c.poolSize);
        if (!c.old.empty()) Populate(table, {{5, c.old}});
        const CTakeEventTable before = table;
        TakeEntry take = NewTake(0, 5, 50, 100);

        EXPECT_FALSE(table.AddEvent(take));
        EXPECT_EQ(Indices(table, table.lists[kHistoryList]).size(), c.historyAfter);
        if (c.historyAfter == 0) {
            EXPECT_EQ(table.events, before.events);
            EXPECT_EQ(table.trackLists, before.trackLists);
        }
    }
}

TEST(TakeEventTable, AddRefusesAVirtualTrackOutsideTheTable) {
    CTakeEventTable table = MakeTable(10);
    table.SetTrackCounts(4, 8);
    const CTakeEventTable before = table;
    // Track and virtual track must be checked separately: 0 and 8 would give slot 0 * 8 + 8 = 8,
    // which lies inside the 32 slots but belongs to track 1.
    for (auto [track, vtrack] : {std::pair{4, 0}, {0, 8}, {31, 255}}) {
        TakeEntry take = NewTake(uint8_t(track), uint8_t(vtrack), 0, 100);
        EXPECT_FALSE(table.AddEvent(take));
    }
    EXPECT_EQ(table.events, before.events);
    EXPECT_EQ(table.lists[kFreeList], before.lists[kFreeList]);
}

TEST(TakeEventTable, AddingTakesInTurnKeepsEveryEntryInOneList) {
    CTakeEventTable table = MakeTable(12);
    Populate(table, {{0, {{0, 10}, {20, 10}}}, {8, {{5, 5}}}});
    // A plain copy is a full backup because the links are indices into the table's own entries,
    // not pointers.
    const CTakeEventTable backup = table;
    for (uint8_t slot : {0, 8, 0, 63}) {
        table.groupCounter = uint16_t(table.groupCounter + 1);
        TakeEntry take = NewTake(slot / 8, slot % 8, 7, 70);
        ASSERT_TRUE(table.AddEvent(take)) << int(slot);
        ExpectConsistent(table);
    }
    // Three adds to virtual tracks with takes file a marker and a copy each, and the add to empty
    // slot 63 files a copy alone: 3 * 2 + 1 = 7.
    EXPECT_EQ(Indices(table, table.lists[kHistoryList]).size(), 7u);
    // The backup copy is untouched: the import restores it on failure.
    EXPECT_EQ(Indices(backup, backup.lists[kHistoryList]).size(), 0u);
    EXPECT_EQ(Positions(backup, backup.trackLists[0]), (std::vector<uint32_t>{0, 20}));
}

// ---------------------------------------------------------------- LinkEventSorted

struct LinkCase {
    const char* name;
    std::vector<uint32_t> positions;  // the list, head to tail
    uint32_t key;
    std::vector<uint16_t> order;  // indices after linking; the new entry is 9
};

// The walk starts from the end whose position is nearer the key. In the unsorted list 0, 8, 3, 10
// the key 5 is 5 away from both ends, so it goes from the tail and stops after the 3; key 4 is
// nearer the head and stops before the 8.
TEST(TakeEventTable, LinkSortedPutsTheEntryAfterEveryEqualOrLowerPosition) {
    const LinkCase cases[] = {
        {"empty list", {}, 4, {9}},
        {"equal to a one-entry list", {7}, 7, {0, 9}},
        {"below a one-entry list", {7}, 6, {9, 0}},
        {"after the second of two equal", {2, 5, 5, 10}, 5, {0, 1, 2, 9, 3}},
        {"equal to the tail", {2, 5, 5, 10}, 10, {0, 1, 2, 3, 9}},
        {"below the head", {2, 5, 5, 10}, 1, {9, 0, 1, 2, 3}},
        {"between, nearer the tail", {2, 5, 5, 10}, 7, {0, 1, 2, 9, 3}},
        {"between, nearer the head", {2, 5, 5, 10, 30}, 3, {0, 9, 1, 2, 3, 4}},
        {"equal to the head", {2, 5, 5, 10}, 2, {0, 9, 1, 2, 3}},
        // An unsorted list shows the walk: a tie searches from the tail.
        {"tie walks from the tail", {0, 8, 3, 10}, 5, {0, 1, 2, 9, 3}},
        {"nearer the head walks from the head", {0, 8, 3, 10}, 4, {0, 9, 1, 2, 3}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTakeEventTable table = MakeTable(10);
        std::vector<uint16_t> indices;
        for (uint16_t i = 0; i < c.positions.size(); ++i) {
            table.events[i].position = c.positions[i];
            indices.push_back(i);
        }
        TakeListHead list;
        // The entries are still chained in the free list too, whose links this overwrites, so the
        // test checks its own list and not the whole table.
        Chain(table, list, indices);
        table.events[9].position = c.key;

        ASSERT_TRUE(table.LinkEventSorted(list, 9));

        EXPECT_EQ(Indices(table, list), c.order);
        EXPECT_EQ(list.count, c.order.size());
        EXPECT_EQ(list.first, c.order.front());
        EXPECT_EQ(list.last, c.order.back());
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(table.events[c.order[i]].prev, i == 0 ? kNoEntry : c.order[i - 1]);
    }
}

TEST(TakeEventTable, LinkSortedLinksNothingIntoADamagedList) {
    CTakeEventTable table = MakeTable(10);
    const uint32_t positions[] = {0, 10, 20, 30};
    for (uint16_t i = 0; i < 4; ++i) table.events[i].position = positions[i];
    TakeListHead list;
    Chain(table, list, {0, 1, 2, 3});
    table.events[1].next = 3;  // entry 2 is reachable backwards only
    // Position 25 belongs between 20 and 30, right where the forward and backward links disagree.
    table.events[9].position = 25;
    const CTakeEventTable before = table;
    const TakeListHead listBefore = list;

    EXPECT_FALSE(table.LinkEventSorted(list, 9));
    EXPECT_EQ(list, listBefore);
    // A refused link must leave the entries as they were, the new one included.
    EXPECT_EQ(table.events, before.events);

    // A broken backward link stops the walk as well.
    table.events[3].prev = kNoEntry;
    EXPECT_FALSE(table.LinkEventSorted(list, 9));
    EXPECT_EQ(list, listBefore);
}

// ---------------------------------------------------------------- GetExtent

TEST(TakeEventTable, ExtentSpansTheActiveEntries) {
    struct Case {
        const char* name;
        std::vector<Take> takes;
        BlockRange extent;
    };
    const Case cases[] = {
        {"no entries", {}, {0, 0}},
        {"one take", {{100, 3000}}, {100, 3100}},
        {"inactive entries are skipped", {{10, 5, 0x20}, {100, 50}, {200, 20}, {900, 100, 0xa0}}, {100, 220}},
        {"all inactive", {{10, 5, 0x20}, {20, 5, 0x20}}, {0, 0}},
        {"the longest take sets the end", {{0, 1000}, {10, 20}}, {0, 1000}},
        {"an end past 32 bits stops at the largest block", {{0xFFFFFF00u, 0x1000}}, {0xFFFFFF00u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTakeEventTable table = MakeTable(10);
        if (!c.takes.empty()) Populate(table, {{12, c.takes}});
        // An entry is skipped if its flags contain 0x20, so 0xa0 counts as inactive too. In the
        // overflow case 0xFFFFFF00 + 0x1000 would wrap to 0xF00, an end before the start, hence
        // the stop at 0xFFFFFFFF.
        EXPECT_EQ(table.GetExtent(12), c.extent);
    }
}

TEST(TakeEventTable, ExtentWalksAreBounded) {
    CTakeEventTable table = MakeTable(4);
    Populate(table, {{3, {{10, 10}, {30, 10}}}});
    // Entries 0 and 1 now point at each other. The walk must still end, with the extent of both:
    // 10 to 20 and 30 to 40 give 10 to 40.
    table.events[1].next = 0;  // a cycle made in memory
    EXPECT_EQ(table.GetExtent(3), (BlockRange{10, 40}));
    // With 8 × 8 virtual tracks the last slot is 63, so 64 is the first one outside.
    EXPECT_EQ(table.GetExtent(64), (BlockRange{0, 0}));
    EXPECT_EQ(table.GetExtent(255), (BlockRange{0, 0}));

    // Emptiness is judged by first, last and count alike.
    TakeListHead& head = table.trackLists[3];
    // In turn: count 0 with valid ends, no first entry, no last entry. Each alone makes the list
    // empty, whatever the other fields say.
    for (TakeListHead empty :
         {TakeListHead{0, 1, 0, 0}, TakeListHead{kNoEntry, 1, 2, 0}, TakeListHead{0, kNoEntry, 2, 0}}) {
        head = empty;
        EXPECT_EQ(table.GetExtent(3), (BlockRange{0, 0}));
    }
}

}  // namespace
}  // namespace QVLib::QV
