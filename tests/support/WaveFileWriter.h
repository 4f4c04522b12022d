#pragma once

// Wave files written and read back byte by byte from the formats, without
// the library under test: to make input files of every shape (extra chunks,
// odd sizes, refused formats) and to check what the converter wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempFolder.h"

namespace QVTest {

void PutLE16(Bytes& out, uint16_t v);
void PutLE32(Bytes& out, uint32_t v);
void PutBE16(Bytes& out, uint16_t v);
void PutBE32(Bytes& out, uint32_t v);
void PutText(Bytes& out, std::string_view text);  // raw bytes, no terminator
uint16_t GetLE16(const Bytes& in, size_t at);
uint32_t GetLE32(const Bytes& in, size_t at);
uint16_t GetBE16(const Bytes& in, size_t at);
uint32_t GetBE32(const Bytes& in, size_t at);

// One chunk: 4-byte id (NUL-padded), size of the body, body, and a pad byte
// after an odd body unless pad is false. size overrides the size field.
Bytes MakeChunk(std::string_view id, const Bytes& body, bool littleEndian, bool pad = true,
                std::optional<uint32_t> size = std::nullopt);
// A container: id, size (4 + children unless overridden), form type, children.
Bytes MakeContainer(std::string_view id, std::string_view formType, const std::vector<Bytes>& children,
                    bool littleEndian, std::optional<uint32_t> size = std::nullopt);

// The 10-byte 80-bit extended form of a whole number of Hz.
Bytes Extended80FromHz(uint32_t hz);

struct WavSpec {
    uint16_t channels = 1;
    uint32_t sampleRate = 48000;
    std::vector<int16_t> samples = {};  // interleaved by frame
    uint16_t formatTag = 1;
    uint16_t bitsPerSample = 16;
    uint32_t fmtSize = 16;                                     // 16, 18, or more (zero bytes after the fields)
    std::optional<uint32_t> bextTimeReference = std::nullopt;  // a "bext" chunk first when set
    uint32_t bextTimeReferenceHigh = 0;
    uint32_t bextSize = 858;                   // body bytes of the "bext" chunk
    std::vector<Bytes> chunksBeforeData = {};  // whole chunks between "fmt " and "data"
    std::vector<Bytes> chunksAfterData = {};
    bool dataBeforeFmt = false;
};
Bytes MakeWav(const WavSpec& spec);

struct AiffSpec {
    int16_t channels = 1;
    uint32_t sampleRate = 48000;
    std::vector<int16_t> samples = {};  // interleaved by frame
    int16_t sampleSize = 16;
    uint32_t ssndOffset = 0;                              // zero bytes between block size and samples
    std::optional<Bytes> rateBytes = std::nullopt;        // the 10 rate bytes, in place of sampleRate
    std::optional<uint32_t> sampleFrames = std::nullopt;  // the COMM frame field, in place of the true count
    std::vector<Bytes> chunksBeforeComm = {};
    bool ssndBeforeComm = false;
};
Bytes MakeAiff(const AiffSpec& spec);

// A WAV or AIFF file parsed by walking its chunks: what the tests check
// against what the converter should have written.
struct ParsedWave {
    bool ok = false;
    std::string error;
    bool aiff = false;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t frames = 0;
    uint16_t bitsPerSample = 0;
    std::optional<uint32_t> bextTimeReference = std::nullopt;
    size_t firstSample = 0;             // byte offset of the first sample
    std::vector<int16_t> samples = {};  // interleaved
};
ParsedWave ParseWave(const Bytes& file);

// Interleaved test signal: a different ramp per channel with full-scale
// values at its start, so that swapped bytes or channels show.
std::vector<int16_t> TestSignal(uint16_t channels, uint32_t frames, uint32_t seed = 1);

}  // namespace QVTest
