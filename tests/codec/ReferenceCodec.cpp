/*
 * Models the block format with plain tables and 64-bit arithmetic, as a yardstick for the real
 * codec. A block is two halves of eight samples that share one mode and shift, which their two
 * header codes name together. Decode separates the halves, looks up the row and rebuilds each half
 * from its fields. Encode measures both halves, picks mode and shift, then codes and interleaves
 * them. Either way the reconstructed x7 of the first half is the previous sample of the second, so
 * the halves must run in order.
 */
#include "ReferenceCodec.h"

#include <stdexcept>

namespace QVTest::Reference {

// Width 4 has its own table; any other value gets the wide one. Both are built once and never
// change, so RowFor and RowOf can hand out references to rows.
const std::vector<HeaderRow>& HeaderRows(int bits) {
    static const std::vector<HeaderRow> four = [] {
        std::vector<HeaderRow> rows;
        // E at shift 5 gives 3 >> 2 = 0 and 3 & 3 = 3, codes 00 and 11. The first code of a
        // two-bit row is never 11, which is how the longer headers start.
        for (int s = 2; s <= 7; ++s) rows.push_back({'E', s, 2, (s - 2) >> 2, (s - 2) & 3});
        for (int s = 6; s <= 11; ++s) rows.push_back({'C', s, 2, s >> 2, s & 3});
        for (int s = 0; s <= 6; ++s) rows.push_back({'F', s, 3, 0b110, s});
        rows.push_back({'E', 8, 3, 0b110, 0b111});
        for (int s = 4; s <= 9; ++s) rows.push_back({'D', s, 3, 0b111, s - 4});
        rows.push_back({'A', 13, 3, 0b111, 0b110});
        rows.push_back({'D', 10, 4, 0b1111, 0b1110});
        rows.push_back({'B', 12, 4, 0b1111, 0b1111});
        for (int s = 0; s <= 1; ++s) rows.push_back({'G', s, 4, 0b1110, 0b1110 + s});
        return rows;
    }();
    static const std::vector<HeaderRow> wide = [] {
        std::vector<HeaderRow> rows;
        for (int s = 2; s <= 7; ++s) rows.push_back({'E', s, 2, (s - 2) >> 2, (s - 2) & 3});
        for (int s = 6; s <= 11; ++s) rows.push_back({'C', s, 2, s >> 2, s & 3});
        for (int s = 1; s <= 6; ++s) rows.push_back({'F', s, 3, 0b110, s - 1});
        rows.push_back({'E', 8, 3, 0b110, 0b110});
        rows.push_back({'D', 4, 3, 0b110, 0b111});
        for (int s = 5; s <= 9; ++s) rows.push_back({'D', s, 3, 0b111, s - 5});
        rows.push_back({'A', 13, 4, 0b1110, 0b1111});
        rows.push_back({'D', 10, 4, 0b1111, 0b1010});
        for (int s = 8; s <= 12; ++s) rows.push_back({'B', s, 4, 0b1110, s + 2});
        // Encode has no candidate for mode G, so these rows matter only when reading a code.
        for (int s = 0; s <= 1; ++s) rows.push_back({'G', s, 4, 0b1111, 0b1011 + s});
        for (int s = -3; s <= -1; ++s) rows.push_back({'G', s, 4, 0b1111, s + 16});
        return rows;
    }();
    return bits == 4 ? four : wide;
}

// Puts each code at the top of its nibble with zeros below, where a real block has the first bits
// of x7. C at shift 6 has codes 01 and 10, which gives 0x48.
uint8_t WrittenCode(const HeaderRow& row) {
    const int pad = 4 - row.headerBits;
    return static_cast<uint8_t>((row.half1 << pad) << 4 | (row.half2 << pad));
}

const std::vector<std::pair<int, int>>& StoredOrder(int bits) {
    // clang-format off
    static const std::vector<std::vector<std::pair<int, int>>> orders = {
        {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}},
        {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {1, 4}, {2, 4}},
        {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}},
        {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {1, 6}, {2, 6}},
        {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {1, 6}, {1, 7}, {2, 6}, {2, 7}},
    };
    // clang-format on
    return orders.at(bits - 4);
}

std::vector<uint8_t> Interleave(const std::vector<uint8_t>& half1, const std::vector<uint8_t>& half2, int bits) {
    std::vector<uint8_t> bytes;
    for (auto [half, k] : StoredOrder(bits)) bytes.push_back(half == 1 ? half1.at(k) : half2.at(k));
    return bytes;
}

namespace {

// Field layout of a mode: header bits, widths in stream order s7 .. s0, and
// per sample whether its field is fine (mode A) or a residual.
struct Layout {
    int header = 0;
    std::array<int, 8> streamWidths{};
    std::array<bool, 8> fine{};      // by sample number
    std::array<bool, 8> residual{};  // by sample number
};

// A field of w bits at weight p holds magnitudes below 2^(w - 1 + p). With p = shift + 4 - b the b
// cancels: C's b + 1 bits for x7 reach 2^(shift + 4) at every width. The level shifts in Encode
// must agree with these widths.
Layout LayoutOf(char mode, int shift, int b) {
    Layout l;
    auto residualAllBut = [&](std::initializer_list<int> direct) {
        l.residual.fill(true);
        for (int n : direct) l.residual[n] = false;
    };
    switch (mode) {
    case 'A':
        if (b == 4) {
            l.header = 3;
            l.streamWidths = {4, 4, 3, 4, 3, 4, 3, 4};
            l.fine = {true, false, true, false, true, false, true, true};  // x0 x2 x4 x6 x7
        } else {
            l.header = 4;
            l.streamWidths = {b, b - 1, b, b - 1, b, b - 1, b, b - 1};
            l.fine = {false, true, false, true, false, true, false, true};  // x1 x3 x5 x7
        }
        break;
    case 'B':
        l.header = 4;
        l.streamWidths = {b, b - 1, b, b - 1, b, b - 1, b, b - 1};
        l.residual = {true, false, true, false, true, false, true, false};
        break;
    case 'C':
        l.header = 2;
        l.streamWidths = {b + 1, b - 1, b, b - 1, b + 1, b - 1, b, b - 1};
        residualAllBut({7, 3});
        break;
    case 'D':
        if (shift == 10) {
            l.header = 4;
            l.streamWidths = {b + 2, b - 2, b, b - 2, b + 2, b - 2, b, b - 2};
            residualAllBut({7, 3});
        } else {
            l.header = 3;
            l.streamWidths = {b + 3, b - 2, b, b - 2, b + 2, b - 2, b, b - 2};
            residualAllBut({7});
        }
        break;
    case 'E':
        l.header = shift == 8 ? 3 : 2;
        l.streamWidths = {shift == 8 ? b + 4 : b + 5, b - 2, b, b - 2, b + 1, b - 2, b, b - 2};
        residualAllBut({7});
        break;
    case 'F':
        l.header = 3;
        l.streamWidths = {b + 6, b - 2, b - 1, b - 2, b + 1, b - 2, b - 1, b - 2};
        residualAllBut({7});
        break;
    case 'G':
        l.header = 4;
        l.streamWidths = {b + 3, b - 1, b - 1, b - 1, b - 1, b - 1, b - 1, b - 1};
        residualAllBut({7});
        break;
    default: throw std::logic_error("no such mode");
    }
    int total = l.header;
    for (int w : l.streamWidths) total += w;
    if (total != 8 * b) throw std::logic_error("layout does not fill the half");
    return l;
}

int WidthOf(const Layout& l, int n) { return l.streamWidths[7 - n]; }

std::vector<bool> BitsOf(const std::vector<uint8_t>& bytes, int count) {
    std::vector<bool> bits;
    for (int i = 0; i < count; ++i) bits.push_back((bytes[i / 8] >> (7 - i % 8)) & 1);
    return bits;
}

// Expects a multiple of 8 bits, which the total check in LayoutOf ensures; the size is rounded
// down, so leftover bits would have no byte.
std::vector<uint8_t> BytesOf(const std::vector<bool>& bits) {
    std::vector<uint8_t> bytes(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return bytes;
}

int64_t Power(int e) { return int64_t{1} << e; }

// Scales a field value by 2^weight (weight may be negative: floor division).
int64_t Scale(int64_t field, int weight) { return weight >= 0 ? field * Power(weight) : field >> -weight; }

// Moves a value to the middle of its step: field 3 at weight 5 means 96 + 16 = 112. At weight 0 or
// below nothing is added.
int64_t HalfStepAt(int weight) { return weight >= 1 ? Power(weight - 1) : 0; }

// The decode order and the neighbours of each predicted sample; -1 is the
// half's previous sample.
struct Step {
    int n, left, right;
};
// Each neighbour is the previous sample or stands earlier in the list, so the order matters. The
// neighbours given for x7 are never read, as no layout makes it a residual.
constexpr std::array<Step, 8> kOrder{
    {{7, 0, 0}, {3, 7, -1}, {1, 3, -1}, {5, 7, 3}, {0, -1, 1}, {2, 1, 3}, {4, 3, 5}, {6, 5, 7}}};

int64_t DecodeHalf(const std::vector<bool>& bits, const Layout& l, char mode, int p, int64_t previous, int16_t* out) {
    std::array<int64_t, 8> field{};
    size_t at = static_cast<size_t>(l.header);
    for (int i = 0; i < 8; ++i) {
        const int n = 7 - i;
        const int w = l.streamWidths[i];
        int64_t v = 0;
        for (int k = 0; k < w; ++k) v = v * 2 + bits[at++];
        if (v >= Power(w - 1)) v -= Power(w);
        field[n] = v;
    }
    std::array<int64_t, 8> x{};
    auto at_ = [&](int n) { return n < 0 ? previous : x[n]; };
    for (const Step& s : kOrder) {
        const int weight = l.fine[s.n] ? p - 1 : p;
        const int64_t value = Scale(field[s.n], weight) + HalfStepAt(weight);
        if (l.residual[s.n]) {
            // The shift rounds down for negative sums too: -3 >> 1 is -2, where -3 / 2 would give
            // -1 and part from the encoder.
            const int64_t sum = at_(s.left) + at_(s.right);
            x[s.n] = (sum >> 1) + value;  // floor of the mean
        } else {
            x[s.n] = value;
        }
    }
    // Only x2 and x4 are limited, and only at the upper end; other values outside 16 bits wrap
    // when out is filled. No sample is predicted from these two, so the rest stays as it is.
    if (mode == 'D' || mode == 'E' || mode == 'F') {
        if (x[2] >= 32768) x[2] = 32767;
        if (x[4] >= 32768) x[4] = 32767;
    }
    for (int n = 0; n < 8; ++n) out[n] = static_cast<int16_t>(static_cast<uint16_t>(x[n] & 0xFFFF));
    return x[7];
}

// Goes on after a match, so an ambiguous table throws instead of depending on row order. Both
// vectors need at least four bits, the longest header.
const HeaderRow& RowFor(const std::vector<bool>& h1, const std::vector<bool>& h2, int bits) {
    const HeaderRow* found = nullptr;
    for (const HeaderRow& row : HeaderRows(bits)) {
        int a = 0, b = 0;
        for (int k = 0; k < row.headerBits; ++k) {
            a = a * 2 + h1[k];
            b = b * 2 + h2[k];
        }
        if (a == row.half1 && b == row.half2) {
            if (found) throw std::logic_error("two rows match one header");
            found = &row;
        }
    }
    if (!found) throw std::logic_error("no row matches the header");
    return *found;
}

void SplitHalves(const uint8_t* encoded, int bits, std::vector<uint8_t>& h1, std::vector<uint8_t>& h2) {
    h1.assign(bits, 0);
    h2.assign(bits, 0);
    const auto& order = StoredOrder(bits);
    for (size_t k = 0; k < order.size(); ++k) (order[k].first == 1 ? h1 : h2)[order[k].second] = encoded[k];
}

// Maps a negative v to -v - 1, so -32768 and 32767 count alike: a w-bit signed field holds v
// exactly when the result is below 2^(w - 1).
int64_t Magnitude(int64_t v) { return v >= 0 ? v : -v - 1; }

int BitLength(int64_t v) {
    int length = 0;
    while (v > 0) {
        ++length;
        v >>= 1;
    }
    return length;
}

}  // namespace

Decoded Decode(const uint8_t* encoded, int bits, int32_t previous) {
    std::vector<uint8_t> b1, b2;
    SplitHalves(encoded, bits, b1, b2);
    const auto h1 = BitsOf(b1, 8 * bits);
    const auto h2 = BitsOf(b2, 8 * bits);
    const HeaderRow& row = RowFor(h1, h2, bits);
    const Layout l = LayoutOf(row.mode, row.shift, bits);
    // Shift 5 at 8 bits gives p = 1, a step of 2. Low shifts can make it negative, as in 2 + 4 - 8
    // = -2, and Scale then shifts right.
    const int p = row.shift + 4 - bits;
    Decoded result;
    result.mode = row.mode;
    result.shift = row.shift;
    const int64_t x7 = DecodeHalf(h1, l, row.mode, p, previous, result.samples.data());
    const int64_t carry = DecodeHalf(h2, l, row.mode, p, x7, result.samples.data() + 8);
    result.carry = static_cast<int32_t>(carry);
    return result;
}

namespace {

struct Levels {
    int64_t x7 = 0, x3 = 0, x1x5 = 0, d3 = 0, d1d5 = 0, dEven = 0;
};

// ORs the magnitudes, as only the bit length of a level matters. Predictions here use the original
// neighbours but EncodeHalf uses reconstructed ones, so a residual there can be larger than
// measured.
void Accumulate(Levels& lv, const int16_t* s, int64_t pv) {
    const int64_t x0 = s[0], x1 = s[1], x2 = s[2], x3 = s[3], x4 = s[4], x5 = s[5], x6 = s[6], x7 = s[7];
    auto mean = [](int64_t a, int64_t b) { return (a + b) >> 1; };
    lv.x7 |= Magnitude(x7);
    lv.x3 |= Magnitude(x3);
    lv.x1x5 |= Magnitude(x1) | Magnitude(x5);
    lv.d3 |= Magnitude(x3 - mean(x7, pv));
    lv.d1d5 |= Magnitude(x1 - mean(x3, pv)) | Magnitude(x5 - mean(x7, x3));
    lv.dEven |= Magnitude(x0 - mean(pv, x1)) | Magnitude(x2 - mean(x1, x3)) | Magnitude(x4 - mean(x3, x5)) |
                Magnitude(x6 - mean(x5, x7));
}

// Codes one half; fields[n] receives the field value of sample n.
int64_t EncodeHalf(const int16_t* s, const Layout& l, int p, int64_t previous, std::array<int64_t, 8>& fields,
                   int16_t* reconstruction) {
    const int64_t step = Power(p);
    const int64_t mask = -step;
    const int64_t half = step >> 1;
    std::array<int64_t, 8> x{};
    auto at_ = [&](int n) { return n < 0 ? previous : x[n]; };
    for (const Step& st : kOrder) {
        const int n = st.n;
        const int w = WidthOf(l, n);
        if (!l.residual[n]) {
            const bool fine = l.fine[n];
            const int64_t m = fine ? mask >> 1 : mask;
            const int64_t h = fine ? half >> 1 : half;
            // With p = 1, 1500 becomes 1500 | 1 = 1501 and its field 750; decoding gives 750 * 2 +
            // 1 = 1501.
            x[n] = (s[n] & m) | h;
            fields[n] = x[n] >> (fine ? p - 1 : p);
            if (fields[n] < -Power(w - 1) || fields[n] >= Power(w - 1)) throw std::logic_error("direct field overflow");
            continue;
        }
        const int64_t left = at_(st.left), right = at_(st.right);
        const int top = p + w - 1;
        const int64_t pred = (left + right) >> 1;
        const int64_t d = s[n] - pred;
        int64_t q;
        // The residual does not fit its field, so the outermost step on that side is used. For p =
        // 6 and w = 5, top is 10 and q becomes -992 or 992.
        if (d < -Power(top) || d >= Power(top)) {
            q = d < 0 ? ((-Power(top) & mask) | half) : (((Power(top) - 1) & mask) | half);
        } else {
            q = (d & mask) | half;
            // The middle of a step can lie outside 16 bits. For sample 32767 at p = 6 with
            // neighbours 32736 and 32767, pred is 32751 and q = 32 gives 32783, so q drops to -32
            // and the result is 32719. Exactly -32768 between two odd neighbours is also raised a
            // step, except at p = 0, where half is 0.
            const int64_t rec = pred + q;
            if (rec > 32767)
                q -= step;
            else if (rec < -32768)
                q += step;
            else if (rec == -32768 && (left % 2 != 0) && (right % 2 != 0))
                q += 2 * half;
        }
        // Keeps what the decoder will rebuild, so later predictions match on both sides. The field
        // drops the half step that HalfStepAt adds back: -32 >> 6 = -1, and -64 + 32 = -32.
        x[n] = pred + q;
        fields[n] = q >> p;
    }
    for (int n = 0; n < 8; ++n) {
        if (x[n] < -32768 || x[n] > 32767) throw std::logic_error("reconstruction out of range");
        reconstruction[n] = static_cast<int16_t>(x[n]);
    }
    return x[7];
}

// Writes top bits first, from x7 down to x0. A value too wide for its field loses its upper bits
// without an error.
std::vector<bool> StreamOf(int header, int headerBits, const Layout& l, const std::array<int64_t, 8>& fields) {
    std::vector<bool> bits;
    for (int k = headerBits - 1; k >= 0; --k) bits.push_back((header >> k) & 1);
    for (int i = 0; i < 8; ++i) {
        const int n = 7 - i;
        for (int k = l.streamWidths[i] - 1; k >= 0; --k) bits.push_back((fields[n] >> k) & 1);
    }
    return bits;
}

const HeaderRow& RowOf(char mode, int shift, int bits) {
    for (const HeaderRow& row : HeaderRows(bits))
        if (row.mode == mode && row.shift == shift) return row;
    throw std::logic_error("no header code for the chosen mode and shift");
}

}  // namespace

Encoded Encode(const int16_t* samples, int bits, int32_t previous) {
    Levels lv;
    Accumulate(lv, samples, previous);
    Accumulate(lv, samples + 8, samples[7]);

    // Keeps p from going negative: 3 * 2^(bits - 4) is bits - 2 bits long, so shift is at least
    // bits - 4.
    const int64_t k = 3 * Power(bits - 4);
    // Each level is shifted so that its field can hold it once shift is the bit length of the
    // result minus 2. C's x7 field reaches 2^(shift + 4), two bits more than the result, hence >>
    // 2. The constants hold a mode at its lowest shift in HeaderRows: 0xFF has 8 bits, so C starts
    // at 6.
    const int64_t cB = ((lv.x3 | lv.x7 | lv.x1x5) >> 1) | lv.dEven | k | (bits == 4 ? 0x3FFF : 0x3FF);
    const int64_t cC = ((lv.x3 | lv.x7) >> 2) | (lv.d1d5 >> 1) | lv.dEven | k | 0xFF;
    int64_t cD = (lv.x7 >> 4) | (lv.d3 >> 3) | (lv.d1d5 >> 1) | (lv.dEven << 1) | k | 0x3F;
    // Above shift 9, D codes x3 directly and x7 and x3 both get 16 bits of range, so their levels
    // drop out. 0xFFF then forces shift 10 at least.
    if (cD > 0x7FF) cD = (lv.d1d5 >> 1) | (lv.dEven << 1) | 0xFFF;
    const int64_t cE = (lv.x7 >> 6) | (lv.d3 >> 2) | (lv.d1d5 >> 1) | (lv.dEven << 1) | k | 0xF;
    const int64_t cF = (lv.x7 >> 7) | (lv.d3 >> 2) | lv.d1d5 | (lv.dEven << 1) | k | (bits == 4 ? 3 : 7);

    int64_t choice = cB;
    char mode = 'B';
    const std::pair<char, int64_t> later[] = {{'C', cC}, {'D', cD}, {'E', cE}, {'F', cF}};
    for (auto [m, c] : later) {
        // A tie keeps the earlier mode. For silence at 8 bits B, C and D give 0x3FF, 0xFF and
        // 0x3F; E's 0x3F and F's 0x37 are no shorter, so D stays.
        if (c < ((choice | c) ^ c)) {  // the format's own test: a shorter bit length
            choice = c;
            mode = m;
        }
    }
    int shift = 13;
    if (choice <= 0x3FFF) {
        int doublings = 0;
        // 0x3F takes 9 doublings to pass 0x3FFF, which gives shift 4, the same as its bit length 6
        // minus 2.
        for (int64_t v = choice; v <= 0x3FFF; v *= 2) ++doublings;
        shift = 13 - doublings;
        if (shift != BitLength(choice) - 2) throw std::logic_error("shift rule");
    }
    if (shift == 13) mode = 'A';

    const int p = shift + 4 - bits;
    if (p < 0) throw std::logic_error("negative step");
    const Layout l = LayoutOf(mode, shift, bits);
    const HeaderRow& row = RowOf(mode, shift, bits);

    Encoded result;
    result.mode = mode;
    result.shift = shift;
    std::array<int64_t, 8> f1{}, f2{};
    const int64_t x7 = EncodeHalf(samples, l, p, previous, f1, result.reconstruction.data());
    const int64_t carry = EncodeHalf(samples + 8, l, p, x7, f2, result.reconstruction.data() + 8);
    result.carry = static_cast<int32_t>(carry);
    result.half1 = BytesOf(StreamOf(row.half1, row.headerBits, l, f1));
    result.half2 = BytesOf(StreamOf(row.half2, row.headerBits, l, f2));
    result.bytes = Interleave(result.half1, result.half2, bits);
    return result;
}

// Reverses WrittenCode and ignores the spare low bits of each nibble: 0x48 and 0x7B both mean C at
// shift 6.
const HeaderRow& MeaningOf(uint8_t code, int bits) {
    std::vector<bool> n1, n2;
    for (int k = 3; k >= 0; --k) {
        n1.push_back((code >> (4 + k)) & 1);
        n2.push_back((code >> k) & 1);
    }
    return RowFor(n1, n2, bits);
}

// Fields are indexed by sample number and skip the checks of EncodeHalf, so a block can hold
// residuals that run past the 16-bit range. Spare bits in code are dropped, as x7 takes their
// place.
std::vector<uint8_t> BuildBlock(int bits, uint8_t code, const std::array<int, 8>& fields1,
                                const std::array<int, 8>& fields2) {
    const HeaderRow& row = MeaningOf(code, bits);
    const Layout l = LayoutOf(row.mode, row.shift, bits);
    std::array<int64_t, 8> f1{}, f2{};
    for (int n = 0; n < 8; ++n) {
        f1[n] = fields1[n];
        f2[n] = fields2[n];
    }
    const auto h1 = BytesOf(StreamOf(row.half1, row.headerBits, l, f1));
    const auto h2 = BytesOf(StreamOf(row.half2, row.headerBits, l, f2));
    return Interleave(h1, h2, bits);
}

}  // namespace QVTest::Reference
