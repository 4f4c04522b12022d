#pragma once

#include <cstdint>
#include <map>
#include <string_view>

namespace QVLib::QV {

// Codes of the failures that reach the user; 0 means no error.
enum ErrorCode : int32_t {
    kErrNone = 0,
    kErrNotCard = 1,
    kErrCantReadCard = 2,
    kErrCantWriteCard = 3,
    kErrSongProtected = 4,
    kErrReadSongList = 5,
    kErrReadSong = 6,
    kErrWriteSong = 7,
    kErrReadTrack = 8,
    kErrWriteTrack = 9,
    kErrReadWaveFile = 10,
    kErrWriteWaveFile = 11,
    kErrInvalidSongNumber = 12,
    kErrNoFreeSpace = 13,
    kErrChannelCountZero = 14,
    kErrSampleRate = 15,
    kErrWaveTooShort = 16,
    kErrAccessDisk = 17,
    kErrEventMaximum = 18,
    kErrNotMacReady = 19,
    kErrTrackDataExcess = 20,
    kErrSongDataExcess = 21,
    kErrTooManyTakes = 22,
};

// The fixed message of each code 1 to 22; read-only after start-up.
extern const std::map<int32_t, const char*> gErrorMessages;

// The message of a code; empty for 0 and for a code without an entry.
std::string_view ErrorMessage(int32_t code);

}  // namespace QVLib::QV
