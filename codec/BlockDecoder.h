#pragma once

#include <cstdint>

namespace QVLib::QV {

// Decoder of the recorder's compressed 16-sample blocks (4 to 8 bits per
// sample, all seven modes). The fields describe the block last decoded and
// are set anew for every block; what links one block to the next is the
// carry, which the caller keeps.
class CBlockDecoder {
public:
    // Reads 2 × bits bytes, writes 16 samples and returns the new carry: the
    // reconstructed last sample, always within the 16-bit range. previous is
    // the carry of the block before (0 at the start). Throws
    // std::invalid_argument when bits is not 4 to 8.
    int32_t DecodeBlock(const uint8_t* encoded, int16_t* samples, int32_t previous, uint32_t bits);

    // One half per mode: in points into the work area at the half's first
    // byte (stream bytes at offsets 0, 1, 4, 5, 8, 9, 12, 13), out receives
    // eight samples. Returns the half's x7 as a 32-bit value. They use the
    // shift and half step of the block that DecodeBlock is decoding.
    int32_t DecodeHalfA(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits);
    int32_t DecodeHalfB(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits);
    int32_t DecodeHalfC(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits);
    int32_t DecodeHalfD(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits);
    int32_t DecodeHalfE(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits);
    int32_t DecodeHalfF(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits);
    int32_t DecodeHalfG(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits);

    int16_t shift = 0;  // -3 to 13
    uint16_t mode = 0;  // character code of 'A' to 'G'
    int32_t mask = 0;   // quantiser mask for the shift
    int32_t half = 0;   // half a quantiser step, added to every field value
};

}  // namespace QVLib::QV
