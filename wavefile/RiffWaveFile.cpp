/*
 * Reads and writes the header of 16-bit PCM WAV files through a tree of chunks, while the base
 * class moves the samples. On import, ReadFormat walks the container's children, keeps the first
 * chunk of each wanted id and fills the caller's info only once every check has passed. On export,
 * the samples are written first at the offset GetHeaderSize gives; WriteFormat then builds the
 * chunks and writes them in front, stepping over the samples. Both methods start with
 * FlushSamples, because samples may still wait in the buffer, and neither seeks to the file's
 * start itself: Rewind does that.
 */
#include "wavefile/RiffWaveFile.h"

#include "wavefile/StreamAccess.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

namespace SA = StreamAccess;
using Chunks = CRiffWaveFileChunks;

namespace {
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kBitsPerSample = 16;
// Container size less the sample bytes.
constexpr uint64_t kContainerOverhead = 38;
// Chunk header and body, 8 + 858 = 866 bytes: the difference between the two header sizes, 912 and
// 46.
constexpr uint64_t kBextChunkBytes = 8 + Chunks::CBextChunk::kBodySize;
}  // namespace

// ------------------------------------------------------------------ "fmt "

bool Chunks::CFormatChunk::ReadBody(CByteOrderStream& s) {
    // A 16-byte chunk has no extension size; any other size is read as 18
    // bytes, so a shorter body fails as read past its end.
    const bool ok = SA::ReadNumber(s, formatTag) && SA::ReadNumber(s, channels) && SA::ReadNumber(s, sampleRate) &&
                    SA::ReadNumber(s, byteRate) && SA::ReadNumber(s, blockAlign) && SA::ReadNumber(s, bitsPerSample);
    if (!ok) return false;
    if (mHeader->size == 16) return true;
    return SA::ReadNumber(s, extensionSize);
}

bool Chunks::CFormatChunk::WriteBody(CByteOrderStream& s) {
    // The extension size is written even when 0, so the body is 18 bytes. The fixed header size
    // counts on that: 12 for the container, 8 + 18 here and 8 for the data chunk's header make 46.
    return SA::WriteNumber(s, formatTag) && SA::WriteNumber(s, channels) && SA::WriteNumber(s, sampleRate) &&
           SA::WriteNumber(s, byteRate) && SA::WriteNumber(s, blockAlign) && SA::WriteNumber(s, bitsPerSample) &&
           SA::WriteNumber(s, extensionSize);
}

// ------------------------------------------------------------------ "data"

bool Chunks::CDataChunk::ReadBody(CByteOrderStream& s) {
    // An odd last byte is dropped: a size of 4001 gives 2000 samples. The samples themselves are
    // skipped, not loaded.
    sampleCount = mHeader->size / 2;
    return SA::SeekRead(s, mHeader->DataEnd());
}

// The samples are already in the file: step over them so that the sizes
// patched afterwards cover them.
bool Chunks::CDataChunk::WriteBody(CByteOrderStream& s) { return SA::SeekWrite(s, int64_t(sampleCount) * 2, 1); }

bool Chunks::CDataChunk::SeekToSamples(CByteOrderStream& s, const CHeader& h, uint32_t byteOffset) {
    return SA::SeekRead(s, h.dataOffset + int64_t(byteOffset));
}

// ------------------------------------------------------------------ "bext"

bool Chunks::CBextChunk::ReadBody(CByteOrderStream& s) {
    // The fields must be read in this order, since nothing but their lengths places them. Reading
    // stops after 602 bytes, so a chunk with a short or absent coding history is still accepted.
    return SA::ReadRaw(s, description.data(), description.size()) &&
           SA::ReadRaw(s, originator.data(), originator.size()) &&
           SA::ReadRaw(s, originatorReference.data(), originatorReference.size()) &&
           SA::ReadRaw(s, originationDate.data(), originationDate.size()) &&
           SA::ReadRaw(s, originationTime.data(), originationTime.size()) && SA::ReadNumber(s, timeReferenceLow) &&
           SA::ReadNumber(s, timeReferenceHigh) && SA::ReadNumber(s, version) &&
           SA::ReadRaw(s, umidAndReserved.data(), umidAndReserved.size());
}

bool Chunks::CBextChunk::WriteBody(CByteOrderStream& s) {
    // Adds the coding history to what ReadBody takes, 602 + 256 = 858 bytes. A change in any
    // length here would move the first sample away from kBextHeaderSize.
    return SA::WriteRaw(s, description.data(), description.size()) &&
           SA::WriteRaw(s, originator.data(), originator.size()) &&
           SA::WriteRaw(s, originatorReference.data(), originatorReference.size()) &&
           SA::WriteRaw(s, originationDate.data(), originationDate.size()) &&
           SA::WriteRaw(s, originationTime.data(), originationTime.size()) && SA::WriteNumber(s, timeReferenceLow) &&
           SA::WriteNumber(s, timeReferenceHigh) && SA::WriteNumber(s, version) &&
           SA::WriteRaw(s, umidAndReserved.data(), umidAndReserved.size()) &&
           SA::WriteRaw(s, codingHistory.data(), codingHistory.size());
}

// ------------------------------------------------------------------ container

std::unique_ptr<CChunk> Chunks::CRiffWaveChunk::CreateChunk(CChunkId id) {
    if (id == kFmtId) return std::make_unique<CFormatChunk>();
    if (id == kDataId) return std::make_unique<CDataChunk>();
    if (id == kBextId) return std::make_unique<CBextChunk>();
    return nullptr;
}

// ------------------------------------------------------------------ the file

bool CRiffWaveFile::ReadFormat(CWaveFileInfo& info) {
    if (!FlushSamples()) return false;
    CRiffWaveChunk container;
    std::unique_ptr<CChunk> fmtChunk, dataChunk, bextChunk;
    const bool walked = WalkChildren(mStream, container, [&](CChunkIterator& it, const CChunk::CHeader& h) {
        // Only the first chunk of each wanted id counts.
        std::unique_ptr<CChunk>* slot = nullptr;
        if (h.id == kFmtId)
            slot = &fmtChunk;
        else if (h.id == kDataId)
            slot = &dataChunk;
        else if (h.id == kBextId)
            slot = &bextChunk;
        if (!slot || *slot) return WalkStep::Continue;
        return it.ReadChunk(*slot) && *slot ? WalkStep::Continue : WalkStep::Fail;
    });
    // The casts below rely on CreateChunk making these classes for these ids.
    if (!walked || !fmtChunk || !dataChunk) return false;
    const auto& fmt = static_cast<const CFormatChunk&>(*fmtChunk);
    const auto& data = static_cast<const CDataChunk&>(*dataChunk);
    if (fmt.formatTag != kFormatPcm || fmt.bitsPerSample != kBitsPerSample) return false;

    // Whole frames only, and 0 channels gives 0 frames instead of a division by zero: 2001 samples
    // in stereo give 1000 frames.
    const uint32_t frames = fmt.channels ? data.sampleCount / fmt.channels : 0;
    if (bextChunk) {
        const auto& bext = static_cast<const CBextChunk&>(*bextChunk);
        const uint32_t first = bext.timeReferenceLow;
        // Wraps for a file without frames, which is then refused as well.
        const uint32_t last = first + frames - 1;
        if (bext.timeReferenceHigh != 0 || first > CBextChunk::kMaxTimeReference ||
            last > CBextChunk::kMaxTimeReference)
            return false;
        info.kind = WaveKind::WavBext;
        info.timeReference = first;
    }
    // Without a "bext" chunk, kind and timeReference keep what the caller put there.
    info.channels = fmt.channels;
    info.sampleRate = fmt.sampleRate;
    info.frameCount = frames;
    return true;
}

bool CRiffWaveFile::WriteFormat(const CWaveFileInfo& info) {
    if (!FlushSamples()) return false;
    // The kind must agree with the flag given to the constructor: GetHeaderSize follows the flag,
    // and the samples were placed by it.
    const bool bext = info.kind == WaveKind::WavBext;
    const uint64_t dataBytes = uint64_t(info.channels) * info.frameCount * 2;
    // Sizes in the header are 32-bit, so a larger file is refused before any header byte is
    // written. Plain stereo may have up to 1,073,741,814 frames: 38 + 4,294,967,256 bytes just
    // fits.
    if (kContainerOverhead + (bext ? kBextChunkBytes : 0) + dataBytes > UINT32_MAX) return false;

    CRiffWaveChunk container;
    if (bext) {
        auto chunk = std::make_unique<CBextChunk>();
        // Blocks hold 16 samples, so block 1000 gives 16000. The high half stays 0, as ReadFormat
        // requires.
        chunk->timeReferenceLow = uint32_t(uint64_t(info.startBlock) * 16);
        container.Children().push_back(std::move(chunk));
    }
    auto fmt = std::make_unique<CFormatChunk>();
    fmt->formatTag = kFormatPcm;
    fmt->channels = info.channels;
    fmt->sampleRate = info.sampleRate;
    // Stereo at 44,100 Hz gives 2 * 44,100 * 2 = 176,400 bytes a second, and 4 bytes a frame
    // below.
    fmt->byteRate = uint32_t(uint64_t(info.channels) * info.sampleRate * 2);
    fmt->blockAlign = uint16_t(info.channels * 2);
    fmt->bitsPerSample = kBitsPerSample;
    container.Children().push_back(std::move(fmt));
    // The data chunk goes last, so that its body starts right where the header ends and its count
    // covers the samples already there.
    auto data = std::make_unique<CDataChunk>();
    data->sampleCount = uint32_t(dataBytes / 2);
    container.Children().push_back(std::move(data));
    return container.Write(mStream) && SA::Good(mStream);
}

}  // namespace QVLib::QV
