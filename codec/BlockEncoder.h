#pragma once

#include <cstdint>

namespace QVLib::QV {

// Encoder of 16-sample blocks into the recorder's compressed form (4 to 8
// bits per sample, modes A to F). It predicts from the values that the
// decoder will reconstruct, so what it writes decodes to exactly its own
// reconstruction. The fields describe the block last encoded and are set
// anew for every block.
class CBlockEncoder {
public:
    // Codes 16 samples into 2 × bits bytes and returns the new carry: the
    // reconstructed last sample. previous is the carry of the block before
    // (0 at the start). Throws std::invalid_argument when bits is not 4 to 8.
    int32_t EncodeBlock(const int16_t* samples, uint8_t* encoded, int32_t previous, uint32_t bits);

    // EncodeBlock for count blocks one after another (16 samples and 2 × bits
    // bytes each), the carry running on; returns the last block's carry. The
    // fields describe the last block.
    int32_t EncodeBlocks(const int16_t* samples, uint8_t* encoded, uint32_t count, int32_t previous, uint32_t bits);

    // ORs the magnitudes of one half's samples and prediction differences
    // into the levels; returns the half's input x7.
    int32_t AccumulateLevels(const int16_t* x, int32_t previous);

    // One half per mode, with the shift, mask and half step already chosen:
    // writes the half stream with its header bits zero at offsets 0, 1, 4,
    // 5, 8, 9, 12, 13 from out and returns the half's reconstructed x7.
    int32_t PackModeA(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits);
    int32_t PackModeB(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits);
    int32_t PackModeC(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits);
    int32_t PackModeD(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits);
    int32_t PackModeE(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits);
    int32_t PackModeF(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits);

    int16_t shift = 0;  // 0 to 13
    uint16_t mode = 0;  // character code of 'A' to 'F'
    int32_t mask = 0;   // quantiser mask for the shift
    int32_t half = 0;   // half a quantiser step
    int32_t levelX7 = 0;
    int32_t levelX3 = 0;
    int32_t levelX1X5 = 0;
    int32_t levelD3 = 0;     // x3 against its prediction
    int32_t levelD1D5 = 0;   // x1 and x5 against theirs
    int32_t levelDEven = 0;  // x0, x2, x4, x6 against theirs

private:
    // EncodeBlock at one width, its straight-line code chosen at compile time.
    template <uint32_t Bits>
    int32_t EncodeFixed(const int16_t* samples, uint8_t* encoded, int32_t previous);
};

}  // namespace QVLib::QV
