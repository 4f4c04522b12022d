#pragma once

// The stored form of a compressed block, shared by the decoder and the
// encoder: which mode and shift a header code means, where each field of a
// half stream lies, and the byte order of the two halves.
//
// A compressed block of b bits per sample (4 to 8) is 2 × b bytes: two
// halves of eight samples, each coded into a half stream of 8 × b bits, most
// significant bit first: a 2-, 3- or 4-bit header, then the fields s7 .. s0.
// Both halves share one mode (A to G) and one shift.

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace QVLib::QV::BlockFormat {

// C++20 defines left shifts of negative values, but going through unsigned
// keeps the intent plain and every sanitizer quiet.
constexpr int32_t ShiftLeft(int32_t value, int count) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) << count);
}

[[noreturn]] void ThrowNotCompressedBits(uint32_t bits);

// Throws std::invalid_argument unless bits is 4 to 8: songs of other widths
// are refused before they reach the codec, so this only guards misuse.
inline void RequireCompressedBits(uint32_t bits) {
    if (bits < 4 || bits > 8) [[unlikely]]
        ThrowNotCompressedBits(bits);
}

// Field arrangements of a half stream. D at shift 10 and E at shift 8 take a
// one bit longer header and a one bit shorter s7 than their other shifts.
enum class Layout : uint8_t { A, B, C, D, D10, E, E8, F, G };
inline constexpr int kLayoutCount = 9;

struct FieldLayout {
    // Indexed by sample number n (field sn codes sample xn).
    std::array<uint8_t, 8> lead{};   // bits of the half stream before the field
    std::array<uint8_t, 8> width{};  // field width in bits
    uint8_t header = 0;              // header bits per half
    uint8_t fine = 0;                // bit n set: field n weighs half a step (mode A)
};

namespace Detail {

// Widths in stream order s7 .. s0, relative to bits per sample.
struct RelativeLayout {
    uint8_t header;
    std::array<int8_t, 8> width;
};

inline constexpr std::array<RelativeLayout, kLayoutCount> kRelative{{
    {4, {0, -1, 0, -1, 0, -1, 0, -1}},     // A (5 to 8 bits; 4 bits is its own)
    {4, {0, -1, 0, -1, 0, -1, 0, -1}},     // B
    {2, {1, -1, 0, -1, 1, -1, 0, -1}},     // C
    {3, {3, -2, 0, -2, 2, -2, 0, -2}},     // D, shifts 4 to 9
    {4, {2, -2, 0, -2, 2, -2, 0, -2}},     // D, shift 10
    {2, {5, -2, 0, -2, 1, -2, 0, -2}},     // E, shifts 2 to 7
    {3, {4, -2, 0, -2, 1, -2, 0, -2}},     // E, shift 8
    {3, {6, -2, -1, -2, 1, -2, -1, -2}},   // F
    {4, {3, -1, -1, -1, -1, -1, -1, -1}},  // G
}};

constexpr FieldLayout MakeLayout(int header, const std::array<int, 8>& streamWidths, uint8_t fine) {
    FieldLayout layout;
    layout.header = static_cast<uint8_t>(header);
    layout.fine = fine;
    int lead = header;
    for (int i = 0; i < 8; ++i) {
        const int n = 7 - i;
        layout.lead[n] = static_cast<uint8_t>(lead);
        layout.width[n] = static_cast<uint8_t>(streamWidths[i]);
        lead += streamWidths[i];
    }
    return layout;
}

constexpr FieldLayout MakeLayout(Layout which, int bits) {
    if (which == Layout::A && bits == 4) {
        // Fine fields x7, x6, x4, x2, x0 of 4 bits; x5, x3, x1 of 3 bits.
        return MakeLayout(3, {4, 4, 3, 4, 3, 4, 3, 4}, 0b1101'0101);
    }
    const RelativeLayout& relative = kRelative[static_cast<int>(which)];
    std::array<int, 8> widths{};
    for (int i = 0; i < 8; ++i) widths[i] = bits + relative.width[i];
    const uint8_t fine = which == Layout::A ? 0b1010'1010 : 0;  // x7, x5, x3, x1
    return MakeLayout(relative.header, widths, fine);
}

constexpr auto MakeLayouts() {
    std::array<std::array<FieldLayout, kLayoutCount>, 5> layouts{};
    for (int bits = 4; bits <= 8; ++bits)
        for (int which = 0; which < kLayoutCount; ++which)
            layouts[bits - 4][which] = MakeLayout(static_cast<Layout>(which), bits);
    return layouts;
}

inline constexpr auto kLayouts = MakeLayouts();

}  // namespace Detail

// Callers have checked bits with RequireCompressedBits.
inline const FieldLayout& LayoutFor(Layout which, uint32_t bits) {
    return Detail::kLayouts[bits - 4][static_cast<int>(which)];
}

template <Layout L, uint32_t Bits>
inline constexpr FieldLayout kLayout = Detail::kLayouts[Bits - 4][static_cast<int>(L)];

// Calls body(std::integral_constant<uint32_t, bits>) so that each width gets
// its own straight-line code.
template <class Body>
inline decltype(auto) ForBits(uint32_t bits, Body&& body) {
    switch (bits) {
    case 4: return body(std::integral_constant<uint32_t, 4>{});
    case 5: return body(std::integral_constant<uint32_t, 5>{});
    case 6: return body(std::integral_constant<uint32_t, 6>{});
    case 7: return body(std::integral_constant<uint32_t, 7>{});
    default: return body(std::integral_constant<uint32_t, 8>{});
    }
}

struct HeaderMeaning {
    char mode = 'A';  // 'A' to 'G'
    int8_t shift = 0;
};

namespace Detail {

// The recorder's prefix code, read as ordered tests on the 8-bit header code
// m: the first four bits of half 1 followed by the first four of half 2.
constexpr HeaderMeaning Interpret(int m, bool fourBits) {
    const int m1 = m & 0xCC;
    const int m2 = m & 0xEE;
    const int c = ((m >> 4) & 12) | ((m >> 2) & 3);
    const int d = ((m >> 2) & 0x38) | ((m >> 1) & 7);
    auto meaning = [](char mode, int shift) { return HeaderMeaning{mode, static_cast<int8_t>(shift)}; };
    if (m1 <= 0x47) return meaning('E', c + 2);
    if (m2 == (fourBits ? 0xCE : 0xCC)) return meaning('E', 8);
    if (m1 <= 0xBF) return meaning('C', c);
    if (m2 <= (fourBits ? 0xCD : 0xCB)) return meaning('F', fourBits ? d - 48 : d - 47);
    if (fourBits ? (m2 <= 0xEB || m == 0xFE) : (m2 <= 0xE9 || m == 0xFA)) {
        if (m == (fourBits ? 0xFE : 0xFA)) return meaning('D', 10);
        return meaning('D', fourBits ? d - 52 : d - 51);
    }
    if (fourBits ? (m <= 0xFD && m2 != 0xEC) : (m > 0xFA)) {
        if (fourBits) return meaning('G', m - 0xEE);
        return meaning('G', m <= 0xFC ? m - 0xFB : m - 256);
    }
    if (fourBits ? m == 0xFF : m != 0xEF) return meaning('B', fourBits ? 12 : m - 0xE2);
    return meaning('A', 13);
}

constexpr auto MakeHeaderTable() {
    std::array<std::array<HeaderMeaning, 256>, 2> table{};
    for (int m = 0; m < 256; ++m) {
        table[0][m] = Interpret(m, true);
        table[1][m] = Interpret(m, false);
    }
    return table;
}

// [0]: 4 bits per sample, [1]: 5 to 8.
inline constexpr auto kHeaderTable = MakeHeaderTable();

}  // namespace Detail

inline HeaderMeaning DecodeHeader(uint8_t code, uint32_t bits) { return Detail::kHeaderTable[bits == 4 ? 0 : 1][code]; }

// The layout of a mode at a shift.
constexpr Layout LayoutOf(char mode, int shift) {
    switch (mode) {
    case 'A': return Layout::A;
    case 'B': return Layout::B;
    case 'C': return Layout::C;
    case 'D': return shift == 10 ? Layout::D10 : Layout::D;
    case 'E': return shift == 8 ? Layout::E8 : Layout::E;
    case 'F': return Layout::F;
    default: return Layout::G;
    }
}

namespace Detail {

constexpr uint8_t ShortCode(int c) { return static_cast<uint8_t>(((c & 12) << 4) | ((c & 3) << 2)); }
constexpr uint8_t MediumCode(int d) { return static_cast<uint8_t>(((d & 0x38) << 2) | ((d & 7) << 1)); }

// c: half 1's two header bits then half 2's; d: the same for three bits.
constexpr uint8_t WrittenCode(char mode, int shift, bool fourBits) {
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
    default: return MediumCode(fourBits ? shift + 48 : shift + 47);  // F
    }
}

constexpr auto MakeWrittenCodes() {
    std::array<std::array<std::array<uint8_t, 14>, 6>, 2> codes{};
    for (int width = 0; width < 2; ++width)
        for (int mode = 0; mode < 6; ++mode)
            for (int shift = 0; shift < 14; ++shift)
                codes[width][mode][shift] = WrittenCode(static_cast<char>('A' + mode), shift, width == 0);
    return codes;
}

inline constexpr auto kWrittenCodes = MakeWrittenCodes();

}  // namespace Detail

// The header code as the encoder writes it (bits after the header zero), for
// the modes A to F at the shifts 0 to 13 that the encoder chooses from.
inline uint8_t HeaderCode(char mode, int shift, uint32_t bits) {
    return Detail::kWrittenCodes[bits == 4 ? 0 : 1][mode - 'A'][shift];
}

// The 16-byte work area holds half 1's stream bytes at 0, 1, 4, 5, 8, 9, 12,
// 13 and half 2's at 2, 3, 6, 7, 10, 11, 14, 15. The stored block is its
// first 2 × bits bytes after the 4-bit and odd-width reordering.
using WorkArea = std::array<uint8_t, 16>;

template <uint32_t Bits>
inline void FromStored(const uint8_t* encoded, WorkArea& work) {
    std::memcpy(work.data(), encoded, 2 * Bits);
    if constexpr (Bits == 4) {
        std::swap(work[2], work[4]);
        std::swap(work[3], work[5]);
    } else if constexpr (Bits % 2 != 0) {
        work[2 * Bits] = work[2 * Bits - 1];
    }
}

template <uint32_t Bits>
inline void ToStored(WorkArea& work, uint8_t* encoded) {
    if constexpr (Bits == 4) {
        std::swap(work[2], work[4]);
        std::swap(work[3], work[5]);
    } else if constexpr (Bits % 2 != 0) {
        work[2 * Bits - 1] = work[2 * Bits];
    }
    std::memcpy(encoded, work.data(), 2 * Bits);
}

// A half stream as one 64-bit word, first stream bit topmost.
inline uint64_t LoadHalfStream(const uint8_t* in) {
    auto pair = [in](int at) { return static_cast<uint64_t>(in[at]) << 8 | in[at + 1]; };
    return pair(0) << 48 | pair(4) << 32 | pair(8) << 16 | pair(12);
}

inline void StoreHalfStream(uint64_t stream, uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        out[4 * i] = static_cast<uint8_t>(stream >> (56 - 16 * i));
        out[4 * i + 1] = static_cast<uint8_t>(stream >> (48 - 16 * i));
    }
}

}  // namespace QVLib::QV::BlockFormat
