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
    : clusterSize(size), bits(bitsPerSample), mode(kIn) {
    // An unusable format gets no buffer: a cluster size from the card could
    // otherwise ask for gigabytes.
    if (GetBlocksPerCluster(bits, clusterSize) == 0) return;
    usedBytes = GetUsedClusterBytes(bits, clusterSize);
    buffer = std::make_unique<uint8_t[]>(clusterSize);  // zero-filled
}

CClusterStream::~CClusterStream() {
    if ((mode & kOut) != 0 && pos != 0) WriteCluster();
}

void CClusterStream::ResetTake() {
    mode = kIn;
    totalBytes = 0;
    clusterCount = 0;
    index = 0;
    pos = 0;
    readEnd = 0;
}

uint32_t CClusterStream::ReadEndOfCluster() const {
    const uint64_t start = index * usedBytes;
    return uint32_t(std::min<uint64_t>(totalBytes > start ? totalBytes - start : 0, usedBytes));
}

bool CClusterStream::OpenRead(CByteOrderStream& takeData, uint16_t first, uint64_t lengthBytes, uint32_t startBlock) {
    ResetTake();
    stream = &takeData;
    firstCluster = first;
    if (!IsUsable()) return false;

    const uint32_t blockBytes = GetBlockBytes();
    const uint64_t startBytes = uint64_t(startBlock) * blockBytes;
    if (lengthBytes > std::numeric_limits<uint64_t>::max() - startBytes) return false;
    const uint64_t total = startBytes + lengthBytes;
    const uint32_t perCluster = usedBytes / blockBytes;

    totalBytes = total;
    clusterCount = CeilDiv(total, usedBytes);
    if (!LoadCluster(startBlock / perCluster)) {
        ResetTake();
        return false;
    }
    index = startBlock / perCluster;
    pos = (startBlock % perCluster) * blockBytes;
    readEnd = ReadEndOfCluster();
    return true;
}

bool CClusterStream::LoadCluster(uint64_t next) {
    const uint64_t start = next * usedBytes;
    const uint64_t count = std::min<uint64_t>(totalBytes > start ? totalBytes - start : 0, clusterSize);
    const uint64_t offset = (uint64_t(firstCluster) + next) * clusterSize;
    CForkStream& fork = stream->stream;
    // Never read past the file's end: a take entry naming clusters beyond it
    // fails here, and a stream open for writing is not lengthened by a read.
    if (offset + count > uint64_t(std::max<int64_t>(fork.Size(), 0))) return false;
    fork.SeekRead(int64_t(offset), 0);
    if (!fork.Good()) return false;
    fork.Read(buffer.get(), int64_t(count));
    return fork.Good();
}

bool CClusterStream::GetAny(CSampleBlock& block) {
    if (stream == nullptr || (mode & kOut) != 0 || !IsUsable()) return false;
    const uint32_t n = GetBlockBytes();
    if (block.encodedSize != n || block.encoded.size() < n) return false;
    if (index * usedBytes + pos >= totalBytes) return false;
    if (pos >= usedBytes) {
        // Every block of the cluster in hand is delivered: load the next. The
        // position moves only once it is loaded, so a failure skips nothing.
        if (index + 1 >= clusterCount) return false;
        if (!LoadCluster(index + 1)) return false;
        ++index;
        pos = 0;
        readEnd = ReadEndOfCluster();
    }
    CopyBlock(block.encoded.data(), buffer.get() + pos, n);
    pos += n;
    return true;
}

bool CClusterStream::OpenWrite(CByteOrderStream& takeData, uint16_t first, uint32_t blockCount) {
    ResetTake();
    stream = &takeData;
    firstCluster = first;
    if (!IsUsable()) return false;

    const uint64_t total = uint64_t(blockCount) * GetBlockBytes();
    const uint64_t count = CeilDiv(total, usedBytes);
    if (uint64_t(first) + count > kMaxClusterCount) return false;
    const uint64_t begin = uint64_t(first) * clusterSize;
    const uint64_t end = (uint64_t(first) + count) * clusterSize;

    CForkStream& fork = stream->stream;
    fork.SeekWrite(0, 2);
    if (!fork.Good()) return false;
    const int64_t size = fork.TellWrite();
    if (size < 0) return false;
    // The take goes behind everything the file holds: starting earlier would
    // overwrite the blocks of another take.
    if (uint64_t(size) > begin) return false;
    if (uint64_t(size) < end && !fork.SetSize(int64_t(end))) return false;

    mode = kIn | kOut;
    totalBytes = total;
    clusterCount = count;
    return true;
}

bool CClusterStream::WriteCluster() {
    if (pos < usedBytes) {
        // The take's last cluster: what follows its last block carries no
        // data, and is written as zeros rather than as the previous cluster's.
        std::memset(buffer.get() + pos, 0, usedBytes - pos);
    }
    CForkStream& fork = stream->stream;
    fork.SeekWrite(int64_t(ClusterOffset()), 0);
    if (!fork.Good()) return false;
    fork.Write(buffer.get(), clusterSize);
    if (!fork.Good()) return false;
    ++index;
    pos = 0;
    return true;
}

bool CClusterStream::Put(const CSampleBlock& block) {
    if (stream == nullptr || (mode & kOut) == 0) return false;
    const uint32_t n = GetBlockBytes();
    if (block.encodedSize != n || block.encoded.size() < n) return false;
    if (index * usedBytes + pos >= totalBytes) return false;
    // A full cluster still in hand is one whose write failed: try it again
    // before the buffer takes the next cluster's first block.
    if (pos >= usedBytes && !WriteCluster()) return false;
    CopyBlock(buffer.get() + pos, block.encoded.data(), n);
    pos += n;
    if (pos < usedBytes) return true;
    if (index >= clusterCount) return false;
    return WriteCluster();
}

bool CClusterStream::Flush() {
    if ((mode & kOut) == 0 || pos == 0) return true;
    return WriteCluster();
}

}  // namespace QVLib::QV
