#include "card/WaveReader.h"

#include <algorithm>
#include <limits>

#include "wavefile/WaveFileInfo.h"
#include "codec/SampleBlock.h"
#include "wavefile/IWaveFile.h"

namespace QVLib::QV {

namespace {

constexpr uint32_t kFramesPerBlock = 16;
constexpr uint32_t kBytesPerSample = 2;

// A range holds p from the smaller of its bounds up to the larger.
bool Contains(const BlockRange& range, uint32_t p) {
    return p >= std::min(range.first, range.end) && p < std::max(range.first, range.end);
}

}  // namespace

CWaveReader::CWaveReader(const CWaveFileInfo& info_, const BlockRange& range_)
    : info(info_),
      fileBlocks(0, uint32_t((uint64_t(info_.frameCount) + kFramesPerBlock - 1) / kFramesPerBlock)),
      range(range_),
      current(range_.first),
      file(CreateWaveFile(info_.kind)) {
    if (!file) return;
    if (!file->Open(info.volume, info.path, IWaveFile::kModeRead)) {
        file.reset();
        return;
    }
    // Reading starts at block `current` of the sample data; an offset that
    // does not fit the interface's 32 bits would land somewhere else.
    const uint64_t blockOffset = current > fileBlocks.first ? current - fileBlocks.first : 0;
    const uint64_t offset = blockOffset * info.channels * kFramesPerBlock * kBytesPerSample;
    if (offset > std::numeric_limits<uint32_t>::max() || !file->SeekData(uint32_t(offset))) file.reset();
}

CWaveReader::~CWaveReader() = default;

bool CWaveReader::ReadBlock(const std::vector<CSampleBlock*>& blocks) {
    if (!file) return false;
    if (Contains(fileBlocks, current)) {
        uint16_t frames = kFramesPerBlock;
        if (current + 1 == fileBlocks.end) {
            // The file's last block: what follows its last frame is silence.
            for (CSampleBlock* block : blocks)
                if (block) block->samples.fill(0);
            frames = uint16_t((info.frameCount - 1) % kFramesPerBlock + 1);
        }
        if (!file->ReadFrames(blocks, frames)) return false;
    } else if (Contains(range, current)) {
        for (CSampleBlock* block : blocks)
            if (block) block->Reset();
    } else {
        return false;
    }

    for (CSampleBlock* block : blocks) {
        if (!block) continue;
        if (block->bits == CSampleBlock::kLinearBits)
            block->PackLinear();
        else
            block->carry = block->encoder->EncodeBlock(block->samples.data(), block->encoded.data(), block->carry,
                                                       block->bits);
    }
    ++current;
    return true;
}

}  // namespace QVLib::QV
