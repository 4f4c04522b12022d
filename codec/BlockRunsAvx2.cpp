// The vector decoder: one half block per AVX2 vector of eight 32-bit lanes,
// lane n holding sample xn, without a branch on the mode. A table for each
// width and header code gives every lane the stream word that holds its
// field, the shifts that cut the field out and scale it, its half step,
// whether it adds a prediction and whether it is limited at the top; the
// predictions then go in three rounds, in the portable decoder's order: x3;
// x1 and x5; the even samples. x7 is a field value in every mode, so a
// block's carry is known before its predictions are.
//
// Only the functions marked with the AVX2 target use the instructions, and
// only after HasVectorDecoder() said yes: the rest of the build, and this
// file on other processors, stays portable.

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "codec/BlockFormat.h"
#include "codec/BlockRuns.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_HAVE_AVX2_CODE 1
#define QV_AVX2 __attribute__((target("avx2")))
#endif

namespace QVLib::QV {

using namespace BlockFormat;

#ifdef QV_HAVE_AVX2_CODE

namespace {

// What the lanes of one half do under one header code at one width, as
// whole vectors of eight 32-bit lanes; both halves of a block share it.
struct alignas(32) LaneTable {
    // The 32-bit word of the half stream that holds the lane's field: 0 the
    // stream's bits 0 to 31, 1 bits 16 to 47, 2 bits 32 to 63 (every field
    // lies wholly in one of them); for half 2 the same words 4 to 6.
    int32_t word1[8];
    int32_t word2[8];
    int32_t up[8];      // left shift that brings the field's first bit to the top
    int32_t keep[8];    // the field's bits, once at the top
    int32_t down[8];    // arithmetic right shift to the field's value times the step
    int32_t half[8];    // half a step (a quarter for the fine fields of mode A)
    int32_t roundA[8];  // -1: the lane adds the mean of its decoded neighbours in
    int32_t roundB[8];  //     round A (x3), B (x1, x5) or C (the even samples)
    int32_t roundC[8];
    int32_t top[8];  // the most a lane may hold: 32767 for x2 and x4 of D, E and F
};

LaneTable MakeLaneTable(uint32_t bits, uint8_t code) {
    const HeaderMeaning meaning = DecodeHeader(code, bits);
    const Layout which = LayoutOf(meaning.mode, meaning.shift);
    const FieldLayout& layout = LayoutFor(which, bits);
    const int p = meaning.shift + 4 - static_cast<int>(bits);
    // The half step as the portable decoder takes it.
    const int32_t half = ShiftLeft(1, meaning.shift + 4) >> (bits + 1);
    // Samples coded as residuals, by mode: B codes the odd samples directly,
    // C and D at shift 10 also x3.
    uint8_t predicted = 0;
    switch (which) {
    case Layout::A: predicted = 0; break;
    case Layout::B: predicted = 0b0101'0101; break;
    case Layout::C:
    case Layout::D10: predicted = 0b0111'0111; break;
    default: predicted = 0b0111'1111; break;
    }
    const bool limit =
        which == Layout::D || which == Layout::D10 || which == Layout::E || which == Layout::E8 || which == Layout::F;
    LaneTable t{};
    for (int n = 0; n < 8; ++n) {
        const int lead = layout.lead[n];
        const int width = layout.width[n];
        const int base = lead + width <= 32 ? 0 : lead >= 16 && lead + width <= 48 ? 16 : 32;
        t.word1[n] = base / 16;
        t.word2[n] = base / 16 + 4;
        t.up[n] = lead - base;
        t.keep[n] = static_cast<int32_t>(~uint32_t{0} << (32 - width));
        // The field times 2^p (half a step for the fine fields): a field at
        // the top of the word weighs 2^(32 − width).
        const bool fine = which == Layout::A && (layout.fine >> n & 1) != 0;
        t.down[n] = 32 - width - (fine ? p - 1 : p);
        t.half[n] = fine ? half >> 1 : half;
        const bool adds = (predicted >> n & 1) != 0;
        t.roundA[n] = adds && n == 3 ? -1 : 0;
        t.roundB[n] = adds && (n == 1 || n == 5) ? -1 : 0;
        t.roundC[n] = adds && n % 2 == 0 ? -1 : 0;
        t.top[n] = limit && (n == 2 || n == 4) ? 32767 : INT32_MAX;
    }
    return t;
}

using WidthTables = std::array<std::array<LaneTable, 256>, 5>;

const WidthTables& Tables() {
    static const auto tables = [] {
        auto t = std::make_unique<WidthTables>();
        for (uint32_t bits = 4; bits <= 8; ++bits)
            for (int code = 0; code < 256; ++code)
                (*t)[bits - 4][code] = MakeLaneTable(bits, static_cast<uint8_t>(code));
        return t;
    }();
    return *tables;
}

// Where each byte of the eight 32-bit words [half 1: bits 0-31, 16-47,
// 32-63, zero; half 2: the same] comes from in the stored block (0x80: a
// zero byte), for a shuffle of the block loaded into both 128-bit lanes: the
// half streams most significant bit first, with the stored order undone as
// FromStored undoes it.
using ByteShuffle = std::array<uint8_t, 32>;

ByteShuffle MakeShuffle(uint32_t bits) {
    // The work area's byte i comes from stored byte source[i].
    int source[16];
    for (int i = 0; i < 16; ++i) source[i] = i < static_cast<int>(2 * bits) ? i : -1;
    if (bits == 4) {
        std::swap(source[2], source[4]);
        std::swap(source[3], source[5]);
    } else if (bits % 2 != 0) {
        source[2 * bits] = source[2 * bits - 1];
    }
    // A half stream's bytes are the work bytes at these offsets from the
    // half's first (0 or 2); each word takes four of them, least significant
    // first.
    const int stream[8] = {0, 1, 4, 5, 8, 9, 12, 13};
    ByteShuffle shuffle{};
    for (int half = 0; half < 2; ++half)
        for (int word = 0; word < 4; ++word)
            for (int b = 0; b < 4; ++b) {
                const int at = 2 * word + 3 - b;  // stream byte, from the top
                const int from = word < 3 ? source[stream[at] + 2 * half] : -1;
                shuffle[16 * half + 4 * word + b] = from < 0 ? 0x80 : static_cast<uint8_t>(from);
            }
    return shuffle;
}

const std::array<ByteShuffle, 5>& Shuffles() {
    static const auto shuffles = [] {
        std::array<ByteShuffle, 5> s{};
        for (uint32_t bits = 4; bits <= 8; ++bits) s[bits - 4] = MakeShuffle(bits);
        return s;
    }();
    return shuffles;
}

QV_AVX2 inline __m256i Load(const int32_t* lanes) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes)); }

// The field values of one half: each lane takes its word, brings its field
// to the top, keeps it, and shifts it down to its value; half a step on top.
QV_AVX2 inline __m256i FieldValues(const LaneTable& t, const int32_t* word, __m256i words) {
    const __m256i at = _mm256_sllv_epi32(_mm256_permutevar8x32_epi32(words, Load(word)), Load(t.up));
    return _mm256_add_epi32(_mm256_srav_epi32(_mm256_and_si256(at, Load(t.keep)), Load(t.down)), Load(t.half));
}

QV_AVX2 inline __m256i AddMean(__m256i x, __m256i a, __m256i b, const int32_t* mask) {
    return _mm256_add_epi32(x, _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(a, b), 1), Load(mask)));
}

// One half, from its field values and the sample before it (both as eight
// equal lanes, x7 too): x3 from x7 and the previous sample; x1 from x3 and
// the previous, x5 from x7 and x3; each even sample from its neighbours.
QV_AVX2 inline __m256i DecodeHalf(const LaneTable& t, __m256i values, __m256i previous, __m256i x7) {
    __m256i x = AddMean(values, x7, previous, t.roundA);
    const __m256i x3 = _mm256_permutevar8x32_epi32(x, _mm256_set1_epi32(3));
    x = AddMean(x, x3, _mm256_blend_epi32(previous, x7, 0b0010'0000), t.roundB);
    const __m256i left = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 0, 1, 0, 3, 0, 5, 0)),
                                            previous, 0b0000'0001);
    x = AddMean(x, left, _mm256_srli_epi64(x, 32), t.roundC);
    return _mm256_min_epi32(x, Load(t.top));
}

// The low 16 bits of each lane of both halves, in sample order.
QV_AVX2 inline void StoreSamples(__m256i half1, __m256i half2, int16_t* out) {
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i packed = _mm256_packus_epi32(_mm256_and_si256(half1, low), _mm256_and_si256(half2, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
}

QV_AVX2 inline __m256i DecodeOne(const std::array<LaneTable, 256>& table, __m256i shuffle, const uint8_t* in,
                                 uint32_t codeByte, __m256i carry, int16_t* out) {
    const __m256i stored = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const LaneTable& t = table[(in[0] & 0xF0) | (in[codeByte] >> 4)];
    const __m256i words = _mm256_shuffle_epi8(stored, shuffle);
    const __m256i values1 = FieldValues(t, t.word1, words);
    const __m256i values2 = FieldValues(t, t.word2, words);
    // Half 2 predicts from half 1's x7 and the next block from half 2's:
    // both are field values, known before any prediction.
    const __m256i lane7 = _mm256_set1_epi32(7);
    const __m256i x71 = _mm256_permutevar8x32_epi32(values1, lane7);
    const __m256i x72 = _mm256_permutevar8x32_epi32(values2, lane7);
    StoreSamples(DecodeHalf(t, values1, carry, x71), DecodeHalf(t, values2, x71, x72), out);
    return x72;
}

QV_AVX2 int32_t DecodeRun(const uint8_t* encoded, int16_t* samples, uint32_t count, int32_t previous, uint32_t bits) {
    const std::array<LaneTable, 256>& table = Tables()[bits - 4];
    const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Shuffles()[bits - 4].data()));
    const size_t blockBytes = 2 * bits;
    const uint32_t codeByte = bits == 4 ? 4 : 2;
    __m256i carry = _mm256_set1_epi32(previous);
    // Blocks from which 16 bytes can be loaded, then the last ones through a
    // copy, so that no load passes the end of the run.
    uint32_t b = 0;
    const uint32_t direct = count * blockBytes >= 16 ? uint32_t((count * blockBytes - 16) / blockBytes + 1) : 0;
    for (; b < direct; ++b)
        carry = DecodeOne(table, shuffle, encoded + b * blockBytes, codeByte, carry, samples + size_t(b) * 16);
    for (; b < count; ++b) {
        uint8_t padded[16] = {};
        std::memcpy(padded, encoded + b * blockBytes, blockBytes);
        carry = DecodeOne(table, shuffle, padded, codeByte, carry, samples + size_t(b) * 16);
    }
    return _mm256_cvtsi256_si32(carry);
}

}  // namespace

bool HasVectorDecoder() { return __builtin_cpu_supports("avx2"); }

int32_t DecodeBlockRunVector(const uint8_t* encoded, int16_t* samples, uint32_t count, int32_t previous,
                             uint32_t bits) {
    RequireCompressedBits(bits);
    if (!HasVectorDecoder()) throw std::logic_error("block runs: this processor has no AVX2");
    return DecodeRun(encoded, samples, count, previous, bits);
}

#else

bool HasVectorDecoder() { return false; }

int32_t DecodeBlockRunVector(const uint8_t*, int16_t*, uint32_t, int32_t, uint32_t bits) {
    RequireCompressedBits(bits);
    throw std::logic_error("block runs: the vector decoder needs an x86 processor with AVX2");
}

#endif

}  // namespace QVLib::QV
