#pragma once

// LStream: a stream of bytes in memory with a marker. Numbers are
// big-endian, strings length-prefixed. Every read is checked against the
// end: a read past it throws the framework's exception with eofErr, so that
// no resource data, however short, is read beyond its bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/LException.h"
#include "platform/framework/LString.h"

class LStream {
public:
    LStream() = default;
    explicit LStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    LStream(const void* data, size_t size)
        : mBytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

    size_t GetLength() const { return mBytes.size(); }
    size_t GetMarker() const { return mMarker; }
    void SetMarker(size_t marker);
    size_t BytesLeft() const { return mBytes.size() - mMarker; }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

    void ReadData(void* out, size_t count);
    void WriteData(const void* in, size_t count);

    uint8_t ReadU8();
    int16_t ReadI16();
    uint16_t ReadU16();
    int32_t ReadI32();
    uint32_t ReadU32();
    // Reads a length byte and that many bytes; the whole string is consumed
    // and its first maxBytes are kept.
    std::string ReadPString(size_t maxBytes = 255);

    LStream& WriteU8(uint8_t v);
    LStream& WriteI16(int16_t v) { return WriteU16(uint16_t(v)); }
    LStream& WriteU16(uint16_t v);
    LStream& WriteI32(int32_t v) { return WriteU32(uint32_t(v)); }
    LStream& WriteU32(uint32_t v);
    // Writes at most 255 bytes of text after their length byte.
    LStream& WritePString(std::string_view text);

    // clang-format off
    LStream& operator>>(uint8_t& v) { v = ReadU8(); return *this; }
    LStream& operator>>(int16_t& v) { v = ReadI16(); return *this; }
    LStream& operator>>(uint16_t& v) { v = ReadU16(); return *this; }
    LStream& operator>>(int32_t& v) { v = ReadI32(); return *this; }
    LStream& operator>>(uint32_t& v) { v = ReadU32(); return *this; }
    LStream& operator>>(LStr255& s) { s = ReadPString(); return *this; }
    // clang-format on

private:
    std::vector<uint8_t> mBytes;
    size_t mMarker = 0;
};
