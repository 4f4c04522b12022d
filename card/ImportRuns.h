#pragma once

// The takes of an import of a whole wave file, written a run of clusters at
// a time: the job's thread reads the next run's frames of the file in one
// read, workers (one per channel that feeds a take, as many as there are
// processors) take their channel out of them and encode it into whole
// clusters, and meanwhile the job's thread asks Update for each block of
// the run before and writes each take's run, which starts on its way to
// the card at once. Every platform call stays on the job's thread. A block
// of the file that cannot be read and a cancel show at the same block as
// block by block; the take data is cut back after either, as after a failed
// write.

#include <cstdint>
#include <memory>
#include <vector>

#include "card/RunBuffer.h"
#include "card/TransferWorker.h"
#include "wavefile/BlockRange.h"

namespace QVLib::QV {

class CSampleBlock;
class CTakeDataWriter;
class CWaveFileInfo;
class CWaveReader;
class IProgressUI;

class CTakeRunWriter {
public:
    enum class End { Written, Cancelled, ReadFailed, WriteFailed };

    // Runs of clusters of at least this many bytes, fewer where the import
    // feeds many takes or the file has many channels and memory would
    // otherwise grow.
    static constexpr uint64_t kRunBytes = uint64_t(256) << 10;

    // Whether the run path serves the import: its reader reads the whole
    // file, and a run of at least one cluster fits in the memory it may use.
    static bool Serves(const CWaveReader& reader, uint16_t channels, size_t takes, uint8_t bits, uint32_t clusterSize);

    // Take i gets the file's channel i modulo the channel count.
    CTakeRunWriter(CWaveReader& reader, std::vector<std::unique_ptr<CTakeDataWriter>>& writers, uint16_t channels,
                   uint8_t bits, uint32_t clusterSize, IProgressUI* progress);
    ~CTakeRunWriter();
    CTakeRunWriter(const CTakeRunWriter&) = delete;
    CTakeRunWriter& operator=(const CTakeRunWriter&) = delete;

    // Writes the takes of the segment's blocks (the whole file).
    End Write(const BlockRange& segment);

private:
    struct Window {
        uint32_t first = 0;
        uint32_t end = 0;
        uint32_t read = 0;                       // blocks of the file that arrived whole
        RunBytes frames;                         // as the file stores them
        std::vector<std::vector<uint8_t>> runs;  // by channel that feeds a take: whole clusters
        std::vector<uint64_t> tasks;             // by worker
    };

    void Plan(Window& w, uint32_t first, uint32_t end);
    // The worker's: channel c of the window's frames into its run.
    void Encode(Window& w, size_t channel);
    void WaitFor(Window& w);
    bool WriteRuns(const Window& w, uint64_t from, uint64_t clusters);

    CWaveReader& mReader;
    std::vector<std::unique_ptr<CTakeDataWriter>>& mWriters;
    const uint16_t mChannels;
    const size_t mEncoded;  // channels that feed a take
    const uint8_t mBits;
    const uint32_t mClusterSize;
    const uint32_t mBlocksPerCluster;
    const uint32_t mUsedBytes;
    const uint64_t mRunClusters;
    IProgressUI* const mProgress;
    const bool mLittleEndian;
    const uint32_t mLastBlock;  // the file's last block, and its frames
    const uint32_t mLastFrames;
    uint32_t mFailedAt = UINT32_MAX;  // the first block of the file that cannot be read
    Window mWindows[2];
    // Each encoded channel's own, on its worker: its carry and its samples
    // of a cluster.
    std::vector<int32_t> mCarries;
    std::vector<std::vector<int16_t>> mSamples;
    std::vector<std::unique_ptr<CTransferWorker>> mWorkers;  // last: they go first, once their tasks have run
};

// The general path: the blocks of any range through the reader's ReadBlock
// and the writers' WriteBlock, one at a time. Public so that a test can
// compare the runs with it.
CTakeRunWriter::End WriteTakesBlockByBlock(CWaveReader& reader, const std::vector<CSampleBlock*>& channelBlocks,
                                           std::vector<std::unique_ptr<CTakeDataWriter>>& writers,
                                           IProgressUI* progress, const BlockRange& segment);

}  // namespace QVLib::QV
