#pragma once

// A slow, literal model of the compressed block format for the tests: bit by
// bit from the format's tables, in 64-bit arithmetic, sharing no code with
// the codec. The codec's fast paths are checked against it.

#include <array>
#include <cstdint>
#include <vector>

namespace QVTest::Reference {

// One row of the header table: the header bits of each half for a mode and
// shift.
struct HeaderRow {
    char mode;
    int shift;
    int headerBits;  // per half
    int half1;       // half 1's header bits
    int half2;       // half 2's header bits
};
const std::vector<HeaderRow>& HeaderRows(int bits);

// The one row whose headers begin the two nibbles of header code m.
const HeaderRow& MeaningOf(uint8_t code, int bits);

// The header code m as the encoder writes it: both headers, the rest zero.
uint8_t WrittenCode(const HeaderRow& row);

// Stored byte k is byte StoredOrder(bits)[k].second of half StoredOrder[k].first (1 or 2).
const std::vector<std::pair<int, int>>& StoredOrder(int bits);

std::vector<uint8_t> Interleave(const std::vector<uint8_t>& half1, const std::vector<uint8_t>& half2, int bits);

struct Decoded {
    std::array<int16_t, 16> samples{};
    int32_t carry = 0;
    char mode = 0;
    int shift = 0;
};
Decoded Decode(const uint8_t* encoded, int bits, int32_t previous);

struct Encoded {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> half1, half2;  // the half streams, headers included
    std::array<int16_t, 16> reconstruction{};
    int32_t carry = 0;
    char mode = 0;
    int shift = 0;
};
Encoded Encode(const int16_t* samples, int bits, int32_t previous);

// Half streams of 8 × bits bits from a header code and eight field values per
// half (indexed by sample number), in the layout of the code's mode and shift.
std::vector<uint8_t> BuildBlock(int bits, uint8_t code, const std::array<int, 8>& fields1,
                                const std::array<int, 8>& fields2);

}  // namespace QVTest::Reference
