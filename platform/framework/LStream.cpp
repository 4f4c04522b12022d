/*
 * Moves numbers and strings between memory and the byte buffer at the marker. The typed calls all
 * go through ReadData and WriteData, which alone check the end, grow the buffer and advance the
 * marker.
 */
#include "platform/framework/LStream.h"

#include <cstring>

void LStream::SetMarker(size_t marker) {
    // The position just past the last byte is allowed; reading there fails, writing appends.
    if (marker > mBytes.size()) Throw_(FM::eofErr);
    mMarker = marker;
}

void LStream::ReadData(void* out, size_t count) {
    // Checked before copying, so a failed call leaves its marker and output unchanged.
    if (count > BytesLeft()) Throw_(FM::eofErr);
    if (count > 0) std::memcpy(out, mBytes.data() + mMarker, count);
    mMarker += count;
}

void LStream::WriteData(const void* in, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(in);
    // Writing replaces bytes at the marker and grows only by what is lacking: 4 bytes written at
    // marker 2 of 4 make 6.
    if (mMarker + count > mBytes.size()) mBytes.resize(mMarker + count);
    if (count > 0) std::memcpy(mBytes.data() + mMarker, p, count);
    mMarker += count;
}

uint8_t LStream::ReadU8() {
    uint8_t v;
    ReadData(&v, 1);
    return v;
}

uint16_t LStream::ReadU16() {
    uint8_t b[2];
    ReadData(b, 2);
    // High byte first: 0x01 0x2C gives 300.
    return uint16_t((b[0] << 8) | b[1]);
}

int16_t LStream::ReadI16() { return int16_t(ReadU16()); }

uint32_t LStream::ReadU32() {
    uint8_t b[4];
    ReadData(b, 4);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

int32_t LStream::ReadI32() { return int32_t(ReadU32()); }

std::string LStream::ReadPString(size_t maxBytes) {
    size_t len = ReadU8();
    std::string text(len, '\0');
    ReadData(text.data(), len);
    text.resize(CutAtCharBoundary(text, maxBytes));
    return text;
}

LStream& LStream::WriteU8(uint8_t v) {
    WriteData(&v, 1);
    return *this;
}

LStream& LStream::WriteU16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    WriteData(b, 2);
    return *this;
}

LStream& LStream::WriteU32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    WriteData(b, 4);
    return *this;
}

LStream& LStream::WritePString(std::string_view text) {
    size_t n = CutAtCharBoundary(text, 255);
    WriteU8(uint8_t(n));
    WriteData(text.data(), n);
    return *this;
}
