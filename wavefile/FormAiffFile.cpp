/*
 * Reads and writes the format of a 16-bit AIFF file without touching the samples themselves.
 * ReadFormat walks the FORM container, keeps the first COMM and SSND and derives the frame count
 * from the size of the sound data. WriteFormat builds the same two chunks around samples that must
 * already be in place, which CSoundDataChunk seeks over. Both call FlushSamples before they use
 * the stream.
 */
#include "wavefile/FormAiffFile.h"

#include <cmath>

#include "wavefile/Extended80.h"
#include "wavefile/StreamAccess.h"
#include "wavefile/WaveFileInfo.h"

namespace QVLib::QV {

namespace SA = StreamAccess;
using Chunks = CFormAiffFileChunks;

namespace {
constexpr int16_t kSampleSize = 16;
// Container size less the sample bytes.
constexpr uint64_t kContainerOverhead = 46;
// Offset and block size fields before the samples.
constexpr uint32_t kSoundDataFields = 8;
}  // namespace

// ------------------------------------------------------------------ "COMM"

bool Chunks::CCommonChunk::ReadBody(CByteOrderStream& s) {
    uint8_t rate[10];
    if (!SA::ReadNumber(s, channels) || !SA::ReadNumber(s, sampleFrames) || !SA::ReadNumber(s, sampleSize) ||
        !SA::ReadRaw(s, rate, sizeof rate))
        return false;
    sampleRate = Extended80ToLongDouble(rate);
    return true;
}

bool Chunks::CCommonChunk::WriteBody(CByteOrderStream& s) {
    uint8_t rate[10];
    LongDoubleToExtended80(sampleRate, rate);
    return SA::WriteNumber(s, channels) && SA::WriteNumber(s, sampleFrames) && SA::WriteNumber(s, sampleSize) &&
           SA::WriteRaw(s, rate, sizeof rate);
}

// ------------------------------------------------------------------ "SSND"

bool Chunks::CSoundDataChunk::ReadBody(CByteOrderStream& s) {
    if (!SA::ReadNumber(s, offset) || !SA::ReadNumber(s, blockSize)) return false;
    // The samples begin offset bytes after the block size field; an offset
    // beyond the chunk leaves no samples to speak of and is refused.
    if (mHeader->size < kSoundDataFields || offset > mHeader->size - kSoundDataFields) return false;
    // A chunk of size 24 with offset 4 holds 12 sample bytes, so 6 samples; an odd last byte is
    // dropped.
    sampleCount = (mHeader->size - kSoundDataFields - offset) / 2;
    // Skips the samples and stops exactly at the chunk's end, which CChunkIterator::ReadChunk
    // still accepts.
    return SA::SeekRead(s, mHeader->DataEnd());
}

// Seeking over the samples leaves them intact and still puts the write position at the body's end,
// from which EndWrite works out the size.
bool Chunks::CSoundDataChunk::WriteBody(CByteOrderStream& s) {
    return SA::WriteNumber(s, offset) && SA::WriteNumber(s, blockSize) && SA::SeekWrite(s, int64_t(sampleCount) * 2, 1);
}

bool Chunks::CSoundDataChunk::SeekToSamples(CByteOrderStream& s, const CHeader& h, uint32_t byteOffset) {
    uint32_t fieldOffset = 0;
    if (!SA::SeekRead(s, h.dataOffset) || !SA::ReadNumber(s, fieldOffset)) return false;
    // The size is tested first because the unsigned subtraction would wrap for a chunk under 8
    // bytes.
    if (h.size < kSoundDataFields || fieldOffset > h.size - kSoundDataFields) return false;
    return SA::SeekRead(s, h.dataOffset + kSoundDataFields + int64_t(fieldOffset) + int64_t(byteOffset));
}

// ------------------------------------------------------------------ container

std::unique_ptr<CChunk> Chunks::CFormAiffChunk::CreateChunk(CChunkId id) {
    if (id == kCommId) return std::make_unique<CCommonChunk>();
    if (id == kSsndId) return std::make_unique<CSoundDataChunk>();
    return nullptr;
}

// ------------------------------------------------------------------ the file

uint32_t CFormAiffFile::RateToHz(long double rate) {
    // The range is tested before the cast, which is undefined for values a uint32_t cannot hold; a
    // fraction is cut off, so 44100.9 gives 44100.
    if (!std::isfinite(rate) || rate < 1 || rate >= 4294967296.0L) return 0;
    return uint32_t(rate);
}

bool CFormAiffFile::ReadFormat(CWaveFileInfo& info) {
    if (!FlushSamples()) return false;
    CFormAiffChunk container;
    std::unique_ptr<CChunk> commChunk, ssndChunk;
    const bool walked = WalkChildren(mStream, container, [&](CChunkIterator& it, const CChunk::CHeader& h) {
        // Only the first chunk of each wanted id counts.
        std::unique_ptr<CChunk>* slot = nullptr;
        if (h.id == kCommId)
            slot = &commChunk;
        else if (h.id == kSsndId)
            slot = &ssndChunk;
        if (!slot || *slot) return WalkStep::Continue;
        return it.ReadChunk(*slot) && *slot ? WalkStep::Continue : WalkStep::Fail;
    });
    if (!walked || !commChunk || !ssndChunk) return false;
    const auto& comm = static_cast<const CCommonChunk&>(*commChunk);
    const auto& ssnd = static_cast<const CSoundDataChunk&>(*ssndChunk);
    if (comm.sampleSize != kSampleSize) return false;

    // The channel field widened as a signed value: 0x8000 and above divide
    // the sample count down to no frames.
    const uint32_t divisor = uint32_t(int32_t(comm.channels));
    info.channels = uint16_t(comm.channels);
    info.sampleRate = RateToHz(comm.sampleRate);
    // Counts from the sound data and not from the sampleFrames field: 600 samples in 2 channels
    // make 300 frames, and zero channels give zero frames instead of a division by zero.
    info.frameCount = divisor ? ssnd.sampleCount / divisor : 0;
    return true;
}

bool CFormAiffFile::WriteFormat(const CWaveFileInfo& info) {
    if (!FlushSamples()) return false;
    const uint64_t dataBytes = uint64_t(info.channels) * info.frameCount * 2;
    // The 46 bytes are the form type (4), the COMM chunk (8 + 18) and the SSND header and fields
    // (8 + 8). The 64-bit sum cannot wrap before it is compared.
    if (kContainerOverhead + dataBytes > UINT32_MAX) return false;

    CFormAiffChunk container;
    auto comm = std::make_unique<CCommonChunk>();
    comm->channels = int16_t(info.channels);
    comm->sampleFrames = info.frameCount;
    comm->sampleSize = kSampleSize;
    comm->sampleRate = (long double)info.sampleRate;
    // COMM has to go first: 12 + 26 + 16 puts the samples at byte 54, which is kHeaderSize.
    container.Children().push_back(std::move(comm));
    auto ssnd = std::make_unique<CSoundDataChunk>();
    ssnd->sampleCount = uint32_t(dataBytes / 2);
    container.Children().push_back(std::move(ssnd));
    return container.Write(mStream) && SA::Good(mStream);
}

}  // namespace QVLib::QV
