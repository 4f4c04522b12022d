#include "codec/BlockEncoder.h"

#include <bit>
#include <cstring>

#include "codec/BlockFormat.h"

namespace QVLib::QV {

using namespace BlockFormat;

namespace {

// v for v >= 0, its complement for v < 0: the bits that a two's-complement
// field needs below its sign bit.
int32_t Magnitude(int32_t v) { return v ^ (v >> 31); }

int32_t Predict(int32_t left, int32_t right) { return (left + right) >> 1; }

int BitLength(int32_t v) { return std::bit_width(static_cast<uint32_t>(v)); }

// BitLength(a) < BitLength(b) for a, b >= 0, without finding either length:
// b's top bit lies above all of a's exactly when it survives a ^ b and a is
// smaller.
bool Shorter(int32_t a, int32_t b) { return a < b && a < (a ^ b); }

// Quantises one half's samples and collects their fields into the half
// stream, each field at its place in the layout of L at the block's width.
template <Layout L, uint32_t Bits>
class HalfWriter {
public:
    HalfWriter(int p, int32_t mask, int32_t half) : mP(p), mMask(mask), mHalf(half) {}

    // A direct sample: its quantised value; the shift rule makes it fit.
    [[gnu::always_inline]] int32_t Direct(int n, int32_t x) {
        const int32_t value = (x & mMask) | mHalf;
        Put(n, value >> mP);
        return value;
    }

    // A fine field of mode A, at half a step.
    [[gnu::always_inline]] int32_t Fine(int n, int32_t x) {
        const int32_t value = (x & (mMask >> 1)) | (mHalf >> 1);
        Put(n, value >> (mP - 1));
        return value;
    }

    // A sample coded as its difference from the mean of its reconstructed
    // neighbours. A difference beyond the field is limited to the field's
    // end, never wrapped; a quantised one that would leave the 16-bit range
    // moves one step back, so every reconstruction is a valid sample.
    [[gnu::always_inline]] int32_t Residual(int n, int32_t x, int32_t left, int32_t right) {
        const int32_t step = ShiftLeft(1, mP);
        const int32_t limit = ShiftLeft(step, kLayout<L, Bits>.width[n] - 1);  // the field's sign bit
        const int32_t pred = Predict(left, right);
        const int32_t diff = x - pred;
        int32_t q;
        if (diff < -limit) [[unlikely]] {
            q = (-limit & mMask) | mHalf;
        } else if (diff >= limit) [[unlikely]] {
            q = ((limit - 1) & mMask) | mHalf;
        } else {
            q = (diff & mMask) | mHalf;
            const int32_t value = pred + q;
            if (value > 32767) [[unlikely]]
                q -= step;
            else if (value < -32768) [[unlikely]]
                q += step;
            else if (value == -32768 && (left & right & 1) != 0) [[unlikely]]
                q += 2 * mHalf;  // the recorder's rule; the block's bytes depend on it
        }
        Put(n, q >> mP);
        return pred + q;
    }

    uint64_t Stream() const { return mStream; }

private:
    [[gnu::always_inline]] void Put(int n, int32_t field) {
        constexpr const FieldLayout& layout = kLayout<L, Bits>;
        const int width = layout.width[n];
        const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(field)) & ((uint64_t{1} << width) - 1);
        mStream |= bits << (64 - layout.lead[n] - width);
    }

    int mP;
    int32_t mMask;
    int32_t mHalf;
    uint64_t mStream = 0;
};

// x7 direct (x3 too when DirectX3) and the rest coded against predictions,
// in the decoder's order x3, x1, x5, x0, x2, x4, x6.
template <bool DirectX3, class Writer>
[[gnu::always_inline]] inline int32_t PackPredicted(Writer& writer, const int16_t* x, int32_t previous) {
    const int32_t x7 = writer.Direct(7, x[7]);
    const int32_t x3 = DirectX3 ? writer.Direct(3, x[3]) : writer.Residual(3, x[3], x7, previous);
    const int32_t x1 = writer.Residual(1, x[1], x3, previous);
    const int32_t x5 = writer.Residual(5, x[5], x7, x3);
    writer.Residual(0, x[0], previous, x1);
    writer.Residual(2, x[2], x1, x3);
    writer.Residual(4, x[4], x3, x5);
    writer.Residual(6, x[6], x5, x7);
    return x7;
}

// One half packed: its reconstructed x7 and its stream (header bits zero).
struct PackedHalf {
    int32_t x7;
    uint64_t stream;
};

// A half in layout L, with the block's step; what each mode codes directly
// is in the table of the block format.
template <Layout L, uint32_t Bits>
[[gnu::always_inline]] inline PackedHalf PackHalf(const int16_t* x, int32_t previous, int shift, int32_t mask,
                                                  int32_t half) {
    HalfWriter<L, Bits> writer(shift + 4 - static_cast<int>(Bits), mask, half);
    int32_t x7 = 0;
    if constexpr (L == Layout::A) {
        constexpr uint8_t fine = kLayout<L, Bits>.fine;
        for (int n = 0; n < 8; ++n) {
            const int32_t value = (fine >> n & 1) != 0 ? writer.Fine(n, x[n]) : writer.Direct(n, x[n]);
            if (n == 7) x7 = value;
        }
    } else if constexpr (L == Layout::B) {
        x7 = writer.Direct(7, x[7]);
        const int32_t x3 = writer.Direct(3, x[3]);
        const int32_t x1 = writer.Direct(1, x[1]);
        const int32_t x5 = writer.Direct(5, x[5]);
        writer.Residual(0, x[0], previous, x1);
        writer.Residual(2, x[2], x1, x3);
        writer.Residual(4, x[4], x3, x5);
        writer.Residual(6, x[6], x5, x7);
    } else {
        x7 = PackPredicted < L == Layout::C || L == Layout::D10 > (writer, x, previous);
    }
    return {x7, writer.Stream()};
}

// Both halves of a block in layout L; half 2 predicts from half 1's
// reconstructed x7.
template <Layout L, uint32_t Bits>
[[gnu::always_inline]] inline void PackBlock(const int16_t* samples, int32_t previous, const CBlockEncoder& e,
                                             PackedHalf& h1, PackedHalf& h2) {
    h1 = PackHalf<L, Bits>(samples, previous, e.shift, e.mask, e.half);
    h2 = PackHalf<L, Bits>(samples + 8, h1.x7, e.shift, e.mask, e.half);
}

// Stores of whole words: byte stores read back as a wider word would stall
// the store of the block.
inline void StoreBigEndian64(uint8_t* out, uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    std::memcpy(out, &value, 8);
}

inline void StoreBigEndian32(uint8_t* out, uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    std::memcpy(out, &value, 4);
}

// The stored block from the two half streams (headers in their first bits),
// built in registers: the work area interleaves the halves' 16-bit words,
// a1 b1 a2 b2 ..., then the 4-bit and odd-width reordering applies.
template <uint32_t Bits>
void StoreBlock(uint64_t a, uint64_t b, uint8_t* encoded) {
    constexpr uint64_t kTop = 0xFFFF'0000'0000'0000;
    constexpr uint64_t kSecond = 0x0000'FFFF'0000'0000;
    constexpr uint64_t kThird = 0x0000'0000'FFFF'0000;
    if constexpr (Bits == 4) {
        StoreBigEndian32(encoded, uint32_t(a >> 32));
        StoreBigEndian32(encoded + 4, uint32_t(b >> 32));
        return;
    }
    const uint64_t first = (a & kTop) | ((b >> 16) & kSecond) | ((a >> 16) & kThird) | ((b >> 32) & 0xFFFF);
    const uint64_t second = ((a << 32) & kTop) | ((b << 16) & kSecond) | ((a << 16) & kThird) | (b & 0xFFFF);
    StoreBigEndian64(encoded, first);
    if constexpr (Bits == 5) {
        encoded[8] = static_cast<uint8_t>(second >> 56);
        encoded[9] = static_cast<uint8_t>(second >> 40);
    } else if constexpr (Bits == 6) {
        StoreBigEndian32(encoded + 8, uint32_t(second >> 32));
    } else if constexpr (Bits == 7) {
        StoreBigEndian32(encoded + 8, uint32_t(second >> 32));
        encoded[12] = static_cast<uint8_t>(second >> 24);
        encoded[13] = static_cast<uint8_t>(second >> 8);
    } else {
        StoreBigEndian64(encoded + 8, second);
    }
}

// The six levels of a block at once, as AccumulateLevels gives them half by
// half: the prediction differences of the even samples run across both
// halves alike, sample -1 being the previous sample and sample 7 half 2's.
struct Levels {
    int32_t x7, x3, x1x5, d3, d1d5, dEven;
};

[[gnu::always_inline]] inline Levels BlockLevels(const int16_t* s, int32_t previous) {
    // Read straight from the samples: a copy with the previous sample in
    // front would be read back across the stores that made it, which stalls.
    const auto v = [s](int i) { return int32_t(s[i]); };
    Levels l{};
    int32_t even = Magnitude(v(0) - Predict(previous, v(1)));
    for (int i = 2; i < 16; i += 2) even |= Magnitude(v(i) - Predict(v(i - 1), v(i + 1)));
    l.dEven = even;
    l.x7 = Magnitude(v(7)) | Magnitude(v(15));
    l.x3 = Magnitude(v(3)) | Magnitude(v(11));
    l.x1x5 = Magnitude(v(1)) | Magnitude(v(5)) | Magnitude(v(9)) | Magnitude(v(13));
    l.d3 = Magnitude(v(3) - Predict(v(7), previous)) | Magnitude(v(11) - Predict(v(15), v(7)));
    l.d1d5 = Magnitude(v(1) - Predict(v(3), previous)) | Magnitude(v(5) - Predict(v(7), v(3))) |
             Magnitude(v(9) - Predict(v(11), v(7))) | Magnitude(v(13) - Predict(v(15), v(11)));
    return l;
}

}  // namespace

template <uint32_t Bits>
int32_t CBlockEncoder::EncodeFixed(const int16_t* samples, uint8_t* encoded, int32_t previous) {
    // Half 2's levels are measured against half 1's input x7, not its reconstruction.
    const Levels levels = BlockLevels(samples, previous);
    levelX7 = levels.x7;
    levelX3 = levels.x3;
    levelX1X5 = levels.x1x5;
    levelD3 = levels.d3;
    levelD1D5 = levels.d1d5;
    levelDEven = levels.dEven;

    // One candidate size per mode; the one with the shortest bit length wins,
    // the earlier mode on a tie. The constants are each mode's finest step.
    constexpr int32_t k = 3 << (Bits - 4);
    const int32_t candidateB = ((levelX3 | levelX7 | levelX1X5) >> 1) | levelDEven | k | (Bits == 4 ? 0x3FFF : 0x3FF);
    const int32_t candidateC = ((levelX3 | levelX7) >> 2) | (levelD1D5 >> 1) | levelDEven | k | 0xFF;
    int32_t candidateD = (levelX7 >> 4) | (levelD3 >> 3) | (levelD1D5 >> 1) | (levelDEven << 1) | k | 0x3F;
    if (candidateD > 0x7FF) candidateD = (levelD1D5 >> 1) | (levelDEven << 1) | 0xFFF;  // only shift 10 can hold it
    const int32_t candidateE = (levelX7 >> 6) | (levelD3 >> 2) | (levelD1D5 >> 1) | (levelDEven << 1) | k | 0xF;
    const int32_t candidateF =
        (levelX7 >> 7) | (levelD3 >> 2) | levelD1D5 | (levelDEven << 1) | k | (Bits == 4 ? 3 : 7);

    char chosen = 'B';
    int32_t choice = candidateB;
    const struct {
        char mode;
        int32_t size;
    } others[] = {{'C', candidateC}, {'D', candidateD}, {'E', candidateE}, {'F', candidateF}};
    for (const auto& candidate : others) {
        if (Shorter(candidate.size, choice)) {
            chosen = candidate.mode;
            choice = candidate.size;
        }
    }
    shift = static_cast<int16_t>(choice > 0x3FFF ? 13 : BitLength(choice) - 2);
    if (shift == 13) chosen = 'A';
    mode = static_cast<uint16_t>(chosen);

    const int p = shift + 4 - static_cast<int>(Bits);
    mask = ShiftLeft(-1, p);
    half = ShiftLeft(1, p) >> 1;

    PackedHalf h1{}, h2{};
    switch (chosen) {
    case 'A': PackBlock<Layout::A, Bits>(samples, previous, *this, h1, h2); break;
    case 'B': PackBlock<Layout::B, Bits>(samples, previous, *this, h1, h2); break;
    case 'C': PackBlock<Layout::C, Bits>(samples, previous, *this, h1, h2); break;
    case 'D':
        if (shift == 10)
            PackBlock<Layout::D10, Bits>(samples, previous, *this, h1, h2);
        else
            PackBlock<Layout::D, Bits>(samples, previous, *this, h1, h2);
        break;
    case 'E':
        if (shift == 8)
            PackBlock<Layout::E8, Bits>(samples, previous, *this, h1, h2);
        else
            PackBlock<Layout::E, Bits>(samples, previous, *this, h1, h2);
        break;
    default: PackBlock<Layout::F, Bits>(samples, previous, *this, h1, h2); break;
    }

    const uint8_t code = HeaderCode(chosen, shift, Bits);
    StoreBlock<Bits>(h1.stream | uint64_t(code & 0xF0) << 56, h2.stream | uint64_t((code << 4) & 0xF0) << 56, encoded);
    return h2.x7;
}

int32_t CBlockEncoder::EncodeBlock(const int16_t* samples, uint8_t* encoded, int32_t previous, uint32_t bits) {
    RequireCompressedBits(bits);
    return ForBits(bits, [&](auto width) { return EncodeFixed<width()>(samples, encoded, previous); });
}

int32_t CBlockEncoder::EncodeBlocks(const int16_t* samples, uint8_t* encoded, uint32_t count, int32_t previous,
                                    uint32_t bits) {
    RequireCompressedBits(bits);
    return ForBits(bits, [&](auto width) {
        for (uint32_t b = 0; b < count; ++b)
            previous = EncodeFixed<width()>(samples + size_t(b) * 16, encoded + size_t(b) * 2 * width(), previous);
        return previous;
    });
}

int32_t CBlockEncoder::AccumulateLevels(const int16_t* x, int32_t previous) {
    const int32_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    levelX7 |= Magnitude(x7);
    levelX3 |= Magnitude(x3);
    levelX1X5 |= Magnitude(x1) | Magnitude(x5);
    levelD3 |= Magnitude(x3 - Predict(x7, previous));
    levelD1D5 |= Magnitude(x1 - Predict(x3, previous)) | Magnitude(x5 - Predict(x7, x3));
    levelDEven |= Magnitude(x0 - Predict(previous, x1)) | Magnitude(x2 - Predict(x1, x3)) |
                  Magnitude(x4 - Predict(x3, x5)) | Magnitude(x6 - Predict(x5, x7));
    return x7;
}

namespace {

// One half in layout L at any width, written at the half's offsets of out.
template <Layout L>
int32_t PackInto(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits, const CBlockEncoder& e) {
    return ForBits(bits, [&](auto width) {
        const PackedHalf h = PackHalf<L, width()>(x, previous, e.shift, e.mask, e.half);
        StoreHalfStream(h.stream, out);
        return h.x7;
    });
}

}  // namespace

int32_t CBlockEncoder::PackModeA(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    return PackInto<Layout::A>(x, out, previous, bits, *this);
}

int32_t CBlockEncoder::PackModeB(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    return PackInto<Layout::B>(x, out, previous, bits, *this);
}

int32_t CBlockEncoder::PackModeC(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    return PackInto<Layout::C>(x, out, previous, bits, *this);
}

int32_t CBlockEncoder::PackModeD(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    if (shift == 10) return PackInto<Layout::D10>(x, out, previous, bits, *this);  // x3 direct too
    return PackInto<Layout::D>(x, out, previous, bits, *this);
}

int32_t CBlockEncoder::PackModeE(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    if (shift == 8) return PackInto<Layout::E8>(x, out, previous, bits, *this);
    return PackInto<Layout::E>(x, out, previous, bits, *this);
}

int32_t CBlockEncoder::PackModeF(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    return PackInto<Layout::F>(x, out, previous, bits, *this);
}

}  // namespace QVLib::QV
