/*
 * Checks a block's own bookkeeping: its sizes for each bit depth, the linear 16-bit form, and what
 * a reset clears. A block holds its sixteen samples twice, as numbers in `samples` and as bytes in
 * `encoded`; packing goes from the first to the second and unpacking goes back. The tests write
 * these public fields directly, call one method and compare the other side. The encoder and
 * decoder states are only looked at here, no compression is run.
 */
#include "codec/SampleBlock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace QVLib::QV {
namespace {

// Sixteen samples of b bits take 16 * b / 8 = 2 * b bytes, so 5 bits give 80 bits, or 10 bytes.
TEST(SampleBlock, StoredSizeIsTwiceTheBitsAndStartsSilent) {
    const struct {
        uint8_t bits;
        uint8_t size;
    } cases[] = {{16, 32}, {8, 16}, {7, 14}, {6, 12}, {5, 10}, {4, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.bits});
        CSampleBlock block(c.bits);
        EXPECT_EQ(block.bits, c.bits);
        EXPECT_EQ(block.encodedSize, c.size);
        EXPECT_EQ(block.encoded.size(), c.size);
        EXPECT_EQ(block.samplesPerBlock, 16);
        EXPECT_EQ(block.carry, 0);
        EXPECT_EQ(block.encoded, std::vector<uint8_t>(c.size, 0));
        for (int16_t s : block.samples) EXPECT_EQ(s, 0);
        // The lines below dereference both pointers, so a null one has to end the test here.
        ASSERT_NE(block.encoder, nullptr);
        ASSERT_NE(block.decoder, nullptr);
        EXPECT_EQ(block.decoder->mode, 0);
        EXPECT_EQ(block.encoder->levelDEven, 0);
    }
}

TEST(SampleBlock, LinearFormIsLittleEndianTwosComplement) {
    CSampleBlock block(16);
    // The values cover both signs, both limits and unequal bytes: -2 is 0xFFFE and is stored FE
    // FF, 0x1234 is stored 34 12.
    block.samples = {-2, 0, 1, -1, 32767, -32768, 0x1234, 256, 0, 0, 0, 0, 0, 0, 0, 7};
    block.PackLinear();
    const std::vector<uint8_t> expected = {0xFE, 0xFF, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00,
                                           0x80, 0x34, 0x12, 0x00, 0x01, 0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0x07, 0x00};
    EXPECT_EQ(block.encoded, expected);

    CSampleBlock other(16);
    other.encoded = expected;
    // A carry other than zero shows an unpack that clears it or takes it from the last sample,
    // which is 7.
    other.carry = 99;
    other.UnpackLinear();
    EXPECT_EQ(other.samples, block.samples);
    EXPECT_EQ(other.carry, 99) << "linear blocks leave the carry alone";
}

// The copy of the stored bytes and the general byte-by-byte path give the
// same samples for every pattern of bytes.
TEST(SampleBlock, UnpackLinearCopiesWhatTheGeneralPathComputes) {
    CSampleBlock fast(16);
    CSampleBlock general(16);
    for (unsigned seed = 0; seed < 64; ++seed) {
        // The sum is cut to its low byte, so the patterns wrap: seed 1 at index 2 gives 37 + 202 +
        // 1 = 240.
        for (size_t i = 0; i < fast.encoded.size(); ++i) fast.encoded[i] = uint8_t(seed * 37 + i * 101 + (i >> 1));
        general.encoded = fast.encoded;
        fast.UnpackLinear();
        general.UnpackLinearAny();
        ASSERT_EQ(fast.samples, general.samples) << "pattern " << seed;
    }
}

TEST(SampleBlock, LinearFormNeedsASixteenBitBlock) {
    // An 8-bit block has 16 stored bytes, half of the 32 that sixteen linear samples need.
    CSampleBlock block(8);
    EXPECT_THROW(block.PackLinear(), std::logic_error);
    EXPECT_THROW(block.UnpackLinear(), std::logic_error);
    EXPECT_EQ(block.encoded, std::vector<uint8_t>(16, 0));
}

TEST(SampleBlock, ResetMakesTheBlockSilentAndKeepsTheCodecStates) {
    for (uint8_t bits : {uint8_t{16}, uint8_t{5}}) {
        CSampleBlock block(bits);
        block.samples.fill(-5);
        std::fill(block.encoded.begin(), block.encoded.end(), uint8_t{0xAB});
        block.carry = -1234;
        // One marked field in each codec state is enough to show a reset that rebuilds or clears
        // them.
        block.decoder->shift = 7;
        block.encoder->mode = 'C';
        block.Reset();
        EXPECT_EQ(block.encoded, std::vector<uint8_t>(block.encodedSize, 0));
        for (int16_t s : block.samples) EXPECT_EQ(s, 0);
        EXPECT_EQ(block.carry, 0);
        EXPECT_EQ(block.decoder->shift, 7);
        EXPECT_EQ(block.encoder->mode, 'C');
    }
}

}  // namespace
}  // namespace QVLib::QV
