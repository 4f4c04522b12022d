#pragma once

#include <array>
#include <cstdint>
#include <map>

namespace QVLib::QV {

// One song of the card, as read from its song-information file. A plain
// value: the song list holds one per song, the open song a copy.
struct SongInfo {
    uint16_t songNumber = 0;           // from the song folder's name
    std::array<char, 32> name{};       // as stored; not terminated
    uint8_t modelIndex = 0;            // row 0 to 6 of the model table; 7 when not recognised
    std::array<char, 16> modelName{};  // first 15 bytes as stored, then a zero byte
    uint8_t rateCode = 0;              // 0 48000 Hz, 1 44100 Hz, 2 32000 Hz; kInvalidCode for model 7
    uint8_t modeCode = 0;              // 0 to 4: 16 (linear), 8, 6, 5, 4 bits per sample
    uint8_t trackCount = 0;            // 4 for model index 0, 8 for 1 to 6, 0 for 7
    uint8_t vtrackCount = 0;           // virtual tracks per track: 8

    bool operator==(const SongInfo&) const = default;
};

// The codes a song of no known model carries (model index 7): its file has
// no defined place for them, so nothing may convert it.
inline constexpr uint8_t kInvalidCode = 0xFF;

// The songs found on a card by song number, in ascending order (at most 100).
using SongList = std::map<uint16_t, SongInfo>;

}  // namespace QVLib::QV
