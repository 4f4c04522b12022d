#pragma once

// 16-bit AIFF (FORM/AIFF, big-endian throughout). AIFF-C is not handled:
// its form type differs, so it fails to open.

#include <array>
#include <cstdint>
#include <memory>

#include "wavefile/Chunk.h"
#include "wavefile/IffWaveFile.h"

namespace QVLib::QV {

class CFormAiffFileChunks {
public:
    class CCommonChunk : public CChunk {
    public:
        CCommonChunk() : CChunk(kCommId) {}
        bool ReadBody(CByteOrderStream& stream) override;
        bool WriteBody(CByteOrderStream& stream) override;

        int16_t channels = 0;
        uint32_t sampleFrames = 0;
        int16_t sampleSize = 0;
        long double sampleRate = 0;
    };

    class CSoundDataChunk : public CChunk {
    public:
        // Header, then the offset and block size fields.
        static constexpr uint32_t kSampleStart = 16;

        CSoundDataChunk() : CChunk(kSsndId) {}
        bool ReadBody(CByteOrderStream& stream) override;
        bool WriteBody(CByteOrderStream& stream) override;

        static const CChunkId& Id() { return kSsndId; }
        // Positions the read at a byte offset into the samples of the chunk
        // whose header stands at the read position, after its offset field.
        static bool SeekToSamples(CByteOrderStream& stream, const CHeader& header, uint32_t byteOffset);

        uint32_t offset = 0;
        uint32_t blockSize = 0;
        uint32_t sampleCount = 0;  // 16-bit samples after the offset
    };

    class CFormAiffChunk : public CContainerChunk {
    public:
        CFormAiffChunk() : CContainerChunk(kFormId, kAiffId) {}
        std::unique_ptr<CChunk> CreateChunk(CChunkId id) override;
    };
};

class CFormAiffFile : public CIffWaveFile<CFormAiffFileChunks::CFormAiffChunk, CFormAiffFileChunks::CSoundDataChunk>,
                      public CFormAiffFileChunks {
public:
    static constexpr uint32_t kHeaderSize = 54;

    CFormAiffFile() : CIffWaveFile(0) {}

    bool ReadFormat(CWaveFileInfo& info) override;
    bool WriteFormat(const CWaveFileInfo& info) override;
    uint32_t GetHeaderSize() const override { return kHeaderSize; }

    // The rate as a whole number of Hz; 0 for a rate that is not finite,
    // below 1, or 2^32 or above.
    static uint32_t RateToHz(long double rate);
};

}  // namespace QVLib::QV
