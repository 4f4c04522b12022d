/*
 * Moves numbers between memory and a stream, reversing their bytes when the file's order differs
 * from the host's. Reads reverse in the caller's buffer, writes in a copy.
 */
#include "fileaccess/ByteOrderStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace QVLib {

void ReverseBytes(void* bytes, int32_t n) {
    // Also keeps a negative n from putting the end of the range before its start.
    if (n < 2) return;
    auto* p = static_cast<uint8_t*>(bytes);
    std::reverse(p, p + n);
}

CByteOrderStream& CByteOrderStream::ReadScalar(void* destination, int32_t n) {
    stream.Read(destination, n);
    if (!stream.Good() || !Swaps() || n <= 1) return *this;
    ReverseBytes(destination, n);
    return *this;
}

CByteOrderStream& CByteOrderStream::WriteScalar(const void* source, int32_t n) {
    if (!Swaps() || n <= 1) {
        stream.Write(source, n);
        return *this;
    }
    // Numbers of up to four bytes are reversed on the stack, without a heap allocation.
    uint8_t small[4];
    if (n <= 4) {
        std::memcpy(small, source, size_t(n));
        ReverseBytes(small, n);
        stream.Write(small, n);
        return *this;
    }
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + n);
    ReverseBytes(copy.data(), n);
    stream.Write(copy.data(), n);
    return *this;
}

}  // namespace QVLib
