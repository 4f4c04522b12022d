#pragma once

// Writes a song's take-event file, "TAKE_EVT.QV0", byte by byte from its
// layout, so that card tests can build songs without the classes under
// test. Every multi-byte field is little-endian:
//
//   0    64 bytes   header: 48 raw bytes, tracks T (u8), virtual tracks V (u8),
//                   entry count N (u16), cluster size (u32), two u32 not read
//   64   4 × 8      history, free, list 2, list 3: first, last, count, reserved
//   96   T × V × 8  one list head per virtual track index (track × V + vtrack)
//   ...  N × 32     the take entries
//   ...             any trailing bytes
//
// Start from EmptyTakeEvents (every entry free), put takes into virtual
// tracks with AddTakes, and set any field directly to build a damaged file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/TakeEventTable.h"

namespace QVTest {

struct TakeEventFileContent {
    std::array<uint8_t, 48> rawHeader{};  // bytes 0 to 47
    uint8_t trackCount = 8;
    uint8_t vtrackCount = 8;
    std::optional<uint16_t> eventCount;  // the header's N; entries.size() when unset
    uint32_t clusterSize = 16384;
    uint32_t header56 = 0;
    uint32_t header60 = 0;
    QVLib::QV::TakeListHead lists[4];                 // history, free, list 2, list 3
    std::vector<QVLib::QV::TakeListHead> trackLists;  // missing heads are written empty
    std::vector<QVLib::QV::TakeEntry> entries;
    std::vector<uint8_t> trailing;  // bytes after the entries
};

// eventCount entries, all of them chained into the free list; empty history,
// list 2, list 3 and T × V virtual track lists.
TakeEventFileContent EmptyTakeEvents(uint16_t eventCount, uint8_t tracks = 8, uint8_t vtracks = 8);

// A take to put into a virtual track.
struct TakeSpec {
    uint32_t position = 0;
    uint32_t length = 0;
    uint16_t take = 0;    // first cluster of the take's data
    uint32_t offset = 0;  // block within the take
    uint8_t flags = 0;    // 0x20 inactive
    uint8_t modeCode = 0;
    uint16_t group = 0;
};

// Takes entries from the head of the free list, fills them from the specs
// (track and vtrack from the slot) and appends them to the virtual track's
// list in the order given: give them in ascending position. Returns their
// indices. Fails the test when the free list runs out.
std::vector<uint16_t> AddTakes(TakeEventFileContent& content, unsigned slot, const std::vector<TakeSpec>& takes);

// Makes `head` the list of the given entries, in order, and links them.
void LinkEntries(TakeEventFileContent& content, QVLib::QV::TakeListHead& head, const std::vector<uint16_t>& indices);

// The file's bytes.
std::vector<uint8_t> TakeEventFileBytes(const TakeEventFileContent& content);

// Writes the file into a song folder, given by its host path (created when
// missing), and returns the file's host path.
std::string WriteTakeEventFile(const std::string& songFolderHostPath, const TakeEventFileContent& content);

}  // namespace QVTest
