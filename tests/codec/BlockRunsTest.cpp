#include "codec/BlockRuns.h"

#include <gtest/gtest.h>

#include "codec/BlockEncoder.h"
#include "support/MusicSignal.h"

#include <random>
#include <stdexcept>
#include <vector>

namespace QVLib::QV {
namespace {

struct Decoded {
    std::vector<int16_t> samples;
    int32_t carry = 0;
};

using Decoder = int32_t (*)(const uint8_t*, int16_t*, uint32_t, int32_t, uint32_t);

Decoded DecodeWith(Decoder decode, const std::vector<uint8_t>& bytes, uint32_t bits, int32_t previous) {
    const uint32_t count = uint32_t(bytes.size() / (2 * bits));
    Decoded r;
    r.samples.assign(size_t(count) * 16, 0x5555);
    r.carry = decode(bytes.data(), r.samples.data(), count, previous, bits);
    return r;
}

// A carry as the codec hands them on (16-bit), with the extremes often.
int32_t RandomCarry(std::mt19937& random) {
    switch (random() % 4) {
    case 0: return -32768;
    case 1: return 32767;
    default: return int32_t(int16_t(random()));
    }
}

void ExpectSameRun(const std::vector<uint8_t>& bytes, uint32_t bits, int32_t previous) {
    const Decoded vector = DecodeWith(DecodeBlockRunVector, bytes, bits, previous);
    const Decoded portable = DecodeWith(DecodeBlockRunPortable, bytes, bits, previous);
    ASSERT_EQ(vector.samples, portable.samples);
    ASSERT_EQ(vector.carry, portable.carry);
}

class VectorDecoderTest : public testing::Test {
protected:
    void SetUp() override {
        if (!HasVectorDecoder())
            GTEST_SKIP() << "this processor has no AVX2: the vector decoder is not used here, and not tested";
    }
};

// Every header code at every width, the rest of the block random, from
// random carries: each mode, shift and layout of the table, its limits and
// its wrapped residuals.
TEST_F(VectorDecoderTest, MatchesThePortableDecoderOnEveryHeaderCode) {
    std::mt19937 random(18);
    for (uint32_t bits = 4; bits <= 8; ++bits) {
        for (int code = 0; code < 256; ++code) {
            SCOPED_TRACE(testing::Message() << bits << " bits, code " << code);
            for (int trial = 0; trial < 64; ++trial) {
                std::vector<uint8_t> block(2 * bits);
                for (uint8_t& b : block) b = uint8_t(random());
                // The header is the first nibble of each half's first byte.
                block[0] = uint8_t((code & 0xF0) | (block[0] & 0x0F));
                uint8_t& second = block[bits == 4 ? 4 : 2];
                second = uint8_t((code << 4) | (second & 0x0F));
                ExpectSameRun(block, bits, RandomCarry(random));
            }
        }
    }
}

// Long runs of random blocks, whose carries come from the blocks before, and
// runs of every short length, whose last blocks end before a whole vector
// load.
TEST_F(VectorDecoderTest, MatchesThePortableDecoderOnRandomRuns) {
    std::mt19937 random(1818);
    for (uint32_t bits = 4; bits <= 8; ++bits) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 17u, 4096u}) {
            for (int trial = 0; trial < 8; ++trial) {
                std::vector<uint8_t> bytes(size_t(count) * 2 * bits);
                for (uint8_t& b : bytes) b = uint8_t(random());
                ExpectSameRun(bytes, bits, RandomCarry(random));
            }
        }
    }
}

TEST(BlockRuns, TheChosenDecoderGivesThePortableResult) {
    std::mt19937 random(7);
    for (uint32_t bits = 4; bits <= 8; ++bits) {
        std::vector<uint8_t> bytes(size_t(1000) * 2 * bits);
        for (uint8_t& b : bytes) b = uint8_t(random());
        const Decoded chosen = DecodeWith(DecodeBlockRun, bytes, bits, 1234);
        const Decoded portable = DecodeWith(DecodeBlockRunPortable, bytes, bits, 1234);
        EXPECT_EQ(chosen.samples, portable.samples) << bits;
        EXPECT_EQ(chosen.carry, portable.carry) << bits;
    }
}

// A run encoded in one call is the blocks that EncodeBlock gives one after
// another, the carry handed on: on music and on random samples of every
// loudness.
TEST(BlockRuns, AnEncodedRunIsItsBlocksEncodedOneByOne) {
    std::mt19937 random(11);
    std::vector<int16_t> samples = QVTest::MusicSignal(1, 16 * 600, 5);
    for (int b = 0; b < 600; ++b) {
        const int spread = int(random() % 16);
        for (int i = 0; i < 16; ++i) samples.push_back(int16_t(int16_t(random()) >> spread));
    }
    const uint32_t count = uint32_t(samples.size() / 16);
    for (uint32_t bits = 4; bits <= 8; ++bits) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const int32_t previous = RandomCarry(random);
        std::vector<uint8_t> run(size_t(count) * 2 * bits);
        const int32_t carry = EncodeBlockRun(samples.data(), run.data(), count, previous, bits);
        std::vector<uint8_t> blocks(run.size());
        CBlockEncoder encoder;
        int32_t expected = previous;
        for (uint32_t b = 0; b < count; ++b)
            expected = encoder.EncodeBlock(&samples[16 * b], &blocks[size_t(b) * 2 * bits], expected, bits);
        EXPECT_EQ(run, blocks);
        EXPECT_EQ(carry, expected);
    }
    std::vector<uint8_t> bytes(32);
    for (uint32_t bits : {0u, 3u, 9u, 16u})
        EXPECT_THROW(EncodeBlockRun(samples.data(), bytes.data(), 1, 0, bits), std::invalid_argument) << bits;
}

TEST(BlockRuns, RefusesWidthsOutsideFourToEight) {
    std::vector<uint8_t> bytes(32);
    std::vector<int16_t> samples(16);
    for (uint32_t bits : {0u, 3u, 9u, 16u}) {
        EXPECT_THROW(DecodeBlockRun(bytes.data(), samples.data(), 1, 0, bits), std::invalid_argument) << bits;
        EXPECT_THROW(DecodeBlockRunVector(bytes.data(), samples.data(), 1, 0, bits), std::invalid_argument) << bits;
    }
}

}  // namespace
}  // namespace QVLib::QV
