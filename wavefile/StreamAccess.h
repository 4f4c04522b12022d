#pragma once

// The few stream operations that the chunk tree and the wave files use, in
// one place: every multi-byte number goes through the byte-order stream,
// every id and text field goes raw to the fork stream underneath.

#include <cstdint>

#include "fileaccess/ByteOrderStream.h"
#include "fileaccess/ForkStream.h"

namespace QVLib::StreamAccess {

inline bool IsOpen(const CByteOrderStream& s) { return s.stream.IsOpen(); }

// Neither bad nor fail.
inline bool Good(const CByteOrderStream& s) { return s.stream.Good(); }

inline bool ReadRaw(CByteOrderStream& s, void* buffer, int64_t count) {
    s.stream.Read(buffer, count);
    return Good(s);
}

inline bool WriteRaw(CByteOrderStream& s, const void* buffer, int64_t count) {
    s.stream.Write(buffer, count);
    return Good(s);
}

template <class T>
inline bool ReadNumber(CByteOrderStream& s, T& value) {
    s.ReadScalar(&value, int32_t(sizeof(T)));
    return Good(s);
}

template <class T>
inline bool WriteNumber(CByteOrderStream& s, const T& value) {
    s.WriteScalar(&value, int32_t(sizeof(T)));
    return Good(s);
}

inline bool SeekRead(CByteOrderStream& s, int64_t offset, int32_t whence = 0) {
    s.stream.SeekRead(offset, whence);
    return Good(s);
}

inline bool SeekWrite(CByteOrderStream& s, int64_t offset, int32_t whence = 0) {
    s.stream.SeekWrite(offset, whence);
    return Good(s);
}

inline int64_t TellRead(CByteOrderStream& s) { return s.stream.TellRead(); }
inline int64_t TellWrite(CByteOrderStream& s) { return s.stream.TellWrite(); }

}  // namespace QVLib::StreamAccess
