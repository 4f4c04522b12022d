#pragma once

// 16-bit PCM WAV (RIFF/WAVE, little-endian), with an optional broadcast
// extension ("bext", version 0 layout) of which only the time reference is
// used: on export the segment's first sample, on import where the audio
// goes.

#include <array>
#include <cstdint>
#include <memory>

#include "wavefile/Chunk.h"
#include "wavefile/IffWaveFile.h"

namespace QVLib::QV {

class CRiffWaveFileChunks {
public:
    class CFormatChunk : public CChunk {
    public:
        CFormatChunk() : CChunk(kFmtId) {}
        bool ReadBody(CByteOrderStream& stream) override;
        bool WriteBody(CByteOrderStream& stream) override;

        uint16_t formatTag = 0;
        uint16_t channels = 0;
        uint32_t sampleRate = 0;
        uint32_t byteRate = 0;
        uint16_t blockAlign = 0;
        uint16_t bitsPerSample = 0;
        uint16_t extensionSize = 0;
    };

    class CDataChunk : public CChunk {
    public:
        static constexpr uint32_t kSampleStart = 8;

        CDataChunk() : CChunk(kDataId) {}
        bool ReadBody(CByteOrderStream& stream) override;
        bool WriteBody(CByteOrderStream& stream) override;

        static const CChunkId& Id() { return kDataId; }
        // Positions the read at a byte offset into the samples of the chunk
        // whose header stands at the read position.
        static bool SeekToSamples(CByteOrderStream& stream, const CHeader& header, uint32_t byteOffset);

        uint32_t sampleCount = 0;  // 16-bit samples in the body
    };

    class CBextChunk : public CChunk {
    public:
        static constexpr uint32_t kBodySize = 858;
        static constexpr uint32_t kReadSize = 602;  // up to the coding history
        // One day at 44,100 Hz less one sample: the furthest sample a take
        // may start or end at.
        static constexpr uint32_t kMaxTimeReference = 0xE31BA5FF;

        CBextChunk() : CChunk(kBextId) {}
        bool ReadBody(CByteOrderStream& stream) override;
        bool WriteBody(CByteOrderStream& stream) override;

        std::array<uint8_t, 256> description{};
        std::array<uint8_t, 32> originator{};
        std::array<uint8_t, 32> originatorReference{};
        std::array<uint8_t, 10> originationDate{};
        std::array<uint8_t, 8> originationTime{};
        uint32_t timeReferenceLow = 0;
        uint32_t timeReferenceHigh = 0;
        uint16_t version = 0;
        std::array<uint8_t, 254> umidAndReserved{};
        std::array<uint8_t, 256> codingHistory{};
    };

    class CRiffWaveChunk : public CContainerChunk {
    public:
        CRiffWaveChunk() : CContainerChunk(kRiffId, kWaveId) {}
        std::unique_ptr<CChunk> CreateChunk(CChunkId id) override;
    };
};

class CRiffWaveFile : public CIffWaveFile<CRiffWaveFileChunks::CRiffWaveChunk, CRiffWaveFileChunks::CDataChunk>,
                      public CRiffWaveFileChunks {
public:
    static constexpr uint32_t kHeaderSize = 46;
    static constexpr uint32_t kBextHeaderSize = 912;

    explicit CRiffWaveFile(bool bext) : CIffWaveFile(1), mWithBext(bext ? 1 : 0) {}

    bool ReadFormat(CWaveFileInfo& info) override;
    bool WriteFormat(const CWaveFileInfo& info) override;
    uint32_t GetHeaderSize() const override { return mWithBext ? kBextHeaderSize : kHeaderSize; }

private:
    uint32_t mWithBext;
};

}  // namespace QVLib::QV
