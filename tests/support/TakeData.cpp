/*
 * Places and reads takes in plain bytes. Writing and reading share BlockOffset, so both agree on
 * where a block lies, and PatternBlock supplies contents that can be told apart.
 */
#include "support/TakeData.h"

#include <algorithm>
#include <string>

namespace QVTest {

// A take's clusters are consecutive. With 6 bits and 16384-byte clusters a block has 12 bytes and
// a cluster holds 1364 blocks, so block 1365 of a take at cluster 2 lies at 3 * 16384 + 12 =
// 49164.
uint64_t TakeLayout::BlockOffset(uint16_t firstCluster, uint64_t block) const {
    const uint64_t cluster = uint64_t(firstCluster) + block / BlocksPerCluster();
    return cluster * clusterSize + (block % BlocksPerCluster()) * BlockBytes();
}

Bytes PatternBlock(const TakeLayout& layout, uint32_t block, uint32_t seed) {
    Bytes bytes(layout.BlockBytes());
    uint32_t x = block * 2654435761u ^ (seed * 40503u + 0x9E37u);
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = uint8_t(x >> 24);
    }
    // Never all zero: a zero block would pass for padding.
    bytes[0] |= 1;
    return bytes;
}

std::vector<Bytes> PatternBlocks(const TakeLayout& layout, uint32_t count, uint32_t seed) {
    std::vector<Bytes> blocks;
    blocks.reserve(count);
    for (uint32_t b = 0; b < count; ++b) blocks.push_back(PatternBlock(layout, b, seed));
    return blocks;
}

void PlaceTake(Bytes& takeData, const TakeLayout& layout, uint16_t firstCluster, const std::vector<Bytes>& blocks) {
    // Without blocks the end is the start of firstCluster, and shorter data still grows to there.
    const uint64_t end = (uint64_t(firstCluster) + layout.ClustersFor(blocks.size())) * layout.clusterSize;
    if (takeData.size() < end) takeData.resize(end, 0);
    // Each block must be BlockBytes() long; a longer one would run into the next block's place.
    for (uint64_t b = 0; b < blocks.size(); ++b)
        std::copy(blocks[b].begin(), blocks[b].end(), takeData.begin() + layout.BlockOffset(firstCluster, b));
}

Bytes TakeBlockAt(const Bytes& takeData, const TakeLayout& layout, uint16_t firstCluster, uint64_t block) {
    const uint64_t offset = layout.BlockOffset(firstCluster, block);
    if (offset + layout.BlockBytes() > takeData.size()) return {};
    return Bytes(takeData.begin() + offset, takeData.begin() + offset + layout.BlockBytes());
}

void WriteTake(const TempFolder& folder, std::string_view rel, const TakeLayout& layout, uint16_t firstCluster,
               const std::vector<Bytes>& blocks) {
    // The whole file is loaded and rewritten, which keeps the takes already in it.
    Bytes data = folder.Exists(rel) ? folder.ReadFile(rel) : Bytes{};
    PlaceTake(data, layout, firstCluster, blocks);
    folder.WriteFile(rel, data);
}

}  // namespace QVTest
