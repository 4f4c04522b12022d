#pragma once

#include <cmath>
#include <cstdint>

// What a song's sample-rate code means for the audio of its tracks: the rate
// itself, the shortest take that plays, and the length of the fades at the
// ends of every take that plays. Unknown codes give 0 for all three, which
// the callers refuse before they write anything.
namespace QVLib::QV {

// 48000, 44100 or 32000 Hz for codes 0, 1 and 2; 0 for any other code.
constexpr uint32_t GetSampleRate(uint8_t rateCode) {
    switch (rateCode) {
    case 0: return 48000;
    case 1: return 44100;
    case 2: return 32000;
    default: return 0;
    }
}

// The shortest take region that plays, in blocks: one second of audio, where
// the recorder counts 44.1 kHz as 2756 blocks (not 2757).
constexpr uint32_t GetMinRegionBlocks(uint8_t rateCode) {
    switch (rateCode) {
    case 0: return 3000;
    case 1: return 2756;
    case 2: return 2000;
    default: return 0;
    }
}

// Fade length in blocks, about 6 ms: ceil(rate * 0.005792 / 16), with the
// two multiplications in this order so the result matches the recorder's
// (18, 16 and 12 blocks).
inline uint32_t GetFadeLengthBlocks(uint8_t rateCode) {
    const double rate = GetSampleRate(rateCode);
    return static_cast<uint32_t>(std::ceil(rate * 0.005792 * 0.0625));
}

}  // namespace QVLib::QV
