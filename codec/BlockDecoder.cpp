#include "codec/BlockDecoder.h"

#include <algorithm>

#include "codec/BlockFormat.h"

namespace QVLib::QV {

using namespace BlockFormat;

namespace {

// Cuts the fields out of one half stream and gives their values: the field
// as a two's-complement number, scaled by the quantiser step, plus half a
// step. At the lowest shifts of the wider blocks the step is below one
// (p < 0); the field is then shifted right, which leaves 0 or -1 for fields
// lying wholly below the samples' lowest bit (mode G at shift -3).
class HalfReader {
public:
    HalfReader(const uint8_t* in, const FieldLayout& layout, int p, int32_t half)
        : stream_(LoadHalfStream(in)),
          layout_(layout),
          left_(std::max(p, 0)),
          right_(std::max(-p, 0)),
          half_(half) {}

    int32_t operator()(int n) const { return (ShiftLeft(Field(n), left_) >> right_) + half_; }

    // Fine fields of mode A weigh half a step (p >= 9 there).
    int32_t Fine(int n) const { return ShiftLeft(Field(n), left_ - 1) + (half_ >> 1); }

private:
    int32_t Field(int n) const {
        return static_cast<int32_t>(static_cast<int64_t>(stream_ << layout_.lead[n]) >> (64 - layout_.width[n]));
    }

    uint64_t stream_;
    const FieldLayout& layout_;
    int left_;
    int right_;
    int32_t half_;
};

int32_t Predict(int32_t left, int32_t right) { return (left + right) >> 1; }

// Modes D, E and F keep x2 and x4 from overflowing upwards.
int32_t LimitTop(int32_t value) { return std::min(value, int32_t{32767}); }

// Stores the low 16 bits of each value; the result is x7 unchanged.
int32_t Store(int16_t* out, int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t x4, int32_t x5, int32_t x6, int32_t x7) {
    out[0] = static_cast<int16_t>(x0);
    out[1] = static_cast<int16_t>(x1);
    out[2] = static_cast<int16_t>(x2);
    out[3] = static_cast<int16_t>(x3);
    out[4] = static_cast<int16_t>(x4);
    out[5] = static_cast<int16_t>(x5);
    out[6] = static_cast<int16_t>(x6);
    out[7] = static_cast<int16_t>(x7);
    return x7;
}

// x7 direct and every other sample predicted, in the order x3, x1, x5, x0,
// x2, x4, x6 (modes D below shift 10, E, F and G).
int32_t DecodePredicted(const HalfReader& field, int16_t* out, int32_t previous, bool limit) {
    const int32_t x7 = field(7);
    const int32_t x3 = Predict(x7, previous) + field(3);
    const int32_t x1 = Predict(x3, previous) + field(1);
    const int32_t x5 = Predict(x7, x3) + field(5);
    const int32_t x0 = Predict(previous, x1) + field(0);
    int32_t x2 = Predict(x1, x3) + field(2);
    int32_t x4 = Predict(x3, x5) + field(4);
    const int32_t x6 = Predict(x5, x7) + field(6);
    if (limit) {
        x2 = LimitTop(x2);
        x4 = LimitTop(x4);
    }
    return Store(out, x0, x1, x2, x3, x4, x5, x6, x7);
}

}  // namespace

int32_t CBlockDecoder::DecodeBlock(const uint8_t* encoded, int16_t* samples, int32_t previous, uint32_t bits) {
    RequireCompressedBits(bits);
    WorkArea work{};
    FromStored(encoded, bits, work);

    const uint8_t code = static_cast<uint8_t>((work[0] & 0xF0) | (work[2] >> 4));
    const HeaderMeaning meaning = DecodeHeader(code, bits);
    shift = meaning.shift;
    mode = static_cast<uint16_t>(meaning.mode);
    mask = ShiftLeft(-1, shift + 4) >> bits;
    half = ShiftLeft(1, shift + 4) >> (bits + 1);

    // Half 2 predicts from half 1's x7 as decoded, before it is cut to 16 bits.
    auto both = [&](auto decodeHalf) {
        const int32_t x7 = (this->*decodeHalf)(work.data(), samples, previous, bits);
        return (this->*decodeHalf)(work.data() + 2, samples + 8, x7, bits);
    };
    switch (meaning.mode) {
    case 'A': return both(&CBlockDecoder::DecodeHalfA);
    case 'B': return both(&CBlockDecoder::DecodeHalfB);
    case 'C': return both(&CBlockDecoder::DecodeHalfC);
    case 'D': return both(&CBlockDecoder::DecodeHalfD);
    case 'E': return both(&CBlockDecoder::DecodeHalfE);
    case 'F': return both(&CBlockDecoder::DecodeHalfF);
    default: return both(&CBlockDecoder::DecodeHalfG);
    }
}

int32_t CBlockDecoder::DecodeHalfA(const uint8_t* in, int16_t* out, int32_t, uint32_t bits) {
    const FieldLayout& layout = LayoutFor(Layout::A, bits);
    const HalfReader field(in, layout, shift + 4 - static_cast<int>(bits), half);
    auto value = [&](int n) { return (layout.fine >> n & 1) != 0 ? field.Fine(n) : field(n); };
    return Store(out, value(0), value(1), value(2), value(3), value(4), value(5), value(6), value(7));
}

int32_t CBlockDecoder::DecodeHalfB(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const HalfReader field(in, LayoutFor(Layout::B, bits), shift + 4 - static_cast<int>(bits), half);
    const int32_t x7 = field(7);
    const int32_t x5 = field(5);
    const int32_t x3 = field(3);
    const int32_t x1 = field(1);
    const int32_t x0 = Predict(previous, x1) + field(0);
    const int32_t x2 = Predict(x1, x3) + field(2);
    const int32_t x4 = Predict(x3, x5) + field(4);
    const int32_t x6 = Predict(x5, x7) + field(6);
    return Store(out, x0, x1, x2, x3, x4, x5, x6, x7);
}

int32_t CBlockDecoder::DecodeHalfC(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const HalfReader field(in, LayoutFor(Layout::C, bits), shift + 4 - static_cast<int>(bits), half);
    const int32_t x7 = field(7);
    const int32_t x3 = field(3);
    const int32_t x1 = Predict(x3, previous) + field(1);
    const int32_t x5 = Predict(x7, x3) + field(5);
    const int32_t x0 = Predict(previous, x1) + field(0);
    const int32_t x2 = Predict(x1, x3) + field(2);
    const int32_t x4 = Predict(x3, x5) + field(4);
    const int32_t x6 = Predict(x5, x7) + field(6);
    return Store(out, x0, x1, x2, x3, x4, x5, x6, x7);
}

int32_t CBlockDecoder::DecodeHalfD(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const int p = shift + 4 - static_cast<int>(bits);
    if (shift != 10) return DecodePredicted(HalfReader(in, LayoutFor(Layout::D, bits), p, half), out, previous, true);

    // At shift 10 x3 is direct too.
    const HalfReader field(in, LayoutFor(Layout::D10, bits), p, half);
    const int32_t x7 = field(7);
    const int32_t x3 = field(3);
    const int32_t x1 = Predict(x3, previous) + field(1);
    const int32_t x5 = Predict(x7, x3) + field(5);
    const int32_t x0 = Predict(previous, x1) + field(0);
    const int32_t x2 = LimitTop(Predict(x1, x3) + field(2));
    const int32_t x4 = LimitTop(Predict(x3, x5) + field(4));
    const int32_t x6 = Predict(x5, x7) + field(6);
    return Store(out, x0, x1, x2, x3, x4, x5, x6, x7);
}

int32_t CBlockDecoder::DecodeHalfE(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const FieldLayout& layout = LayoutFor(shift == 8 ? Layout::E8 : Layout::E, bits);
    return DecodePredicted(HalfReader(in, layout, shift + 4 - static_cast<int>(bits), half), out, previous, true);
}

int32_t CBlockDecoder::DecodeHalfF(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const FieldLayout& layout = LayoutFor(Layout::F, bits);
    return DecodePredicted(HalfReader(in, layout, shift + 4 - static_cast<int>(bits), half), out, previous, true);
}

int32_t CBlockDecoder::DecodeHalfG(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const FieldLayout& layout = LayoutFor(Layout::G, bits);
    return DecodePredicted(HalfReader(in, layout, shift + 4 - static_cast<int>(bits), half), out, previous, false);
}

}  // namespace QVLib::QV
