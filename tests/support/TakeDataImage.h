#pragma once

// The bytes of a song's take data built from the format, without the
// library under test: takes laid out in clusters as the recorder writes
// them, linear 16-bit blocks as they stand and compressed blocks from the
// block encoder.

#include <cstdint>
#include <vector>

#include "support/TempFolder.h"

namespace QVTest {

// Bytes of a cluster that hold blocks: whole pairs of blocks.
uint32_t UsedClusterBytes(uint8_t bits, uint32_t clusterSize);

class TakeDataImage {
public:
    TakeDataImage(uint8_t bits, uint32_t clusterSize);

    // Appends a take at the next whole cluster and returns its first
    // cluster. samples holds whole blocks of 16; compressed takes are
    // encoded block by block with the carry run on from 0.
    uint16_t AddTake(const std::vector<int16_t>& samples);

    // Appends a take of raw stored blocks (2 × bits bytes each).
    uint16_t AddEncodedTake(const std::vector<uint8_t>& blocks);

    const Bytes& FileBytes() const { return mBytes; }
    uint8_t Bits() const { return mBits; }
    uint32_t BlockBytes() const { return 2u * mBits; }

    // The stored bytes of block b of the take at firstCluster.
    const uint8_t* Block(uint16_t firstCluster, uint32_t b) const;

private:
    uint8_t mBits;
    uint32_t mClusterSize;
    Bytes mBytes;
};

// Samples of a take that change from block to block and between
// neighbours, with full-scale and negative values, so that offsets,
// truncation and channel mix-ups show.
std::vector<int16_t> TakeSignal(uint32_t blocks, uint32_t seed);

}  // namespace QVTest
