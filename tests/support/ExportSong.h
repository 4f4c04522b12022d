#pragma once

// Songs for export tests: written onto a test card as the recorder lays
// them out (song folder, take-event file, take data), and what the recorder
// plays on each virtual track by the rules, computed independently of the
// track reader: silence outside takes, in inactive and too short takes and
// before a take that the segment starts inside; fades at the ends of every
// take that plays; compressed takes decoded with the carry running on only
// between played takes that abut.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "support/TakeDataImage.h"
#include "support/TestVolume.h"
#include "wavefile/BlockRange.h"

namespace QVTest {

// One take entry of a virtual track.
struct SongTake {
    uint8_t slot = 0;  // track × 8 + virtual track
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
    // Each slot's entries in ascending position; they form its list in this order.
    std::vector<SongTake> takes;
};

uint8_t BitsOfMode(uint8_t modeCode);

// The song folder's path inside the card volume's folder.
std::string SongFolderRel(uint16_t songNumber);

// Writes the card's disk information and the song (an 8-track model) with
// its take-event file and take data.
void WriteSong(const TestVolume& card, const SongSpec& song, const TakeDataImage& data);

// Opens the card in the core's volume and folder and loads the song, as
// the application does. A card or song that does not open is reported as
// a failure, and the core has no song.
void OpenSong(QVLib::QV::CConverterCore& core, uint16_t songNumber);

// The samples of one virtual track over a segment, by the rules. Entries of
// the slot must not overlap.
std::vector<int16_t> ExpectedTrack(const SongSpec& song, const TakeDataImage& data, uint8_t slot,
                                   const QVLib::QV::BlockRange& segment);

}  // namespace QVTest
