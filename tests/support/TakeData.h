#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/TempFolder.h"

namespace QVTest {

// Take data as the recorder lays it out, computed on plain bytes so that card
// tests can build a song's "TAKE_DAT.QV0" and check what the converter wrote
// without going through the classes under test.
//
// Block b of a take lies in the take's cluster b / blocksPerCluster, at byte
// (b % blocksPerCluster) * 2 * bits; only whole pairs of blocks fill a
// cluster and the rest of it is zero.
struct TakeLayout {
    uint8_t bits = 16;  // 16, 8, 6, 5 or 4
    uint32_t clusterSize = 16384;

    uint32_t BlockBytes() const { return 2u * bits; }
    uint32_t UsedBytes() const { return clusterSize / (2 * BlockBytes()) * (2 * BlockBytes()); }
    uint32_t BlocksPerCluster() const { return UsedBytes() / BlockBytes(); }
    uint64_t ClustersFor(uint64_t blocks) const { return (blocks + BlocksPerCluster() - 1) / BlocksPerCluster(); }
    // File offset of block b of the take that begins at firstCluster.
    uint64_t BlockOffset(uint16_t firstCluster, uint64_t block) const;
};

// A recognisable block: its bytes depend on the block number and a seed, so a
// block read from the wrong place, or from another take, shows.
Bytes PatternBlock(const TakeLayout& layout, uint32_t block, uint32_t seed = 0);

// `count` pattern blocks, block b being PatternBlock(layout, b, seed).
std::vector<Bytes> PatternBlocks(const TakeLayout& layout, uint32_t count, uint32_t seed = 0);

// Writes a take's blocks into take-data bytes from firstCluster on, growing
// them (with zeros) to the end of the take's last cluster. Bytes outside the
// take's blocks are left as they are.
void PlaceTake(Bytes& takeData, const TakeLayout& layout, uint16_t firstCluster, const std::vector<Bytes>& blocks);

// Reads block b of the take at firstCluster; empty when it lies past the end.
Bytes TakeBlockAt(const Bytes& takeData, const TakeLayout& layout, uint16_t firstCluster, uint64_t block);

// Reads a take data file of the folder, adds a take at firstCluster and writes
// it back (a missing file starts empty). rel is the file's host path inside
// the folder, e.g. "Mesval/Qv0/SONG0001.QV0/TAKE_DAT.QV0".
void WriteTake(const TempFolder& folder, std::string_view rel, const TakeLayout& layout, uint16_t firstCluster,
               const std::vector<Bytes>& blocks);

}  // namespace QVTest
