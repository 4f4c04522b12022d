#pragma once

#include <string>

namespace QVLib {

class CByteOrderStream;

// A four-character chunk id. Read as four raw bytes cut at the first NUL,
// so an id holding a NUL comes out shorter and matches no known id.
class CChunkId {
public:
    CChunkId() = default;
    CChunkId(std::string id) : mId(std::move(id)) {}
    CChunkId(const char* id) : mId(id) {}

    bool operator==(const CChunkId& other) const { return this == &other || mId == other.mId; }

    const std::string& Str() const { return mId; }

    bool Read(CByteOrderStream& stream);
    // Writes exactly four bytes: a shorter id is padded with NUL bytes.
    bool Write(CByteOrderStream& stream) const;

private:
    std::string mId;
};

// The ids of the two wave formats.
inline const CChunkId kRiffId{"RIFF"};
inline const CChunkId kWaveId{"WAVE"};
inline const CChunkId kBextId{"bext"};
inline const CChunkId kFmtId{"fmt "};
inline const CChunkId kDataId{"data"};
inline const CChunkId kFormId{"FORM"};
inline const CChunkId kAiffId{"AIFF"};
inline const CChunkId kCommId{"COMM"};
inline const CChunkId kSsndId{"SSND"};

}  // namespace QVLib
