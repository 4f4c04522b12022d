#include "codec/BlockEncoder.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "ReferenceCodec.h"
#include "codec/BlockDecoder.h"

namespace QVLib::QV {
namespace {

using Samples = std::array<int16_t, 16>;

struct Encoded {
    std::vector<uint8_t> bytes;
    int32_t carry = 0;
    CBlockEncoder state;
    Samples decoded{};  // what the decoder makes of the bytes
    int32_t decodedCarry = 0;
};

Encoded Encode(const Samples& samples, uint32_t bits, int32_t previous) {
    Encoded e;
    e.bytes.assign(2 * bits, 0xAA);
    e.carry = e.state.EncodeBlock(samples.data(), e.bytes.data(), previous, bits);
    CBlockDecoder decoder;
    e.decodedCarry = decoder.DecodeBlock(e.bytes.data(), e.decoded.data(), previous, bits);
    return e;
}

Samples Filled(int16_t value) {
    Samples s;
    s.fill(value);
    return s;
}

TEST(BlockEncoder, WorkedExamples) {
    Samples ramp{};
    for (int i = 0; i < 16; ++i) ramp[i] = static_cast<int16_t>(100 * i);
    // clang-format off
    const struct {
        const char* what;
        Samples samples;
        uint32_t bits;
        int32_t previous;
        char mode;
        int shift;
        std::vector<uint8_t> bytes;
        int32_t carry;
    } cases[] = {
        {"ramp at 8 bits", ramp, 8, 0, 'D', 5,
         {0xE5, 0x78, 0x0B, 0xBB, 0x0F, 0xF0, 0xF0, 0x00, 0x3E, 0x7F, 0x3F, 0xF0, 0xF9, 0xE7, 0x00, 0x3F}, 1501},
        {"silence at 8 bits", {}, 8, 0, 'D', 4, {0xC0, 0x00, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"silence at 6 bits", {}, 6, 0, 'E', 2, std::vector<uint8_t>(12, 0), 0},
        {"silence at 4 bits", {}, 4, 0, 'F', 0, {0xC0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"bottom of the range at 4 bits", Filled(-32768), 4, -32763, 'F', 6,
         {0xD0, 0x01, 0xC0, 0x60, 0xD0, 0x06, 0x0F, 0x83}, -32736},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Encoded e = Encode(c.samples, c.bits, c.previous);
        EXPECT_EQ(e.state.mode, c.mode);
        EXPECT_EQ(e.state.shift, c.shift);
        EXPECT_EQ(e.bytes, c.bytes);
        EXPECT_EQ(e.carry, c.carry);
        EXPECT_EQ(e.decodedCarry, c.carry);
    }

    const Samples rampDecoded = {1, 101, 200, 301, 401, 500, 601, 701, 800, 901, 1001, 1100, 1201, 1301, 1400, 1501};
    EXPECT_EQ(Encode(ramp, 8, 0).decoded, rampDecoded);
    for (uint32_t bits : {8u, 6u, 4u}) EXPECT_EQ(Encode({}, bits, 0).decoded, Samples{}) << bits;
    // Sample 0's neighbours -32763 and -32709 are both odd and its quantised
    // value would be -32768, so it is raised one step.
    EXPECT_EQ(Encode(Filled(-32768), 4, -32763).decoded[0], -32704);
}

TEST(BlockEncoder, ModeChoice) {
    Samples spike{};
    spike[0] = 1500;  // only the even differences are large
    Samples wedge = {5000, 10000, 15000, 20000, 15000, 10000, 5000, 0};
    const struct {
        const char* what;
        Samples samples;
        uint32_t bits;
        int32_t previous;
        char mode;
        int shift;
    } cases[] = {
        // x0 - 0 jumps by 1500: B and C both need 11 bits; the earlier mode stays.
        {"a tie keeps the earlier mode", spike, 8, 0, 'B', 9},
        // 32767 - (0 + 32767) / 2 = 16384 does not fit below B's 0x3FFF.
        {"full scale from silence needs mode A", Filled(32767), 8, 0, 'A', 13},
        {"full scale at 4 bits too", Filled(32767), 4, 0, 'A', 13},
        // x3 far from its prediction pushes D past 0x7FF: only shift 10 is left.
        {"D at shift 10 codes x3 directly", wedge, 6, 0, 'D', 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Encoded e = Encode(c.samples, c.bits, c.previous);
        EXPECT_EQ(e.state.mode, c.mode);
        EXPECT_EQ(e.state.shift, c.shift);
        const auto reference = QVTest::Reference::Encode(c.samples.data(), c.bits, c.previous);
        EXPECT_EQ(e.bytes, reference.bytes);
        EXPECT_EQ(e.decoded, reference.reconstruction);
    }
}

TEST(BlockEncoder, ResidualsStepBackIntoTheSampleRange) {
    // At 4 bits, mode F shift 6: a step of 64. x3's prediction from x7 and the
    // previous sample quantises to one half step past the range's end.
    const Encoded top = Encode(Filled(32767), 4, 32767);
    EXPECT_EQ(top.state.mode, 'F');
    EXPECT_EQ(top.state.shift, 6);
    EXPECT_EQ(top.decoded[7], 32736);
    EXPECT_EQ(top.decoded[3], 32719) << "32783 moved one step down";

    const Encoded bottom = Encode(Filled(-32768), 4, -32768);
    EXPECT_EQ(bottom.state.mode, 'F');
    EXPECT_EQ(bottom.decoded[7], -32736);
    EXPECT_EQ(bottom.decoded[3], -32720) << "-32784 moved one step up";
}

TEST(BlockEncoder, HalvesAreStoredInTheRecordersByteOrder) {
    Samples samples{};
    for (int i = 0; i < 16; ++i) samples[i] = static_cast<int16_t>((i * 7919) % 3000 - 1500);
    for (uint32_t bits = 4; bits <= 8; ++bits) {
        SCOPED_TRACE(bits);
        const Encoded e = Encode(samples, bits, 0);
        const auto r = QVTest::Reference::Encode(samples.data(), bits, 0);
        ASSERT_EQ(e.bytes, r.bytes);
        const auto& h1 = r.half1;
        const auto& h2 = r.half2;
        if (bits == 4) {
            EXPECT_EQ(e.bytes, (std::vector<uint8_t>{h1[0], h1[1], h1[2], h1[3], h2[0], h2[1], h2[2], h2[3]}));
        } else {
            // Pairs alternate between the halves...
            for (uint32_t k = 0; k + 1 < bits; k += 2) {
                EXPECT_EQ(e.bytes[2 * k], h1[k]);
                EXPECT_EQ(e.bytes[2 * k + 1], h1[k + 1]);
                EXPECT_EQ(e.bytes[2 * k + 2], h2[k]);
                EXPECT_EQ(e.bytes[2 * k + 3], h2[k + 1]);
            }
            // ...and an odd width ends with each half's last byte.
            if (bits % 2 != 0) {
                EXPECT_EQ(e.bytes[2 * bits - 2], h1[bits - 1]);
                EXPECT_EQ(e.bytes[2 * bits - 1], h2[bits - 1]);
            }
        }
    }
}

TEST(BlockEncoder, RefusesWidthsOutsideFourToEight) {
    const Samples samples{};
    std::vector<uint8_t> bytes(32, 0x77);
    CBlockEncoder encoder;
    for (uint32_t bits : {0u, 3u, 9u, 16u}) {
        EXPECT_THROW(encoder.EncodeBlock(samples.data(), bytes.data(), 0, bits), std::invalid_argument) << bits;
    }
    EXPECT_EQ(bytes, std::vector<uint8_t>(32, 0x77));
}

}  // namespace
}  // namespace QVLib::QV
