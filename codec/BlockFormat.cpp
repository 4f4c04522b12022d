#include "codec/BlockFormat.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace QVLib::QV::BlockFormat {

void RequireCompressedBits(uint32_t bits) {
    if (bits < 4 || bits > 8)
        throw std::invalid_argument("block codec: " + std::to_string(bits) + " bits per sample is not a compressed width");
}

namespace {

// Header code of a 2-bit header per half: c is half 1's two bits then half 2's.
uint8_t ShortCode(int c) { return static_cast<uint8_t>(((c & 12) << 4) | ((c & 3) << 2)); }

// Header code of a 3-bit header per half: d is half 1's three bits then half 2's.
uint8_t MediumCode(int d) { return static_cast<uint8_t>(((d & 0x38) << 2) | ((d & 7) << 1)); }

}  // namespace

uint8_t HeaderCode(char mode, int shift, uint32_t bits) {
    const bool fourBits = bits == 4;
    switch (mode) {
    case 'A': return fourBits ? 0xEC : 0xEF;
    case 'B': return fourBits ? 0xFF : static_cast<uint8_t>(shift + 0xE2);
    case 'C': return ShortCode(shift);
    case 'D':
        if (shift == 10) return fourBits ? 0xFE : 0xFA;
        return MediumCode(fourBits ? shift + 52 : shift + 51);
    case 'E':
        if (shift == 8) return fourBits ? 0xCE : 0xCC;
        return ShortCode(shift - 2);
    case 'F': return MediumCode(fourBits ? shift + 48 : shift + 47);
    default: throw std::logic_error("block codec: the encoder writes modes A to F only");
    }
}

void FromStored(const uint8_t* encoded, uint32_t bits, WorkArea& work) {
    std::memcpy(work.data(), encoded, 2 * bits);
    if (bits == 4) {
        std::swap(work[2], work[4]);
        std::swap(work[3], work[5]);
    } else if (bits % 2 != 0) {
        work[2 * bits] = work[2 * bits - 1];
    }
}

void ToStored(WorkArea& work, uint32_t bits, uint8_t* encoded) {
    if (bits == 4) {
        std::swap(work[2], work[4]);
        std::swap(work[3], work[5]);
    } else if (bits % 2 != 0) {
        work[2 * bits - 1] = work[2 * bits];
    }
    std::memcpy(encoded, work.data(), 2 * bits);
}

}  // namespace QVLib::QV::BlockFormat
