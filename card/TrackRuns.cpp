#include "card/TrackRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "card/ClusterStream.h"
#include "card/TakeEventTable.h"
#include "codec/BlockRuns.h"
#include "fileaccess/ByteOrderStream.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kSamplesPerBlock = 16;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

CTrackRunReader::CTrackRunReader(const CTakeEventTable* song, CByteOrderStream* takeData, uint8_t slot,
                                 const BlockRange& segment)
    : mTakeData(takeData),
      mCursor(song, slot, segment),
      mBlockBytes(2u * song->GetBitsPerSample()),
      mClusterSize(song->clusterSize),
      mPosition(segment.first) {
    const uint8_t bits = song->GetBitsPerSample();
    mBlocksPerCluster = GetBlocksPerCluster(bits, mClusterSize);
    if (mBlocksPerCluster == 0) return;
    mUsedBytes = GetUsedClusterBytes(bits, mClusterSize);
    mRunClusters = std::max<uint64_t>(1, CeilDiv(kRunBytes, mClusterSize));
}

CTrackRunReader::~CTrackRunReader() = default;

uint64_t CTrackRunReader::ClusterOffset(uint64_t cluster) const {
    return (uint64_t(mFirstCluster) + cluster) * mClusterSize;
}

uint64_t CTrackRunReader::ClusterEnd(uint64_t cluster) const {
    const uint64_t start = cluster * mUsedBytes;
    return ClusterOffset(cluster) + std::min<uint64_t>(mTotalBytes > start ? mTotalBytes - start : 0, mClusterSize);
}

// As the cluster stream opens for a region that plays, which loads the
// cluster of the region's first block at once.
bool CTrackRunReader::OpenTake(uint32_t window) {
    const TakeEntry& e = *mCursor.Entry();
    const uint64_t lengthBytes = uint64_t(mBlockBytes) * e.length;
    const uint64_t startBlock = uint64_t(e.offset) + (mPosition - e.position);
    if (startBlock > std::numeric_limits<uint32_t>::max()) return false;
    if (!mTakeData || mBlocksPerCluster == 0) return false;
    const uint64_t startBytes = startBlock * mBlockBytes;
    if (lengthBytes > std::numeric_limits<uint64_t>::max() - startBytes) return false;
    mTakeOpen = true;
    mFirstCluster = uint16_t(e.take & 0xFFFF);
    mNextBlock = startBlock;
    mTotalBytes = startBytes + lengthBytes;
    mClusterCount = CeilDiv(mTotalBytes, mUsedBytes);
    mFailedCluster = std::numeric_limits<uint64_t>::max();
    // Only the clusters of the blocks that the region plays within the
    // segment are read.
    const uint64_t last = startBlock + (std::min(mCursor.regionEnd, mCursor.segmentEnd) - mPosition) - 1;
    mNeededClusters = std::min(mClusterCount, last / mBlocksPerCluster + 1);
    const uint64_t first = startBlock / mBlocksPerCluster;
    if (mInto) return Loadable(first);
    return ReadRun(first, window);
}

bool CTrackRunReader::Loadable(uint64_t cluster) const {
    const uint64_t size = uint64_t(std::max<int64_t>(mTakeData->stream.Size(), 0));
    return cluster < mFailedCluster && cluster < mClusterCount && ClusterEnd(cluster) <= size;
}

bool CTrackRunReader::ReadInto(uint32_t maxCount, uint8_t* into, uint32_t& count) {
    const uint64_t block = mNextBlock;
    if (block * mBlockBytes >= mTotalBytes) return false;  // the take is exhausted
    uint64_t n = std::min<uint64_t>(maxCount, mTotalBytes / mBlockBytes - block);
    // Blocks lie one after another across clusters only when they fill them.
    if (mUsedBytes != mClusterSize) n = std::min<uint64_t>(n, mBlocksPerCluster - block % mBlocksPerCluster);
    const uint64_t first = block / mBlocksPerCluster;
    const uint64_t last = (block + n - 1) / mBlocksPerCluster;
    uint64_t cluster = first;
    while (cluster <= last && Loadable(cluster)) ++cluster;
    if (cluster == first) return false;
    // Up to the first block of a cluster that cannot be loaded; the next
    // call stops there.
    if (cluster <= last) n = cluster * mBlocksPerCluster - block;
    const uint64_t offset = ClusterOffset(first) + (block % mBlocksPerCluster) * mBlockBytes;
    const uint64_t bytes = n * mBlockBytes;
    CForkStream& fork = mTakeData->stream;
    fork.Clear();
    fork.SeekRead(int64_t(offset), 0);
    const bool positioned = fork.Good();
    if (positioned) fork.Read(into, int64_t(bytes));
    if (!fork.Good()) {
        // What arrived serves up to the cluster of the first byte that did
        // not, which is where the track stops.
        const uint64_t arrived =
            positioned ? uint64_t(std::clamp<int64_t>(fork.Position() - int64_t(offset), 0, int64_t(bytes))) : 0;
        mFailedCluster = (block + arrived / mBlockBytes) / mBlocksPerCluster;
        n = std::max(block, mFailedCluster * mBlocksPerCluster) - block;
        if (n == 0) return false;
    }
    count = uint32_t(n);
    return true;
}

void CTrackRunReader::CloseTake() {
    mTakeOpen = false;
    for (Chunk& chunk : mChunks) chunk.passed = true;
}

bool CTrackRunReader::ReadRun(uint64_t cluster, uint32_t window) {
    CForkStream& fork = mTakeData->stream;
    // A load never reads past the file's end: a cluster beyond it fails
    // without a read, and so does every one after it.
    const uint64_t limit = std::min(cluster + mRunClusters, std::max(mNeededClusters, cluster + 1));
    uint64_t end = cluster;
    while (end < limit && Loadable(end)) ++end;
    if (end == cluster) return false;
    RunBytes bytes;
    if (!mSpare.empty()) {
        bytes = std::move(mSpare.back());
        mSpare.pop_back();
    } else {
        bytes.resize(mRunClusters * mClusterSize);
    }
    const uint64_t offset = ClusterOffset(cluster);
    const uint64_t count = ClusterEnd(end - 1) - offset;
    // Each run is read on its own account: a failure of another track's
    // read, which shows only at that track's block, does not spoil it.
    fork.Clear();
    fork.SeekRead(int64_t(offset), 0);
    const bool positioned = fork.Good();
    if (positioned) fork.Read(bytes.data(), int64_t(count));
    if (!fork.Good()) {
        // The clusters that arrived whole serve; the first that did not is
        // where the track stops.
        const uint64_t arrived =
            positioned ? uint64_t(std::clamp<int64_t>(fork.Position() - int64_t(offset), 0, int64_t(count))) : 0;
        uint64_t whole = cluster;
        while (whole < end && ClusterEnd(whole) - offset <= arrived) ++whole;
        end = whole;
        mFailedCluster = end;
        if (end == cluster) {
            mSpare.push_back(std::move(bytes));
            return false;
        }
    }
    for (Chunk& chunk : mChunks) chunk.passed = true;
    mChunks.push_back(Chunk{std::move(bytes), cluster, end - cluster, window, false});
    return true;
}

const uint8_t* CTrackRunReader::TakeBlocks(uint32_t maxCount, uint32_t window, uint32_t& count) {
    const uint64_t block = mNextBlock;
    if (block * mBlockBytes >= mTotalBytes) return nullptr;  // the take is exhausted
    const uint64_t cluster = block / mBlocksPerCluster;
    const bool inHand = !mChunks.empty() && !mChunks.back().passed && cluster >= mChunks.back().firstCluster &&
                        cluster < mChunks.back().firstCluster + mChunks.back().clusters;
    if (!inHand && !ReadRun(cluster, window)) return nullptr;
    Chunk& chunk = mChunks.back();
    chunk.lastWindow = window;
    const uint64_t inCluster = block % mBlocksPerCluster;
    // Blocks lie one after another within a cluster, and across clusters
    // when they fill them.
    const uint64_t clusterBlocksEnd = mUsedBytes == mClusterSize
                                          ? (chunk.firstCluster + chunk.clusters) * mBlocksPerCluster
                                          : cluster * mBlocksPerCluster + mBlocksPerCluster;
    const uint64_t takeBlocksEnd = mTotalBytes / mBlockBytes;
    count = uint32_t(std::min<uint64_t>({maxCount, clusterBlocksEnd - block, takeBlocksEnd - block}));
    return chunk.bytes.data() + (cluster - chunk.firstCluster) * mClusterSize + inCluster * mBlockBytes;
}

void CTrackRunReader::Plan(uint32_t end, uint32_t window, std::vector<TrackStep>& steps, uint8_t* into) {
    CEventCursor& c = mCursor;
    const uint32_t planFirst = mPosition;
    mInto = into;
    // Where block p's samples go when they are read straight into place.
    auto target = [&](uint32_t p) { return into + size_t(p - planFirst) * mBlockBytes; };
    while (mPosition < end && !mFailed) {
        // Region by region, as the track reader moves from block to block.
        if (mPosition >= c.regionEnd) {
            c.Seek(mPosition);
            CloseTake();
        }
        if (mPosition == c.regionStart) {
            CloseTake();
            if (c.RegionPlays() && !OpenTake(window)) {
                mFailed = true;
                return;
            }
        }
        // A region that ends at or before the position (entries out of
        // order) covers this one block, and the next seeks again.
        const uint32_t stretchEnd = c.regionEnd > mPosition ? std::min(end, c.regionEnd) : mPosition + 1;
        const FadeZone zone = c.Zone();
        if (!mTakeOpen) {
            steps.push_back({mPosition, stretchEnd - mPosition, nullptr, zone});
            mPosition = stretchEnd;
            continue;
        }
        while (mPosition < stretchEnd) {
            uint32_t count = 0;
            const uint8_t* stored = nullptr;
            if (into) {
                if (ReadInto(stretchEnd - mPosition, target(mPosition), count)) stored = target(mPosition);
            } else {
                stored = TakeBlocks(stretchEnd - mPosition, window, count);
            }
            if (!stored) {
                mFailed = true;
                return;
            }
            steps.push_back({mPosition, count, stored, zone});
            mPosition += count;
            mNextBlock += count;
        }
    }
}

void CTrackRunReader::Release(uint32_t window) {
    while (!mChunks.empty() && mChunks.front().passed && mChunks.front().lastWindow <= window) {
        mSpare.push_back(std::move(mChunks.front().bytes));
        mChunks.pop_front();
    }
}

void RenderTrackSteps(const std::vector<TrackStep>& steps, uint32_t first, uint8_t bits, int16_t* samples,
                      int32_t& carry) {
    for (const TrackStep& step : steps) {
        int16_t* out = samples + size_t(step.first - first) * kSamplesPerBlock;
        const size_t count = size_t(step.count) * kSamplesPerBlock;
        if (!step.stored) {
            // Silence is not faded, and the next take decodes from 0.
            std::fill_n(out, count, int16_t{0});
            carry = 0;
            continue;
        }
        if (bits == 16) {
            // Linear blocks hold the samples least significant byte first;
            // read straight into place, they are there already.
            if constexpr (std::endian::native == std::endian::little) {
                if (step.stored != reinterpret_cast<const uint8_t*>(out)) std::memcpy(out, step.stored, count * 2);
            } else {
                for (size_t i = 0; i < count; ++i) out[i] = int16_t(step.stored[2 * i] | step.stored[2 * i + 1] << 8);
            }
        } else {
            carry = DecodeBlockRun(step.stored, out, step.count, carry, bits);
        }
        // The blocks that Touches the zones, each once: those before the
        // fade-in's end, then those from the fade-out's start.
        const FadeZone& z = step.zone;
        const uint32_t end = step.first + step.count;
        const uint32_t fadingIn = std::min(end, std::max(step.first, z.fadeInEnd));
        for (uint32_t p = step.first; p < fadingIn; ++p) z.Apply(p, out + size_t(p - step.first) * kSamplesPerBlock);
        for (uint32_t p = std::max(fadingIn, z.fadeOutStart); p < end; ++p)
            z.Apply(p, out + size_t(p - step.first) * kSamplesPerBlock);
    }
}

}  // namespace QVLib::QV
