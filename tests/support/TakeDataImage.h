#pragma once

// A song's take data built from audio: takes laid out in clusters as the
// recorder writes them, linear 16-bit blocks as they stand and compressed
// blocks from the block encoder, each take starting at a whole cluster.

#include <cstdint>
#include <vector>

#include "support/TakeData.h"
#include "support/TempFolder.h"

namespace QVTest {

class TakeDataImage {
public:
    TakeDataImage(uint8_t bits, uint32_t clusterSize) : mLayout{bits, clusterSize} {}

    // Appends a take of whole 16-sample blocks and returns its first
    // cluster. Compressed takes are encoded with the carry run on from 0.
    uint16_t AddTake(const std::vector<int16_t>& samples);

    const Bytes& FileBytes() const { return mBytes; }
    const TakeLayout& Layout() const { return mLayout; }
    uint8_t Bits() const { return mLayout.bits; }

    // The stored bytes of block b of the take at firstCluster.
    const uint8_t* Block(uint16_t firstCluster, uint32_t b) const {
        return mBytes.data() + mLayout.BlockOffset(firstCluster, b);
    }

private:
    TakeLayout mLayout;
    Bytes mBytes;
};

// Samples of a take that change from block to block and between
// neighbours, with full-scale and negative values, so that offsets,
// truncation and channel mix-ups show.
std::vector<int16_t> TakeSignal(uint32_t blocks, uint32_t seed);

}  // namespace QVTest
