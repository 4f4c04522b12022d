/*
 * Moves a chunk id between its string form and four raw bytes in the stream; an id longer than
 * four characters is cut on writing.
 */
#include "wavefile/ChunkId.h"

#include <cstring>

#include "wavefile/StreamAccess.h"

namespace QVLib {

namespace SA = StreamAccess;

bool CChunkId::Read(CByteOrderStream& stream) {
    char bytes[4] = {};
    const bool ok = SA::ReadRaw(stream, bytes, 4);
    mId.assign(bytes, strnlen(bytes, 4));
    return ok;
}

bool CChunkId::Write(CByteOrderStream& stream) const {
    char bytes[4] = {};
    std::memcpy(bytes, mId.data(), mId.size() < 4 ? mId.size() : 4);
    return SA::WriteRaw(stream, bytes, 4);
}

}  // namespace QVLib
