#pragma once

// The one interface through which the card library reads and writes wave
// files, and its factory by wave kind.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/filemanager/FileManagerTypes.h"
#include "wavefile/BlockRange.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

class CSampleBlock;

class IWaveFile {
public:
    // Open modes the callers use (the binary bit is added by Open).
    static constexpr uint32_t kModeRead = 8;
    static constexpr uint32_t kModeWrite = 16;
    static constexpr uint32_t kModeReadWrite = 24;

    virtual ~IWaveFile() = default;

    // Size of the file of that span of blocks once its header is written.
    virtual uint64_t GetFileSize(const BlockRange& range, uint32_t channels) = 0;
    virtual const std::string& GetPath() const = 0;
    // Mode 8 reads an existing file whose container and form type match;
    // mode 16 creates the file, cutting an existing one to nothing; mode 24
    // reads and writes an existing file in place (the header pass).
    virtual bool Open(FM::VolumeRef volume, const std::string& path, uint32_t mode) = 0;
    virtual FM::VolumeRef GetVolume() const = 0;
    virtual bool Rewind() = 0;
    // Positions at a byte offset into the sample data.
    virtual bool SeekData(uint32_t byteOffset) = 0;
    virtual bool ReadFormat(CWaveFileInfo& info) = 0;
    virtual bool WriteFormat(const CWaveFileInfo& info) = 0;
    // Reads count (at most 16) interleaved frames; a null entry discards
    // its channel's sample.
    virtual bool ReadFrames(const std::vector<CSampleBlock*>& blocks, uint16_t count) = 0;
    // Reads `count` bytes of frames as the file stores them (interleaved,
    // in its byte order, SamplesLittleEndian) in one read; `delivered`
    // tells how many arrived, fewer at the file's end or where reading
    // failed. False unless all did.
    virtual bool ReadStoredFrames(uint8_t* bytes, size_t count, size_t& delivered) = 0;
    // Writes the 16 samples of every block as 16 interleaved frames.
    virtual bool WriteBlock(const std::vector<CSampleBlock*>& blocks) = 0;

    // Runs of whole blocks that the caller lays out itself, as WriteBlock
    // would write them one by one: every channel's samples interleaved by
    // frame, in the file's byte order. The same bytes go to the file in the
    // same platform writes, after the same blocks (for blocks of one or two
    // channels, whose size divides a run).
    virtual bool SamplesLittleEndian() const = 0;
    // The blocks that the run in hand still takes before it goes to the
    // file, and the blocks of every later run.
    virtual uint32_t RunRoom(uint32_t blockBytes) const = 0;
    virtual uint32_t RunBlocks(uint32_t blockBytes) const = 0;
    // Writes `blocks` blocks from `bytes`. The `lead` bytes before them are
    // the caller's and free for the file to use, so that a run goes to the
    // file without a copy; the caller's bytes may be changed.
    virtual bool WriteRun(uint8_t* bytes, size_t lead, uint32_t blocks, uint32_t blockBytes) = 0;
    // Sets aside room on the disk for a file about to be written to grow to
    // `bytes`, so that its writes go faster. A hint: nothing fails for it.
    virtual void ReserveSpace(uint64_t bytes) = 0;
    // False when the data still buffered could not be written.
    virtual bool Close() = 0;
};

// WAV, WAV with "bext" or AIFF gives a wave file object; any other kind
// gives none.
std::unique_ptr<IWaveFile> CreateWaveFile(WaveKind kind);

}  // namespace QVLib::QV
