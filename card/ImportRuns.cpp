/*
 * Turns a wave file's frames into clusters of take data through two windows that swap roles: the
 * calling thread reads one ahead and hands its channels to the workers, while it settles cancels
 * and read errors for the other and writes it out. Write drives this, with Plan, Encode, WaitFor
 * and WriteRuns as the stages of a window. Windows must be planned in file order, since the
 * reader's position and each channel's carry run on from one to the next. WriteTakesBlockByBlock
 * does the same job without windows or workers.
 */
#include "card/ImportRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

#include "card/ClusterStream.h"
#include "card/IProgressUI.h"
#include "card/TakeDataWriter.h"
#include "card/WaveReader.h"
#include "codec/BlockRuns.h"
#include "codec/SampleBlock.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kFramesPerBlock = 16;
constexpr uint32_t kBytesPerSample = 2;

// What the two windows may hold together: the file's frames and the
// encoded channels' clusters.
constexpr uint64_t kWindowsBytes = uint64_t(24) << 20;

// Clusters per run; 0 when not even one fits.
uint64_t RunClustersFor(uint16_t channels, size_t encoded, uint8_t bits, uint32_t clusterSize) {
    const uint32_t perCluster = GetBlocksPerCluster(bits, clusterSize);
    if (perCluster == 0 || channels == 0) return 0;
    const uint64_t wanted = std::max<uint64_t>(1, (CTakeRunWriter::kRunBytes + clusterSize - 1) / clusterSize);
    // The factor 2 counts both windows. With 1024 blocks to a 32768-byte cluster and two channels,
    // both encoded, a cluster costs 2 * (65536 + 65536) = 262144 bytes: the limit allows 96
    // clusters, so the 8 wanted for kRunBytes win.
    const uint64_t bytesPerCluster =
        2 * (uint64_t(perCluster) * kFramesPerBlock * channels * kBytesPerSample + uint64_t(clusterSize) * encoded);
    return std::min(wanted, kWindowsBytes / bytesPerCluster);
}

}  // namespace

bool CTakeRunWriter::Serves(const CWaveReader& reader, uint16_t channels, size_t takes, uint8_t bits,
                            uint32_t clusterSize) {
    return reader.ReadsWholeFile() && takes > 0 &&
           RunClustersFor(channels, std::min<size_t>(channels, takes), bits, clusterSize) > 0;
}

// Serves must have returned true for the same values: with mRunClusters at 0 the windows would be
// empty and Write would not advance.
CTakeRunWriter::CTakeRunWriter(CWaveReader& reader, std::vector<std::unique_ptr<CTakeDataWriter>>& writers,
                               uint16_t channels, uint8_t bits, uint32_t clusterSize, IProgressUI* progress)
    : mReader(reader),
      mWriters(writers),
      mChannels(channels),
      mEncoded(std::min<size_t>(channels, writers.size())),
      mBits(bits),
      mClusterSize(clusterSize),
      mBlocksPerCluster(GetBlocksPerCluster(bits, clusterSize)),
      mUsedBytes(GetUsedClusterBytes(bits, clusterSize)),
      mRunClusters(RunClustersFor(channels, mEncoded, bits, clusterSize)),
      mProgress(progress),
      mLittleEndian(reader.SamplesLittleEndian()),
      mLastBlock(reader.FileBlocks() - 1),
      mLastFrames(reader.LastBlockFrames()),
      mCarries(mEncoded, 0),
      mSamples(mEncoded, std::vector<int16_t>(size_t(mBlocksPerCluster) * kFramesPerBlock)) {
    // hardware_concurrency may return 0 when the count is unknown, hence at least one worker; more
    // than one per encoded channel would have nothing to do.
    const size_t workers = std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), mEncoded));
    for (size_t k = 0; k < workers; ++k) mWorkers.push_back(std::make_unique<CTransferWorker>());
    const size_t runBlocks = size_t(mRunClusters) * mBlocksPerCluster;
    for (Window& w : mWindows) {
        w.frames.resize(runBlocks * kFramesPerBlock * channels * kBytesPerSample);
        // The zeros matter: Encode clears a partly filled cluster only up to mUsedBytes, so any
        // bytes behind that are written as they are set here.
        w.runs.assign(mEncoded, std::vector<uint8_t>(size_t(mRunClusters) * mClusterSize, 0));
        w.tasks.assign(workers, 0);
    }
}

CTakeRunWriter::~CTakeRunWriter() = default;

void CTakeRunWriter::Plan(Window& w, uint32_t first, uint32_t end) {
    w.first = first;
    w.end = end;
    w.read = mReader.ReadStoredBlocks(w.frames.data(), end - first);
    // A window from block 1000 with 3 blocks read gives 1003. Write plans no window after this
    // one, so the value is not overwritten.
    if (w.read < end - first) mFailedAt = first + w.read;
    for (size_t c = 0; c < mEncoded; ++c) {
        // A channel keeps to one worker in every window, so its carry and sample buffer need no
        // lock. With 2 workers, channels 0, 2 and 4 go to worker 0.
        const size_t k = c % mWorkers.size();
        // A later channel on the same worker replaces the number kept here, so waiting for the
        // window relies on a worker running its tasks in the order posted.
        w.tasks[k] = mWorkers[k]->Post([this, &w, c] { Encode(w, c); });
    }
}

void CTakeRunWriter::Encode(Window& w, size_t channel) {
    const size_t frameBytes = size_t(mChannels) * kBytesPerSample;
    const size_t blockBytes = 2u * mBits;
    int16_t* const samples = mSamples[channel].data();
    // A reference, so that the carry left by one cluster starts the next, across windows too.
    int32_t& carry = mCarries[channel];
    uint8_t* clusters = w.runs[channel].data();
    for (uint32_t done = 0; done < w.read; clusters += mClusterSize) {
        const uint32_t n = std::min(mBlocksPerCluster, w.read - done);
        // The channel's samples of the cluster's blocks; the file's last
        // block is silent after its last frame.
        for (uint32_t b = 0; b < n; ++b) {
            const uint32_t block = w.first + done + b;
            const uint32_t frames = block == mLastBlock ? mLastFrames : kFramesPerBlock;
            // In a stereo file, block 2 of the window starts for channel 1 at byte 2 * 16 * 4 + 2
            // = 130; the loop then steps 4 bytes to the next frame.
            const uint8_t* in = w.frames.data() + size_t(done + b) * kFramesPerBlock * frameBytes + channel * 2;
            int16_t* out = samples + size_t(b) * kFramesPerBlock;
            for (uint32_t f = 0; f < frames; ++f, in += frameBytes)
                out[f] = int16_t(mLittleEndian ? in[0] | in[1] << 8 : in[0] << 8 | in[1]);
            // The buffer still holds the cluster before. With 5 frames in the last block, samples
            // 5 to 15 are cleared; for a full block the range is empty.
            std::fill(out + frames, out + kFramesPerBlock, int16_t{0});
        }
        if (mBits == CSampleBlock::kLinearBits) {
            // Linear blocks store each sample least significant byte first.
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(clusters, samples, size_t(n) * blockBytes);
            } else {
                for (size_t i = 0; i < size_t(n) * kFramesPerBlock; ++i) {
                    clusters[2 * i] = uint8_t(uint16_t(samples[i]));
                    clusters[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
                }
            }
        } else {
            carry = EncodeBlockRun(samples, clusters, n, carry, mBits);
        }
        // What follows the take's last block carries no data: zeros.
        if (n < mBlocksPerCluster) std::memset(clusters + n * blockBytes, 0, mUsedBytes - n * blockBytes);
        done += n;
    }
}

void CTakeRunWriter::WaitFor(Window& w) {
    for (size_t k = 0; k < mWorkers.size(); ++k) mWorkers[k]->Wait(w.tasks[k]);
}

// Both numbers count clusters, not bytes. A channel is encoded once and may serve several takes:
// with 2 channels and 3 takes, takes 0 and 2 both get run 0. After a failure, earlier takes may
// already have this run.
bool CTakeRunWriter::WriteRuns(const Window& w, uint64_t from, uint64_t clusters) {
    for (size_t i = 0; i < mWriters.size(); ++i) {
        const std::vector<uint8_t>& run = w.runs[i % mChannels];
        CClusterStream* stream = mWriters[i]->clusterStream.get();
        if (!stream || !stream->PutClusters(run.data() + from * mClusterSize, clusters)) return false;
    }
    return true;
}

CTakeRunWriter::End CTakeRunWriter::Write(const BlockRange& segment) {
    if (segment.first >= segment.end) return End::Written;
    const uint32_t runBlocks = uint32_t(mRunClusters * mBlocksPerCluster);
    // Runs of 1024 blocks over a segment from 0 to 2500 end at 1024, 2048 and 2500, so only the
    // last window can be short.
    auto windowEnd = [&](uint32_t first) { return first + std::min(runBlocks, segment.end - first); };
    Plan(mWindows[0], segment.first, windowEnd(segment.first));
    for (uint32_t i = 0;; ++i) {
        // The other window was written out in the turn before, so it is free to be planned again.
        Window& w = mWindows[i % 2];
        // Nothing is read past a block of the file that cannot be read.
        if (w.end < segment.end && mFailedAt >= w.end) Plan(mWindows[(i + 1) % 2], w.end, windowEnd(w.end));
        IProgressUI* const progress = mProgress;
        // Taken after Plan, so it may lie in the next window; this one is then still written in
        // full and the failure shows a turn later.
        const uint32_t failedAt = mFailedAt;
        if (progress || (failedAt >= w.first && failedAt < w.end)) {
            for (uint32_t p = w.first; p < w.end; ++p) {
                // Asked before the failure check, so a cancel at the unreadable block counts as a
                // cancel. Either return can leave tasks running, which must end before the windows
                // are destroyed.
                if (progress && !progress->Update(p)) return End::Cancelled;
                if (p == failedAt) return End::ReadFailed;
            }
        }
        WaitFor(w);
        const uint32_t blocks = w.end - w.first;
        if (blocks == runBlocks) {
            if (!WriteRuns(w, 0, mRunClusters)) return End::WriteFailed;
        } else {
            // The takes' last clusters: the whole ones, then the one that
            // their last block leaves partly filled, on its own as Flush
            // writes it.
            const uint64_t whole = blocks / mBlocksPerCluster;
            if (whole != 0 && !WriteRuns(w, 0, whole)) return End::WriteFailed;
            // With 1024 blocks per cluster, 2500 blocks in a longer run write clusters 0 and 1
            // together, then cluster 2 with its 452 blocks.
            if (blocks % mBlocksPerCluster != 0 && !WriteRuns(w, whole, 1)) return End::WriteFailed;
        }
        if (w.end >= segment.end) return End::Written;
    }
}

// An entry of channelBlocks may be null for a channel that feeds no take, since the writers' loop
// does not reach it. The caller still has to flush the writers afterwards.
CTakeRunWriter::End WriteTakesBlockByBlock(CWaveReader& reader, const std::vector<CSampleBlock*>& channelBlocks,
                                           std::vector<std::unique_ptr<CTakeDataWriter>>& writers,
                                           IProgressUI* progress, const BlockRange& segment) {
    const size_t channels = channelBlocks.size();
    for (uint32_t p = segment.first; p < segment.end; ++p) {
        if (progress && !progress->Update(p)) return CTakeRunWriter::End::Cancelled;
        if (!reader.ReadBlock(channelBlocks)) return CTakeRunWriter::End::ReadFailed;
        for (size_t i = 0; i < writers.size(); ++i)
            if (!writers[i]->WriteBlock(*channelBlocks[i % channels])) return CTakeRunWriter::End::WriteFailed;
    }
    return CTakeRunWriter::End::Written;
}

}  // namespace QVLib::QV
