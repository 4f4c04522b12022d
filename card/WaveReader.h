#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wavefile/BlockRange.h"

namespace QVLib::QV {

class CSampleBlock;
class CWaveFileInfo;
class IWaveFile;

// Reads the wave file of an import block by block and encodes each
// channel's block into the song's recording format, so that the file is read
// once however many virtual tracks it feeds.
class CWaveReader {
public:
    // Opens the file that info describes for reading and positions it at
    // the range's first block. A file that does not open (or cannot be
    // positioned) leaves the reader without one: every ReadBlock fails.
    CWaveReader(const CWaveFileInfo& info, const BlockRange& range);
    ~CWaveReader();
    CWaveReader(const CWaveReader&) = delete;
    CWaveReader& operator=(const CWaveReader&) = delete;

    // Fills and encodes the next block of every channel: one entry per
    // channel of the file, null for a channel that is read and discarded.
    // Samples past the file's last frame are 0; a block of the range outside
    // the file is silence. False without a file, past the range, and when
    // the file cannot be read.
    bool ReadBlock(const std::vector<CSampleBlock*>& blocks);

    bool HasFile() const { return mFile != nullptr; }

    // The run path of an import (CTakeRunWriter), for a reader whose range
    // is the whole file: the stored frames of the next `count` blocks as the
    // file holds them (interleaved, SamplesLittleEndian), in one read, 16
    // frames a block but the file's last, which holds LastBlockFrames().
    // Returns the blocks that arrived whole; fewer than count when the file
    // cannot be read further, where the next of them fails as ReadBlock does.
    bool ReadsWholeFile() const;
    uint32_t ReadStoredBlocks(uint8_t* bytes, uint32_t count);
    uint32_t LastBlockFrames() const;
    bool SamplesLittleEndian() const;
    uint32_t FileBlocks() const { return mFileBlocks.end; }

private:
    const CWaveFileInfo& mInfo;
    BlockRange mFileBlocks;
    BlockRange mRange;
    uint32_t mCurrent;
    std::unique_ptr<IWaveFile> mFile;
};

}  // namespace QVLib::QV
