#pragma once

// A virtual track read in runs of blocks, for a transfer that decodes a
// buffer ahead of its writes: the job's thread plans the blocks of a span
// into steps and reads the take data they need, whole runs of clusters at a
// time; any thread then renders the steps into samples. What the steps
// render is what CTrackReader delivers block by block, and a block that it
// cannot deliver stops the plan at that same block.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "card/RunBuffer.h"
#include "card/TrackReader.h"
#include "wavefile/BlockRange.h"

namespace QVLib {
class CByteOrderStream;
}

namespace QVLib::QV {

class CTakeEventTable;

// Blocks [first, first + count) of a track: stored blocks that lie one
// after another, or silence. The zone is the fades of the blocks' region.
struct TrackStep {
    uint32_t first = 0;
    uint32_t count = 0;
    const uint8_t* stored = nullptr;  // null: silence
    FadeZone zone;
};

class CTrackRunReader {
public:
    // Take data is read in runs of whole clusters of at least this many
    // bytes (less at the end of what a region needs).
    static constexpr uint64_t kRunBytes = uint64_t(256) << 10;

    CTrackRunReader(const CTakeEventTable* song, CByteOrderStream* takeData, uint8_t slot, const BlockRange& segment);
    ~CTrackRunReader();
    CTrackRunReader(const CTrackRunReader&) = delete;
    CTrackRunReader& operator=(const CTrackRunReader&) = delete;

    // Plans the blocks from Position() up to end into steps for a window
    // numbered `window`, reading the take data they need. The steps' stored
    // bytes stay in place until Release(window). A block that cannot be
    // delivered (its take data cannot be opened or read) ends the plan:
    // Failed() is then true, Position() is that block, and later calls plan
    // nothing.
    //
    // into: for linear take data on a host that stores samples least
    // significant byte first, where the samples of block Position() on are
    // to go; the take data is then read straight there (the steps' stored
    // bytes are their own samples), in one read per region and window.
    void Plan(uint32_t end, uint32_t window, std::vector<TrackStep>& steps, uint8_t* into = nullptr);

    // The steps of windows up to this one are rendered: their take data may
    // be read over.
    void Release(uint32_t window);

    uint32_t Position() const { return mPosition; }
    bool Failed() const { return mFailed; }

private:
    // Clusters of the take in hand, read together.
    struct Chunk {
        RunBytes bytes;
        uint64_t firstCluster = 0;  // counted from the take's first cluster
        uint64_t clusters = 0;
        uint32_t lastWindow = 0;  // the last window whose steps use it
        bool passed = false;      // the plan has moved beyond it
    };

    bool OpenTake(uint32_t window);
    void CloseTake();
    // The next blocks of the take, at most maxCount of them lying one after
    // another; null when the next cannot be delivered.
    const uint8_t* TakeBlocks(uint32_t maxCount, uint32_t window, uint32_t& count);
    // Reads a run of clusters from `cluster` on (those the region needs,
    // those wholly in the file); false when not even that one arrives.
    bool ReadRun(uint64_t cluster, uint32_t window);
    // Reads the next blocks of the take straight into `into`, at most
    // maxCount, up to a cluster that cannot be loaded; false when not one.
    bool ReadInto(uint32_t maxCount, uint8_t* into, uint32_t& count);
    // Whether the cluster can be loaded: it lies in the take and wholly
    // in the file, and no read of it failed.
    bool Loadable(uint64_t cluster) const;
    uint64_t ClusterOffset(uint64_t cluster) const;
    // Where the bytes end that a load of the cluster reads: the take's
    // bytes in it, the cluster's unused bytes too unless it is the take's last.
    uint64_t ClusterEnd(uint64_t cluster) const;

    CByteOrderStream* mTakeData;
    CEventCursor mCursor;
    uint32_t mBlockBytes;
    uint32_t mClusterSize;
    uint32_t mUsedBytes = 0;
    uint32_t mBlocksPerCluster = 0;  // 0: the song's format cannot describe take data
    uint64_t mRunClusters = 1;
    uint32_t mPosition;
    bool mFailed = false;

    // The take of the played region in hand.
    bool mTakeOpen = false;
    uint16_t mFirstCluster = 0;
    uint64_t mNextBlock = 0;     // block of the take that the next step begins with
    uint64_t mTotalBytes = 0;    // the take's bytes up to the end of its entry
    uint64_t mClusterCount = 0;  // clusters that hold them
    uint64_t mNeededClusters = 0;
    uint64_t mFailedCluster = 0;  // from this cluster on nothing arrives
    uint8_t* mInto = nullptr;     // the plan in hand reads straight into place

    std::deque<Chunk> mChunks;
    std::vector<RunBytes> mSpare;
};

// Renders a track's steps into 16 samples per block from block `first` on:
// silence (the carry back to 0), linear blocks as they are stored, compressed
// blocks decoded with the carry running on, then the fades. carry is the
// track's, kept from call to call.
void RenderTrackSteps(const std::vector<TrackStep>& steps, uint32_t first, uint8_t bits, int16_t* samples,
                      int32_t& carry);

}  // namespace QVLib::QV
