/*
 * Walks a range of 16-frame blocks with one cursor, mCurrent. The constructor opens the file and
 * seeks to the range's first block. From there ReadBlock delivers single blocks, encoded per
 * channel, while ReadStoredBlocks delivers runs of raw frames; both move the same cursor. A null
 * mFile stands for a failed open or seek, and both reads then deliver nothing.
 */
#include "card/WaveReader.h"

#include <algorithm>
#include <limits>

#include "codec/SampleBlock.h"
#include "wavefile/IWaveFile.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kFramesPerBlock = 16;
constexpr uint32_t kBytesPerSample = 2;

// A range holds p from the smaller of its bounds up to the larger.
bool Contains(const BlockRange& range, uint32_t p) {
    return p >= std::min(range.first, range.end) && p < std::max(range.first, range.end);
}

}  // namespace

// info is kept by reference and must outlive the reader. The block count rounds up, 40 frames
// giving 55 / 16 = 3, in 64 bits so that the sum cannot wrap.
CWaveReader::CWaveReader(const CWaveFileInfo& info, const BlockRange& range)
    : mInfo(info),
      mFileBlocks(0, uint32_t((uint64_t(info.frameCount) + kFramesPerBlock - 1) / kFramesPerBlock)),
      mRange(range),
      mCurrent(range.first),
      mFile(CreateWaveFile(info.kind)) {
    if (!mFile) return;
    if (!mFile->Open(mInfo.volume, mInfo.path, IWaveFile::kModeRead)) {
        mFile.reset();
        return;
    }
    // Reading starts at block mCurrent of the sample data; an offset that
    // does not fit the interface's 32 bits would land somewhere else.
    const uint64_t blockOffset = mCurrent > mFileBlocks.first ? mCurrent - mFileBlocks.first : 0;
    const uint64_t offset = blockOffset * mInfo.channels * kFramesPerBlock * kBytesPerSample;
    if (offset > std::numeric_limits<uint32_t>::max() || !mFile->SeekData(uint32_t(offset))) mFile.reset();
}

CWaveReader::~CWaveReader() = default;

bool CWaveReader::ReadBlock(const std::vector<CSampleBlock*>& blocks) {
    if (!mFile) return false;
    if (Contains(mFileBlocks, mCurrent)) {
        uint16_t frames = kFramesPerBlock;
        if (mCurrent + 1 == mFileBlocks.end) {
            // The file's last block: what follows its last frame is silence.
            for (CSampleBlock* block : blocks)
                if (block) block->samples.fill(0);
            // 1 to 16, never 0: 40 frames leave 39 % 16 + 1 = 8, and 32 leave 16.
            frames = uint16_t((mInfo.frameCount - 1) % kFramesPerBlock + 1);
        }
        if (!mFile->ReadFrames(blocks, frames)) return false;
    } else if (Contains(mRange, mCurrent)) {
        for (CSampleBlock* block : blocks)
            if (block) block->Reset();
    } else {
        return false;
    }

    for (CSampleBlock* block : blocks) {
        if (!block) continue;
        // The encoder's carry links each block to the next, so silent blocks are encoded too.
        if (block->bits == CSampleBlock::kLinearBits)
            block->PackLinear();
        else
            block->carry =
                block->encoder->EncodeBlock(block->samples.data(), block->encoded.data(), block->carry, block->bits);
    }
    ++mCurrent;
    return true;
}

bool CWaveReader::ReadsWholeFile() const {
    return mFile && mFileBlocks.end > 0 && mRange == mFileBlocks && mCurrent == mRange.first;
}

uint32_t CWaveReader::LastBlockFrames() const { return (mInfo.frameCount - 1) % kFramesPerBlock + 1; }

bool CWaveReader::SamplesLittleEndian() const { return !mFile || mFile->SamplesLittleEndian(); }

uint32_t CWaveReader::ReadStoredBlocks(uint8_t* bytes, uint32_t count) {
    if (!mFile || mCurrent >= mFileBlocks.end) return 0;
    count = std::min(count, mFileBlocks.end - mCurrent);
    if (count == 0) return 0;
    const size_t frameBytes = size_t(mInfo.channels) * kBytesPerSample;
    const size_t blockBytes = frameBytes * kFramesPerBlock;
    const bool last = mCurrent + count == mFileBlocks.end;
    // Only the file's last block may be short: all 3 blocks of 40 stereo frames take 2 * 64 + 8 *
    // 4 = 160 bytes.
    const size_t wanted = (count - (last ? 1 : 0)) * blockBytes + (last ? LastBlockFrames() * frameBytes : 0);
    size_t delivered = 0;
    // After a short read only full blocks count: 100 bytes at 64 a block give 1, and the cursor
    // moves by that.
    const uint32_t whole = mFile->ReadStoredFrames(bytes, wanted, delivered)
                               ? count
                               : uint32_t(std::min(delivered / blockBytes, size_t(count)));
    mCurrent += whole;
    return whole;
}

}  // namespace QVLib::QV
