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

// Quantises one half's samples and collects their fields into the half
// stream, each field at its place in the layout of L at the block's width.
template <Layout L, uint32_t Bits>
class HalfWriter {
public:
    HalfWriter(int p, int32_t mask, int32_t half) : mP(p), mMask(mask), mHalf(half) {}

    // A direct sample: its quantised value; the shift rule makes it fit.
    int32_t Direct(int n, int32_t x) {
        const int32_t value = (x & mMask) | mHalf;
        Put(n, value >> mP);
        return value;
    }

    // A fine field of mode A, at half a step.
    int32_t Fine(int n, int32_t x) {
        const int32_t value = (x & (mMask >> 1)) | (mHalf >> 1);
        Put(n, value >> (mP - 1));
        return value;
    }

    // A sample coded as its difference from the mean of its reconstructed
    // neighbours. A difference beyond the field is limited to the field's
    // end, never wrapped; a quantised one that would leave the 16-bit range
    // moves one step back, so every reconstruction is a valid sample.
    int32_t Residual(int n, int32_t x, int32_t left, int32_t right) {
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

    void Store(uint8_t* out) const { StoreHalfStream(mStream, out); }

private:
    void Put(int n, int32_t field) {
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
int32_t PackPredicted(Writer& writer, const int16_t* x, uint8_t* out, int32_t previous) {
    const int32_t x7 = writer.Direct(7, x[7]);
    const int32_t x3 = DirectX3 ? writer.Direct(3, x[3]) : writer.Residual(3, x[3], x7, previous);
    const int32_t x1 = writer.Residual(1, x[1], x3, previous);
    const int32_t x5 = writer.Residual(5, x[5], x7, x3);
    writer.Residual(0, x[0], previous, x1);
    writer.Residual(2, x[2], x1, x3);
    writer.Residual(4, x[4], x3, x5);
    writer.Residual(6, x[6], x5, x7);
    writer.Store(out);
    return x7;
}

// Runs body on the writer of layout L for the block's width.
template <Layout L, class Body>
int32_t WithWriter(uint32_t bits, int shift, int32_t mask, int32_t half, Body&& body) {
    return ForBits(bits, [&](auto width) {
        HalfWriter<L, width()> writer(shift + 4 - static_cast<int>(width()), mask, half);
        return body(writer);
    });
}

}  // namespace

int32_t CBlockEncoder::EncodeBlock(const int16_t* samples, uint8_t* encoded, int32_t previous, uint32_t bits) {
    RequireCompressedBits(bits);
    levelX7 = levelX3 = levelX1X5 = levelD3 = levelD1D5 = levelDEven = 0;
    // Half 2's levels are measured against half 1's input x7, not its reconstruction.
    const int32_t inputX7 = AccumulateLevels(samples, previous);
    AccumulateLevels(samples + 8, inputX7);

    // One candidate size per mode; the one with the shortest bit length wins,
    // the earlier mode on a tie. The constants are each mode's finest step.
    const int32_t k = 3 << (bits - 4);
    const int32_t candidateB = ((levelX3 | levelX7 | levelX1X5) >> 1) | levelDEven | k | (bits == 4 ? 0x3FFF : 0x3FF);
    const int32_t candidateC = ((levelX3 | levelX7) >> 2) | (levelD1D5 >> 1) | levelDEven | k | 0xFF;
    int32_t candidateD = (levelX7 >> 4) | (levelD3 >> 3) | (levelD1D5 >> 1) | (levelDEven << 1) | k | 0x3F;
    if (candidateD > 0x7FF) candidateD = (levelD1D5 >> 1) | (levelDEven << 1) | 0xFFF;  // only shift 10 can hold it
    const int32_t candidateE = (levelX7 >> 6) | (levelD3 >> 2) | (levelD1D5 >> 1) | (levelDEven << 1) | k | 0xF;
    const int32_t candidateF =
        (levelX7 >> 7) | (levelD3 >> 2) | levelD1D5 | (levelDEven << 1) | k | (bits == 4 ? 3 : 7);

    char chosen = 'B';
    int32_t choice = candidateB;
    const struct {
        char mode;
        int32_t size;
    } others[] = {{'C', candidateC}, {'D', candidateD}, {'E', candidateE}, {'F', candidateF}};
    for (const auto& candidate : others) {
        if (BitLength(candidate.size) < BitLength(choice)) {
            chosen = candidate.mode;
            choice = candidate.size;
        }
    }
    shift = static_cast<int16_t>(choice > 0x3FFF ? 13 : BitLength(choice) - 2);
    if (shift == 13) chosen = 'A';
    mode = static_cast<uint16_t>(chosen);

    const int p = shift + 4 - static_cast<int>(bits);
    mask = ShiftLeft(-1, p);
    half = ShiftLeft(1, p) >> 1;

    // Half 2 predicts from half 1's reconstructed x7.
    WorkArea work{};
    uint8_t* const half1 = work.data();
    uint8_t* const half2 = work.data() + 2;
    int32_t carry = 0;
    switch (chosen) {
    case 'A': carry = PackModeA(samples + 8, half2, PackModeA(samples, half1, previous, bits), bits); break;
    case 'B': carry = PackModeB(samples + 8, half2, PackModeB(samples, half1, previous, bits), bits); break;
    case 'C': carry = PackModeC(samples + 8, half2, PackModeC(samples, half1, previous, bits), bits); break;
    case 'D': carry = PackModeD(samples + 8, half2, PackModeD(samples, half1, previous, bits), bits); break;
    case 'E': carry = PackModeE(samples + 8, half2, PackModeE(samples, half1, previous, bits), bits); break;
    default: carry = PackModeF(samples + 8, half2, PackModeF(samples, half1, previous, bits), bits); break;
    }

    const uint8_t code = HeaderCode(chosen, shift, bits);
    work[0] = static_cast<uint8_t>(work[0] | (code & 0xF0));
    work[2] = static_cast<uint8_t>(work[2] | ((code << 4) & 0xF0));
    ForBits(bits, [&](auto width) { ToStored<width()>(work, encoded); });
    return carry;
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

int32_t CBlockEncoder::PackModeA(const int16_t* x, uint8_t* out, int32_t, uint32_t bits) {
    const uint8_t fine = LayoutFor(Layout::A, bits).fine;
    return WithWriter<Layout::A>(bits, shift, mask, half, [&](auto& writer) {
        int32_t x7 = 0;
        for (int n = 0; n < 8; ++n) {
            const int32_t value = (fine >> n & 1) != 0 ? writer.Fine(n, x[n]) : writer.Direct(n, x[n]);
            if (n == 7) x7 = value;
        }
        writer.Store(out);
        return x7;
    });
}

int32_t CBlockEncoder::PackModeB(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    return WithWriter<Layout::B>(bits, shift, mask, half, [&](auto& writer) {
        const int32_t x7 = writer.Direct(7, x[7]);
        const int32_t x3 = writer.Direct(3, x[3]);
        const int32_t x1 = writer.Direct(1, x[1]);
        const int32_t x5 = writer.Direct(5, x[5]);
        writer.Residual(0, x[0], previous, x1);
        writer.Residual(2, x[2], x1, x3);
        writer.Residual(4, x[4], x3, x5);
        writer.Residual(6, x[6], x5, x7);
        writer.Store(out);
        return x7;
    });
}

int32_t CBlockEncoder::PackModeC(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    return WithWriter<Layout::C>(bits, shift, mask, half,
                                 [&](auto& writer) { return PackPredicted<true>(writer, x, out, previous); });
}

int32_t CBlockEncoder::PackModeD(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    if (shift == 10) {  // x3 direct too
        return WithWriter<Layout::D10>(bits, shift, mask, half,
                                       [&](auto& writer) { return PackPredicted<true>(writer, x, out, previous); });
    }
    return WithWriter<Layout::D>(bits, shift, mask, half,
                                 [&](auto& writer) { return PackPredicted<false>(writer, x, out, previous); });
}

int32_t CBlockEncoder::PackModeE(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    auto body = [&](auto& writer) { return PackPredicted<false>(writer, x, out, previous); };
    if (shift == 8) return WithWriter<Layout::E8>(bits, shift, mask, half, body);
    return WithWriter<Layout::E>(bits, shift, mask, half, body);
}

int32_t CBlockEncoder::PackModeF(const int16_t* x, uint8_t* out, int32_t previous, uint32_t bits) {
    return WithWriter<Layout::F>(bits, shift, mask, half,
                                 [&](auto& writer) { return PackPredicted<false>(writer, x, out, previous); });
}

}  // namespace QVLib::QV
