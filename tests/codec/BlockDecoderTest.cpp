/*
 * Checks the decoder that turns a block of 2 * bits bytes, plus the carry from the block before,
 * into 16 samples and a new carry. Hand-worked blocks pin down exact samples and the mode, shift,
 * mask and half left in the decoder, while a separate reference codec supplies the header table
 * and the expected output for random blocks. Most tests go through a helper that uses a fresh
 * decoder for each block; the random test instead keeps one decoder and feeds each result into the
 * next call, as a stream would.
 */
#include "codec/BlockDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <stdexcept>
#include <vector>

#include "ReferenceCodec.h"

namespace QVLib::QV {
namespace {

using Samples = std::array<int16_t, 16>;

// Keeps the decoder itself beside its output, so a test can read the header meaning it left
// behind.
struct Result {
    Samples samples{};
    int32_t carry = 0;
    CBlockDecoder state;
};

// Decodes one block with a new decoder; bytes must hold 2 * bits entries. The samples are
// prefilled with 0x5555 so that one the decoder fails to write shows up in the comparison.
Result Decode(const std::vector<uint8_t>& bytes, uint32_t bits, int32_t previous) {
    Result r;
    r.samples.fill(0x5555);
    r.carry = r.state.DecodeBlock(bytes.data(), r.samples.data(), previous, bits);
    return r;
}

// A block whose two half streams begin with the nibbles of header code m.
std::vector<uint8_t> BlockWithCode(uint8_t code, int bits) {
    // Each half stream is bits bytes long. The high nibble of the code leads the first and the low
    // nibble the second: 0xCE gives 0xC0 and 0xE0, the cast dropping the bits shifted out above.
    // The other fields stay zero.
    std::vector<uint8_t> half1(bits, 0), half2(bits, 0);
    half1[0] = code & 0xF0;
    half2[0] = static_cast<uint8_t>(code << 4);
    return QVTest::Reference::Interleave(half1, half2, bits);
}

TEST(BlockDecoder, WorkedExamples) {
    // clang-format off
    const struct {
        const char* what;
        uint32_t bits;
        std::vector<uint8_t> bytes;
        // The carry into the block. In the first row x7 decodes to 0 and the samples between are
        // predicted halfway between known neighbours: x3 = (1000 + 0) / 2 = 500, then x1 = 750 and
        // x0 = 875.
        int32_t previous;
        char mode;
        int shift;
        // In these rows the step is 2^(shift + 4 - bits). Shift 5 at 8 bits gives a step of 2, so
        // mask is -2 and half is 1; a step of 1 or less gives -1 and 0. Half is added to each
        // residual, which is why zero bytes at 4 bits are not silent: x7 = 0 + 2 and x3 = (0 + 2)
        // / 2 + 2 = 3.
        int32_t mask, half;
        Samples samples;
        // Equals the last sample in each row, ready to be passed as previous for the next block.
        int32_t carry;
    } cases[] = {
        {"zeros at 6 bits run down from the carry", 6, std::vector<uint8_t>(12, 0), 1000, 'E', 2, -1, 0,
         {875, 750, 625, 500, 375, 250, 125, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"zeros at 4 bits are not silence", 4, std::vector<uint8_t>(8, 0), 0, 'E', 2, -4, 2,
         {3, 3, 5, 3, 5, 4, 5, 2, 5, 5, 6, 4, 6, 5, 5, 2}, 2},
        {"all ones at 8 bits: mode G below one step", 8, std::vector<uint8_t>(16, 0xFF), 0, 'G', -1, -1, 0,
         {-2, -2, -3, -2, -4, -3, -3, -1, -3, -3, -4, -2, -4, -3, -3, -1}, -1},
        {"code 0xFF at 4 bits", 4, {0xFF, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00}, 0, 'B', 12, -4096, 2048,
         {3072, 2048, 4096, 2048, 4096, 2048, 2048, -2048, 2048, 2048, 4096, 2048, 4096, 2048, 4096, 2048}, 2048},
        {"encoded silence at 8 bits", 8, {0xC0, 0x00, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 'D', 4, -1, 0,
         {}, 0},
        {"encoded silence at 6 bits", 6, std::vector<uint8_t>(12, 0), 0, 'E', 2, -1, 0, {}, 0},
        {"encoded silence at 4 bits", 4, {0xC0, 0, 0, 0, 0, 0, 0, 0}, 0, 'F', 0, -1, 0, {}, 0},
        {"encoded ramp at 8 bits", 8,
         {0xE5, 0x78, 0x0B, 0xBB, 0x0F, 0xF0, 0xF0, 0x00, 0x3E, 0x7F, 0x3F, 0xF0, 0xF9, 0xE7, 0x00, 0x3F}, 0, 'D', 5,
         -2, 1, {1, 101, 200, 301, 401, 500, 601, 701, 800, 901, 1001, 1100, 1201, 1301, 1400, 1501}, 1501},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Decode(c.bytes, c.bits, c.previous);
        EXPECT_EQ(r.state.mode, c.mode);
        EXPECT_EQ(r.state.shift, c.shift);
        EXPECT_EQ(r.state.mask, c.mask);
        EXPECT_EQ(r.state.half, c.half);
        EXPECT_EQ(r.samples, c.samples);
        EXPECT_EQ(r.carry, c.carry);
    }
}

// Four bits has its own reading of these codes, while widths 5 to 8 share one. A decoder using a
// single table for all widths would fail here.
TEST(BlockDecoder, CodesThatMeanDifferentThingsAtFourBits) {
    const struct {
        uint8_t code;
        char mode4;
        int shift4;
        char modeWide;
        int shiftWide;
    } cases[] = {{0xFE, 'D', 10, 'G', -2}, {0xCC, 'F', 6, 'E', 8}, {0xCE, 'E', 8, 'D', 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.code});
        for (int bits = 4; bits <= 8; ++bits) {
            const Result r = Decode(BlockWithCode(c.code, bits), bits, 0);
            EXPECT_EQ(r.state.mode, bits == 4 ? c.mode4 : c.modeWide) << bits << " bits";
            EXPECT_EQ(r.state.shift, bits == 4 ? c.shift4 : c.shiftWide) << bits << " bits";
        }
    }
}

TEST(BlockDecoder, EveryHeaderCodeAtEveryWidthMeansItsTableEntry) {
    for (int bits = 4; bits <= 8; ++bits) {
        for (int code = 0; code < 256; ++code) {
            // MeaningOf also checks that exactly one table row matches.
            const auto& row = QVTest::Reference::MeaningOf(static_cast<uint8_t>(code), bits);
            // The fields after the header are zero and the carry is 0, so just the header varies
            // over the 1280 combinations.
            const Result r = Decode(BlockWithCode(static_cast<uint8_t>(code), bits), bits, 0);
            ASSERT_EQ(r.state.mode, row.mode) << "code " << code << " at " << bits << " bits";
            ASSERT_EQ(r.state.shift, row.shift) << "code " << code << " at " << bits << " bits";
        }
    }
}

TEST(BlockDecoder, LimitsOnlyTheMiddleSamplesAndPredictsFromUnwrappedValues) {
    // Mode E at shift 7, 8 bits (code 0x44): a step of 8 and half a step of 4.
    // x1 = 33198 lies above the range and is stored wrapped, but x0 and x2 are
    // predicted from 33198; x2 reaches exactly 32768 and x4 32775, both
    // limited to 32767; x0 also reaches 32768 and x6 32779, and wrap.
    const std::array<int, 8> fields1 = {14, 108, -14, 30, 28, 0, 31, 4064};
    // Zero fields still add half a step, so x15 = 4 and x11 = (32516 + 4) / 2 + 4 = 16264.
    const std::array<int, 8> fields2 = {};
    const auto bytes = QVTest::Reference::BuildBlock(8, 0x44, fields1, fields2);
    // With this carry, x7 = 4064 * 8 + 4 = 32516, x3 = 32311 + 244 = 32555 and x1 = 32330 + 868 =
    // 33198. Predicting x2 from the wrapped x1 would miss the limit altogether.
    const Result r = Decode(bytes, 8, 32106);
    EXPECT_EQ(r.state.mode, 'E');
    EXPECT_EQ(r.state.shift, 7);
    const Samples expected = {-32768, 33198 - 65536, 32767, 32555, 32767, 32539, 32779 - 65536, 32516,
                              28459,  24394,         20333, 16264, 12205, 8138,  4075,          4};
    EXPECT_EQ(r.samples, expected);
    EXPECT_EQ(r.carry, 4);
}

TEST(BlockDecoder, ModeGAtShiftMinusThreeKeepsTheFieldRule) {
    // 8 bits: the step is 2^-7, so x7's 11-bit field gives -8 to 7 and every
    // residual field gives 0 (non-negative) or -1 (negative).
    const std::array<int, 8> fields1 = {63, 63, 63, 63, 63, 63, 63, 1023};
    // Both -1 and -64 must come out as -1, so scaling rounds down and not towards zero. The
    // prediction does too: x11 = floor((7 - 8) / 2) - 1 = -2.
    const std::array<int, 8> fields2 = {-1, -64, -1, -64, -1, -64, -1, -1024};
    const auto bytes = QVTest::Reference::BuildBlock(8, 0xFD, fields1, fields2);
    const Result r = Decode(bytes, 8, 0);
    EXPECT_EQ(r.state.mode, 'G');
    EXPECT_EQ(r.state.shift, -3);
    EXPECT_EQ(r.state.mask, -1);
    EXPECT_EQ(r.state.half, 0);
    const Samples expected = {0, 1, 2, 3, 4, 5, 6, 7, 3, 1, -2, -2, -5, -6, -8, -8};
    EXPECT_EQ(r.samples, expected);
    EXPECT_EQ(r.carry, -8);
}

TEST(BlockDecoder, MatchesTheReferenceOnRandomBlocks) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int bits = 4; bits <= 8; ++bits) {
        // One decoder serves all 6000 blocks of a width, so state wrongly kept from an earlier
        // block would show as a mismatch.
        CBlockDecoder decoder;
        int32_t carry = 0;
        for (int i = 0; i < 6000; ++i) {
            std::vector<uint8_t> bytes(2 * bits);
            for (auto& b : bytes) b = static_cast<uint8_t>(byte(random));
            // Every fourth block starts afresh from an arbitrary carry.
            if (i % 4 == 0) carry = sample(random);
            // The reference gets the same carry as the decoder, so both start the block from equal
            // input.
            const auto expected = QVTest::Reference::Decode(bytes.data(), bits, carry);
            Samples samples{};
            const int32_t result = decoder.DecodeBlock(bytes.data(), samples.data(), carry, bits);
            ASSERT_EQ(samples, expected.samples) << bits << " bits, block " << i;
            ASSERT_EQ(result, expected.carry) << bits << " bits, block " << i;
            ASSERT_EQ(decoder.mode, expected.mode);
            ASSERT_EQ(decoder.shift, expected.shift);
            // The result becomes the next block's previous value, so it must stay within the
            // 16-bit range.
            ASSERT_GE(result, -32768);
            ASSERT_LE(result, 32767);
            carry = result;
        }
    }
}

TEST(BlockDecoder, RefusesWidthsOutsideFourToEight) {
    // 32 bytes would be enough even for a block of width 16, so no width tried here lacks input.
    const std::vector<uint8_t> bytes(32, 0);
    Samples samples{};
    samples.fill(9);
    CBlockDecoder decoder;
    for (uint32_t bits : {0u, 3u, 9u, 16u}) {
        EXPECT_THROW(decoder.DecodeBlock(bytes.data(), samples.data(), 0, bits), std::invalid_argument) << bits;
    }
    // The refusal must come before any output is written, leaving the caller's samples as they
    // were.
    for (int16_t s : samples) EXPECT_EQ(s, 9);
}

}  // namespace
}  // namespace QVLib::QV
