#pragma once

#include <bit>
#include <cstdint>

#include "fileaccess/ForkStream.h"

namespace QVLib {

// Reverses n bytes in place (nothing for n of 0 or 1).
void ReverseBytes(void* bytes, int32_t n);

// Puts a byte order on a fork stream: every multi-byte number of a card or
// wave file passes through it. Byte runs without an order (ids, texts,
// take-data blocks) go to `stream` directly. The owner opens, positions and
// closes `stream` itself; failures show in its state.
class CByteOrderStream {
public:
    static constexpr uint32_t kBigEndian = 0;
    static constexpr uint32_t kLittleEndian = 1;
    // The order numbers have in memory; any tag other than 1 is big-endian.
    static constexpr uint32_t kHostTag = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;

    explicit CByteOrderStream(uint32_t tag = kBigEndian) : byteOrder(tag) {}

    // Reads n bytes and puts them in host order; left as read when the read
    // failed.
    CByteOrderStream& ReadScalar(void* destination, int32_t n);

    // Writes the n bytes of source in the file's order; source is unchanged.
    CByteOrderStream& WriteScalar(const void* source, int32_t n);

    bool Good() const { return stream.Good(); }

    uint32_t byteOrder;
    CForkStream stream;

private:
    bool Swaps() const { return (byteOrder == kLittleEndian ? kLittleEndian : kBigEndian) != kHostTag; }
};

}  // namespace QVLib
