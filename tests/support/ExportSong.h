#pragma once

// A song for export tests: its take entries, built into an in-memory
// take-event table, and what the recorder plays on each virtual track by
// the rules (silence outside takes, in inactive and too short takes, and
// before a take the segment starts inside; fades at the ends of every take
// that plays; compressed takes decoded with the carry running on only
// between takes that abut), computed independently of the track reader.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/BlockRange.h"
#include "card/TakeEventTable.h"
#include "support/TakeDataImage.h"

namespace QVTest {

struct TakeSpec {
    uint8_t slot = 0;
    uint32_t position = 0;
    uint32_t length = 0;
    uint16_t take = 0;  // first cluster
    uint32_t offset = 0;
    uint8_t flags = 0;
};

struct SongSpec {
    uint16_t songNumber = 1;
    uint8_t rateCode = 0;
    uint8_t modeCode = 0;
    uint32_t clusterSize = 16384;
    // In list order; each slot's entries sorted by position.
    std::vector<TakeSpec> takes;
};

uint8_t BitsOfMode(uint8_t modeCode);

// The table that loading the song's take-event file gives: 8 tracks of 8
// virtual tracks, one entry per take in the order given.
std::unique_ptr<QVLib::QV::CTakeEventTable> MakeTakeEventTable(const SongSpec& song, int32_t volume,
                                                               const std::string& folder = "Mesval:Qv0");

// The samples of one virtual track over a segment, by the rules. Entries of
// the slot must not overlap.
std::vector<int16_t> ExpectedTrack(const SongSpec& song, const TakeDataImage& data, uint8_t slot,
                                   const QVLib::QV::BlockRange& segment);

// Host path, inside the card volume's folder, of the song folder.
std::string SongFolderRel(uint16_t songNumber);

}  // namespace QVTest
