#include "codec/BlockDecoder.h"

#include <algorithm>

#include "codec/BlockFormat.h"

namespace QVLib::QV {

using namespace BlockFormat;

namespace {

// The field readers cut the fields out of one half stream and give their
// values: the field as a two's-complement number times the quantiser step,
// plus half a step. Fine fields of mode A weigh half a step.

// The usual case: the layout is fixed at compile time and the step is one or
// more, so every field is two constant shifts, a multiply and an add.
template <Layout L, uint32_t Bits>
class FixedReader {
public:
    FixedReader(const uint8_t* in, int p, int32_t half)
        : mStream(LoadHalfStream(in)), mStep(ShiftLeft(1, p)), mHalf(half) {}

    int32_t operator()(int n) const { return Field(n) * mStep + mHalf; }
    int32_t Fine(int n) const { return Field(n) * (mStep >> 1) + (mHalf >> 1); }

private:
    int32_t Field(int n) const {
        constexpr const FieldLayout& layout = kLayout<L, Bits>;
        return static_cast<int32_t>(static_cast<int64_t>(mStream << layout.lead[n]) >> (64 - layout.width[n]));
    }

    uint64_t mStream;
    int32_t mStep;
    int32_t mHalf;
};

// Any layout and any step, including steps below one (p < 0) at the lowest
// shifts of the wider blocks, where a field is shifted right: fields lying
// wholly below the samples' lowest bit give 0 or -1 (mode G at shift -3).
class ScaledReader {
public:
    ScaledReader(const uint8_t* in, const FieldLayout& layout, int p, int32_t half)
        : mStream(LoadHalfStream(in)), mLayout(layout), mLeft(std::max(p, 0)), mRight(std::max(-p, 0)), mHalf(half) {}

    int32_t operator()(int n) const { return (ShiftLeft(Field(n), mLeft) >> mRight) + mHalf; }

private:
    int32_t Field(int n) const {
        return static_cast<int32_t>(static_cast<int64_t>(mStream << mLayout.lead[n]) >> (64 - mLayout.width[n]));
    }

    uint64_t mStream;
    const FieldLayout& mLayout;
    int mLeft;
    int mRight;
    int32_t mHalf;
};

int32_t Predict(int32_t left, int32_t right) { return (left + right) >> 1; }

// Modes D, E and F keep x2 and x4 from overflowing upwards.
int32_t LimitTop(int32_t value) { return std::min(value, int32_t{32767}); }

// Stores the low 16 bits of each value; the result is x7 unchanged.
int32_t Store(int16_t* out, int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t x4, int32_t x5, int32_t x6,
              int32_t x7) {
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

// The halves by mode. Samples are decoded in the order x7, x3, x1, x5, x0,
// x2, x4, x6, each predicted one from the mean of its decoded neighbours.

template <class Reader>
int32_t DecodeA(const Reader& field, int16_t* out, uint8_t fine) {
    auto value = [&](int n) { return (fine >> n & 1) != 0 ? field.Fine(n) : field(n); };
    return Store(out, value(0), value(1), value(2), value(3), value(4), value(5), value(6), value(7));
}

template <class Reader>
int32_t DecodeB(const Reader& field, int16_t* out, int32_t previous) {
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

// x7 direct, x3 direct or predicted, all others predicted; x2 and x4
// limited or not (modes C, D, E, F and G).
template <bool DirectX3, bool Limit, class Reader>
int32_t DecodePredicted(const Reader& field, int16_t* out, int32_t previous) {
    const int32_t x7 = field(7);
    const int32_t x3 = DirectX3 ? field(3) : Predict(x7, previous) + field(3);
    const int32_t x1 = Predict(x3, previous) + field(1);
    const int32_t x5 = Predict(x7, x3) + field(5);
    const int32_t x0 = Predict(previous, x1) + field(0);
    int32_t x2 = Predict(x1, x3) + field(2);
    int32_t x4 = Predict(x3, x5) + field(4);
    const int32_t x6 = Predict(x5, x7) + field(6);
    if constexpr (Limit) {
        x2 = LimitTop(x2);
        x4 = LimitTop(x4);
    }
    return Store(out, x0, x1, x2, x3, x4, x5, x6, x7);
}

// Runs body on the fixed reader of layout L for the block's width.
template <Layout L, class Body>
int32_t WithFixedReader(const uint8_t* in, uint32_t bits, int p, int32_t half, Body&& body) {
    return ForBits(bits, [&](auto width) { return body(FixedReader<L, width()>(in, p, half)); });
}

}  // namespace

int32_t CBlockDecoder::DecodeBlock(const uint8_t* encoded, int16_t* samples, int32_t previous, uint32_t bits) {
    RequireCompressedBits(bits);
    WorkArea work{};
    ForBits(bits, [&](auto width) { FromStored<width()>(encoded, work); });

    // The first nibble of each half; read from the stored bytes, where half
    // 2's first byte stands at 4 in 4-bit blocks and at 2 otherwise.
    const uint8_t code = static_cast<uint8_t>((encoded[0] & 0xF0) | (encoded[bits == 4 ? 4 : 2] >> 4));
    const HeaderMeaning meaning = DecodeHeader(code, bits);
    shift = meaning.shift;
    mode = static_cast<uint16_t>(meaning.mode);
    mask = ShiftLeft(-1, shift + 4) >> bits;
    half = ShiftLeft(1, shift + 4) >> (bits + 1);

    // Half 2 predicts from half 1's x7 as decoded, before it is cut to 16 bits.
    switch (meaning.mode) {
    case 'A': return DecodeHalfA(work.data() + 2, samples + 8, DecodeHalfA(work.data(), samples, previous, bits), bits);
    case 'B': return DecodeHalfB(work.data() + 2, samples + 8, DecodeHalfB(work.data(), samples, previous, bits), bits);
    case 'C': return DecodeHalfC(work.data() + 2, samples + 8, DecodeHalfC(work.data(), samples, previous, bits), bits);
    case 'D': return DecodeHalfD(work.data() + 2, samples + 8, DecodeHalfD(work.data(), samples, previous, bits), bits);
    case 'E': return DecodeHalfE(work.data() + 2, samples + 8, DecodeHalfE(work.data(), samples, previous, bits), bits);
    case 'F': return DecodeHalfF(work.data() + 2, samples + 8, DecodeHalfF(work.data(), samples, previous, bits), bits);
    default: return DecodeHalfG(work.data() + 2, samples + 8, DecodeHalfG(work.data(), samples, previous, bits), bits);
    }
}

// Modes A to D have steps of one or more at every shift that they occur at.

int32_t CBlockDecoder::DecodeHalfA(const uint8_t* in, int16_t* out, int32_t, uint32_t bits) {
    const uint8_t fine = LayoutFor(Layout::A, bits).fine;
    return WithFixedReader<Layout::A>(in, bits, shift + 4 - static_cast<int>(bits), half,
                                      [&](const auto& field) { return DecodeA(field, out, fine); });
}

int32_t CBlockDecoder::DecodeHalfB(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    return WithFixedReader<Layout::B>(in, bits, shift + 4 - static_cast<int>(bits), half,
                                      [&](const auto& field) { return DecodeB(field, out, previous); });
}

int32_t CBlockDecoder::DecodeHalfC(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    return WithFixedReader<Layout::C>(in, bits, shift + 4 - static_cast<int>(bits), half, [&](const auto& field) {
        return DecodePredicted<true, false>(field, out, previous);
    });
}

int32_t CBlockDecoder::DecodeHalfD(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const int p = shift + 4 - static_cast<int>(bits);
    if (shift == 10) {  // x3 direct too
        return WithFixedReader<Layout::D10>(
            in, bits, p, half, [&](const auto& field) { return DecodePredicted<true, true>(field, out, previous); });
    }
    return WithFixedReader<Layout::D>(
        in, bits, p, half, [&](const auto& field) { return DecodePredicted<false, true>(field, out, previous); });
}

int32_t CBlockDecoder::DecodeHalfE(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const int p = shift + 4 - static_cast<int>(bits);
    auto body = [&](const auto& field) { return DecodePredicted<false, true>(field, out, previous); };
    if (shift == 8) return WithFixedReader<Layout::E8>(in, bits, p, half, body);
    if (p < 0) return body(ScaledReader(in, LayoutFor(Layout::E, bits), p, half));
    return WithFixedReader<Layout::E>(in, bits, p, half, body);
}

int32_t CBlockDecoder::DecodeHalfF(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const int p = shift + 4 - static_cast<int>(bits);
    auto body = [&](const auto& field) { return DecodePredicted<false, true>(field, out, previous); };
    if (p < 0) return body(ScaledReader(in, LayoutFor(Layout::F, bits), p, half));
    return WithFixedReader<Layout::F>(in, bits, p, half, body);
}

// The encoder never writes mode G, so it takes the general reader.
int32_t CBlockDecoder::DecodeHalfG(const uint8_t* in, int16_t* out, int32_t previous, uint32_t bits) {
    const ScaledReader field(in, LayoutFor(Layout::G, bits), shift + 4 - static_cast<int>(bits), half);
    return DecodePredicted<false, false>(field, out, previous);
}

}  // namespace QVLib::QV
