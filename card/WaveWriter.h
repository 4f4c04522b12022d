#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "wavefile/IWaveFile.h"

namespace QVLib::QV {

class CWaveFileInfo;
class CSampleBlock;

// Writes the samples of one exported file, block by block, behind the
// space of its header. A file that was not closed successfully is deleted
// from the disk when the writer goes, so a failed export leaves nothing.
class CWaveWriter {
public:
    // Opens the described file (create: for writing, else for reading and
    // writing) and places the write position at the first sample. When the
    // open fails the writer has no file, and its writes and Close fail.
    CWaveWriter(const CWaveFileInfo& info, bool create);
    ~CWaveWriter();
    CWaveWriter(const CWaveWriter&) = delete;
    CWaveWriter& operator=(const CWaveWriter&) = delete;

    // Writes 16 frames, one sample of each block per frame, in vector order.
    // Inline: the export calls it for every block.
    bool WriteBlock(const std::vector<CSampleBlock*>& blocks) { return mFile && mFile->WriteBlock(blocks); }

    // Whole runs of blocks laid out by the caller (IWaveFile::WriteRun).
    // Without a file the first block fails, as with WriteBlock.
    bool SamplesLittleEndian() const { return !mFile || mFile->SamplesLittleEndian(); }
    uint32_t RunRoom(uint32_t blockBytes) const { return mFile ? mFile->RunRoom(blockBytes) : 1; }
    uint32_t RunBlocks(uint32_t blockBytes) const { return mFile ? mFile->RunBlocks(blockBytes) : 1; }
    bool WriteRun(uint8_t* bytes, size_t lead, uint32_t blocks, uint32_t blockBytes) {
        return mFile && mFile->WriteRun(bytes, lead, blocks, blockBytes);
    }

    // Sets aside room on the disk for the whole file (IWaveFile::ReserveSpace).
    void ReserveSpace(uint64_t bytes) {
        if (mFile) mFile->ReserveSpace(bytes);
    }

    // Closes the file; true when every byte reached the disk. Only then
    // does the file stay.
    bool Close();

private:
    bool mFinished = false;
    std::unique_ptr<IWaveFile> mFile;
};

// Writes the header at the start of the described file, over the samples
// already in place (create: open for writing, else for reading and
// writing). On any failure, the open, the header or the close, the file is
// deleted from the disk and the result is false.
bool WriteWaveHeader(const CWaveFileInfo& info, bool create);

}  // namespace QVLib::QV
