#include "card/ClusterStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "codec/SampleBlock.h"
#include "fileaccess/ByteOrderStream.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kIn = CForkStream::kIn;
constexpr uint32_t kOut = CForkStream::kOut;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

uint16_t GetUsedClusterBytes(uint8_t bits, uint32_t clusterSize) {
    switch (bits) {
    case 4: return uint16_t(clusterSize & ~uint32_t(0xF));
    case 5: return uint16_t(clusterSize / 2 / 10 * 20);
    case 6: return uint16_t(clusterSize / 2 / 12 * 24);
    case 8: return uint16_t(clusterSize & ~uint32_t(0x1F));
    case 16: return uint16_t(clusterSize & ~uint32_t(0x3F));
    default: return 16384;
    }
}

uint32_t GetBlocksPerCluster(uint8_t bits, uint32_t clusterSize) {
    if (!IsTakeDataBits(bits) || !IsValidClusterSize(clusterSize)) return 0;
    return GetUsedClusterBytes(bits, clusterSize) / (2u * bits);
}

uint64_t GetClustersForBlocks(uint8_t bits, uint32_t clusterSize, uint64_t blockCount) {
    const uint32_t perCluster = GetBlocksPerCluster(bits, clusterSize);
    if (perCluster == 0) return 0;
    return CeilDiv(blockCount, perCluster);
}

bool GetFirstFreeCluster(uint64_t fileSize, uint32_t clusterSize, uint16_t& firstCluster) {
    if (!IsValidClusterSize(clusterSize)) return false;
    const uint64_t cluster = CeilDiv(fileSize, clusterSize);
    if (cluster >= kMaxClusterCount) return false;
    firstCluster = uint16_t(cluster);
    return true;
}

CClusterStream::CClusterStream(uint8_t bitsPerSample, uint32_t size)
    : mClusterSize(size), mBits(bitsPerSample), mMode(kIn) {
    // An unusable format gets no buffer: a cluster size from the card could
    // otherwise ask for gigabytes.
    if (GetBlocksPerCluster(mBits, mClusterSize) == 0) return;
    mUsedBytes = GetUsedClusterBytes(mBits, mClusterSize);
    mBuffer = std::make_unique<uint8_t[]>(mClusterSize);  // zero-filled
}

CClusterStream::~CClusterStream() {
    if ((mMode & kOut) != 0 && mPos != 0) WriteCluster();
}

void CClusterStream::ResetTake() {
    mMode = kIn;
    mTotalBytes = 0;
    mClusterCount = 0;
    mIndex = 0;
    mPos = 0;
    mReadEnd = 0;
}

uint32_t CClusterStream::ReadEndOfCluster() const {
    const uint64_t start = mIndex * mUsedBytes;
    return uint32_t(std::min<uint64_t>(mTotalBytes > start ? mTotalBytes - start : 0, mUsedBytes));
}

bool CClusterStream::OpenRead(CByteOrderStream& takeData, uint16_t first, uint64_t lengthBytes, uint32_t startBlock) {
    ResetTake();
    mStream = &takeData;
    mFirstCluster = first;
    if (!IsUsable()) return false;

    const uint32_t blockBytes = GetBlockBytes();
    const uint64_t startBytes = uint64_t(startBlock) * blockBytes;
    if (lengthBytes > std::numeric_limits<uint64_t>::max() - startBytes) return false;
    const uint64_t total = startBytes + lengthBytes;
    const uint32_t perCluster = mUsedBytes / blockBytes;

    mTotalBytes = total;
    mClusterCount = CeilDiv(total, mUsedBytes);
    if (!LoadCluster(startBlock / perCluster)) {
        ResetTake();
        return false;
    }
    mIndex = startBlock / perCluster;
    mPos = (startBlock % perCluster) * blockBytes;
    mReadEnd = ReadEndOfCluster();
    return true;
}

bool CClusterStream::LoadCluster(uint64_t next) {
    const uint64_t start = next * mUsedBytes;
    const uint64_t count = std::min<uint64_t>(mTotalBytes > start ? mTotalBytes - start : 0, mClusterSize);
    const uint64_t offset = (uint64_t(mFirstCluster) + next) * mClusterSize;
    CForkStream& fork = mStream->stream;
    // Never read past the file's end: a take entry naming clusters beyond it
    // fails here, and a stream open for writing is not lengthened by a read.
    if (offset + count > uint64_t(std::max<int64_t>(fork.Size(), 0))) return false;
    fork.SeekRead(int64_t(offset), 0);
    if (!fork.Good()) return false;
    fork.Read(mBuffer.get(), int64_t(count));
    return fork.Good();
}

bool CClusterStream::GetAny(CSampleBlock& block) {
    if (mStream == nullptr || (mMode & kOut) != 0 || !IsUsable()) return false;
    const uint32_t n = GetBlockBytes();
    if (block.encodedSize != n || block.encoded.size() < n) return false;
    if (mIndex * mUsedBytes + mPos >= mTotalBytes) return false;
    if (mPos >= mUsedBytes) {
        // Every block of the cluster in hand is delivered: load the next. The
        // position moves only once it is loaded, so a failure skips nothing.
        if (mIndex + 1 >= mClusterCount) return false;
        if (!LoadCluster(mIndex + 1)) return false;
        ++mIndex;
        mPos = 0;
        mReadEnd = ReadEndOfCluster();
    }
    CopyBlock(block.encoded.data(), mBuffer.get() + mPos, n);
    mPos += n;
    return true;
}

bool CClusterStream::OpenWrite(CByteOrderStream& takeData, uint16_t first, uint32_t blockCount) {
    ResetTake();
    mStream = &takeData;
    mFirstCluster = first;
    if (!IsUsable()) return false;

    const uint64_t total = uint64_t(blockCount) * GetBlockBytes();
    const uint64_t count = CeilDiv(total, mUsedBytes);
    if (uint64_t(first) + count > kMaxClusterCount) return false;
    const uint64_t begin = uint64_t(first) * mClusterSize;
    const uint64_t end = (uint64_t(first) + count) * mClusterSize;

    CForkStream& fork = mStream->stream;
    fork.SeekWrite(0, 2);
    if (!fork.Good()) return false;
    const int64_t size = fork.TellWrite();
    if (size < 0) return false;
    // The take goes behind everything the file holds: starting earlier would
    // overwrite the blocks of another take.
    if (uint64_t(size) > begin) return false;
    if (uint64_t(size) < end && !fork.SetSize(int64_t(end))) return false;

    mMode = kIn | kOut;
    mTotalBytes = total;
    mClusterCount = count;
    return true;
}

bool CClusterStream::WriteCluster() {
    if (mPos < mUsedBytes) {
        // The take's last cluster: what follows its last block carries no
        // data, and is written as zeros rather than as the previous cluster's.
        std::memset(mBuffer.get() + mPos, 0, mUsedBytes - mPos);
    }
    CForkStream& fork = mStream->stream;
    fork.SeekWrite(int64_t(ClusterOffset()), 0);
    if (!fork.Good()) return false;
    fork.Write(mBuffer.get(), mClusterSize);
    if (!fork.Good()) return false;
    ++mIndex;
    mPos = 0;
    return true;
}

bool CClusterStream::Put(const CSampleBlock& block) {
    if (mStream == nullptr || (mMode & kOut) == 0) return false;
    const uint32_t n = GetBlockBytes();
    if (block.encodedSize != n || block.encoded.size() < n) return false;
    if (mIndex * mUsedBytes + mPos >= mTotalBytes) return false;
    // A full cluster still in hand is one whose write failed: try it again
    // before the buffer takes the next cluster's first block.
    if (mPos >= mUsedBytes && !WriteCluster()) return false;
    CopyBlock(mBuffer.get() + mPos, block.encoded.data(), n);
    mPos += n;
    if (mPos < mUsedBytes) return true;
    if (mIndex >= mClusterCount) return false;
    return WriteCluster();
}

bool CClusterStream::PutClusters(const uint8_t* clusters, uint64_t count) {
    if (mStream == nullptr || (mMode & kOut) == 0 || mPos != 0) return false;
    if (count == 0) return true;
    if (mIndex + count > mClusterCount) return false;
    CForkStream& fork = mStream->stream;
    const int64_t offset = int64_t(ClusterOffset());
    const int64_t bytes = int64_t(count * mClusterSize);
    fork.SeekWrite(offset, 0);
    if (!fork.Good()) return false;
    fork.Write(clusters, bytes);
    if (!fork.Good()) return false;
    // The card gets on with them while the next are encoded; the import's
    // final sync then waits for little.
    fork.StartWriteBack(offset, bytes);
    mIndex += count;
    return true;
}

bool CClusterStream::Flush() {
    if ((mMode & kOut) == 0 || mPos == 0) return true;
    return WriteCluster();
}

}  // namespace QVLib::QV
