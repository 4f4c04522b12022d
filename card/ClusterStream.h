#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/SampleBlock.h"
#include "fileaccess/ForkStream.h"

namespace QVLib {
class CByteOrderStream;
}

namespace QVLib::QV {

// A song's take data is a sequence of clusters of `clusterSize` bytes. A take
// fills consecutive clusters from a 16-bit first cluster number; only the
// first "used bytes" of each cluster, whole pairs of blocks, hold blocks and
// the rest of the cluster is zero.

// Cluster numbers are 16-bit: the take data holds at most this many clusters.
constexpr uint32_t kMaxClusterCount = 65536;

// The cluster sizes the stream works with; outside them the used bytes do not
// describe the cluster (or come out as 0).
constexpr uint32_t kMinClusterSize = 64;
constexpr uint32_t kMaxClusterSize = 65535;

inline bool IsValidClusterSize(uint32_t clusterSize) {
    return clusterSize >= kMinClusterSize && clusterSize <= kMaxClusterSize;
}

// True for the bits per sample that a song's recording mode can give.
inline bool IsTakeDataBits(uint32_t bits) { return bits == 16 || bits == 8 || bits == 6 || bits == 5 || bits == 4; }

// Bytes of each cluster that hold blocks: the recorder's table, taken modulo
// 65536 as the recorder does. Only meaningful for a valid cluster size.
uint16_t GetUsedClusterBytes(uint8_t bits, uint32_t clusterSize);

// Blocks per cluster, or 0 when the bits or the cluster size cannot describe
// take data (callers refuse such a song before any arithmetic).
uint32_t GetBlocksPerCluster(uint8_t bits, uint32_t clusterSize);

// Clusters that a take of blockCount blocks fills (0 for no blocks, and for a
// format that GetBlocksPerCluster refuses).
uint64_t GetClustersForBlocks(uint8_t bits, uint32_t clusterSize, uint64_t blockCount);

// The first cluster at which a new take may start in take data of fileSize
// bytes: the size rounded up to a whole cluster, so that a take never starts
// inside the last cluster of another. False when that cluster number does not
// fit in 16 bits or the cluster size is invalid.
bool GetFirstFreeCluster(uint64_t fileSize, uint32_t clusterSize, uint16_t& firstCluster);

// Reads one take's blocks from the take data, or writes a new take's blocks
// into it, one cluster at a time. The stream holds exactly one cluster in
// memory and borrows the take-data file's stream.
//
// A stream made with bits or a cluster size that cannot describe take data
// holds no buffer and refuses to open.
class CClusterStream {
public:
    CClusterStream(uint8_t bits, uint32_t clusterSize);
    // Writes out a partly filled cluster of a stream opened for writing (a
    // failure is not reported; Flush reports it).
    ~CClusterStream();
    CClusterStream(const CClusterStream&) = delete;
    CClusterStream& operator=(const CClusterStream&) = delete;

    // Prepares to read lengthBytes bytes of blocks from block startBlock of
    // the take at firstCluster, and loads the cluster holding startBlock.
    bool OpenRead(CByteOrderStream& stream, uint16_t firstCluster, uint64_t lengthBytes, uint32_t startBlock);

    // Copies the take's next block into block.encoded. False at the end of the
    // take and when the next cluster cannot be read; nothing is copied then.
    // Pays: bench_export mode 1 (8-bit) runs about 5% faster with GetInHand inline.
    bool Get(CSampleBlock& block) { return GetInHand(block) || GetAny(block); }

    // Get from any place, the whole way: loads the next cluster when the
    // one in hand is used up. Public so that a test can compare it with Get.
    bool GetAny(CSampleBlock& block);

    // Get for the common case, a block of the cluster in hand; false, with
    // nothing changed, in every other case (for which Get loads or refuses).
    bool GetInHand(CSampleBlock& block) {
        const uint32_t n = GetBlockBytes();
        if (mPos < mReadEnd && block.encodedSize == n && block.encoded.size() >= n) {
            CopyBlock(block.encoded.data(), mBuffer.get() + mPos, n);
            mPos += n;
            return true;
        }
        return false;
    }

    // Prepares to write a take of blockCount blocks from firstCluster on and
    // lengthens the file to the end of the take's last cluster. Refuses a take
    // that would start before the file's end (it would overwrite another
    // take) or reach beyond cluster 65535.
    bool OpenWrite(CByteOrderStream& stream, uint16_t firstCluster, uint32_t blockCount);

    // Appends the block's encoded bytes; a full cluster is written at once.
    // False once the take holds all its blocks, and when a cluster cannot be
    // written.
    bool Put(const CSampleBlock& block);

    // Writes the partly filled last cluster, if any.
    bool Flush();

    // Writes `count` whole clusters that the caller laid out (their used
    // bytes hold the take's next blocks, the rest zeros) in one write at the
    // take's next cluster, and starts sending them to the card. Only between
    // clusters, with no block held; false when they pass the take's clusters
    // or cannot be written.
    bool PutClusters(const uint8_t* clusters, uint64_t count);

    uint32_t GetClusterSize() const { return mClusterSize; }
    uint16_t GetFirstCluster() const { return mFirstCluster; }
    uint64_t GetClusterCount() const { return mClusterCount; }
    uint32_t GetUsedBytes() const { return mUsedBytes; }
    uint32_t GetBlockBytes() const { return 2u * mBits; }

    // Copies one block's n bytes. The two common sizes get copies of a fixed
    // length: a copy of unknown length becomes a string move, whose start-up
    // costs more than the few bytes of a block.
    // Pays: bench_export runs about 30% (16-bit) and 10% (8-bit) faster.
    static void CopyBlock(uint8_t* to, const uint8_t* from, uint32_t n) {
        if (n == 32) {
            std::memcpy(to, from, 32);
        } else if (n == 16) {
            std::memcpy(to, from, 16);
        } else {
            std::memcpy(to, from, n);
        }
    }

private:
    bool IsUsable() const { return mUsedBytes != 0; }
    uint64_t ClusterOffset() const { return (uint64_t(mFirstCluster) + mIndex) * mClusterSize; }
    // Reads cluster `next` (counted from firstCluster) into the buffer; the
    // stream's position is checked before the read.
    bool LoadCluster(uint64_t next);
    // mReadEnd for the cluster in hand, mIndex.
    uint32_t ReadEndOfCluster() const;
    // Writes the cluster in hand; on success moves on to the next one.
    bool WriteCluster();
    // Forgets the take in hand (nothing of it is written).
    void ResetTake();

    uint32_t mClusterSize;
    uint16_t mFirstCluster = 0;
    uint64_t mClusterCount = 0;
    std::unique_ptr<uint8_t[]> mBuffer;
    uint64_t mIndex = 0;
    uint32_t mPos = 0;
    uint64_t mTotalBytes = 0;
    uint32_t mUsedBytes = 0;
    // While reading: the end of the blocks of the cluster in hand that lie
    // within the take (the used bytes, or fewer in the take's last cluster).
    // 0 when nothing is to be read from the buffer: a block at mPos before it
    // is delivered without the other checks.
    uint32_t mReadEnd = 0;
    uint8_t mBits;
    uint32_t mMode;
    CByteOrderStream* mStream = nullptr;
};

}  // namespace QVLib::QV
