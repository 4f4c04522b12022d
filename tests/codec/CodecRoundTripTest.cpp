// Long runs of blocks through the encoder and back through the decoder, with
// the carry running on from block to block, checked against the reference
// model of the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ReferenceCodec.h"
#include "codec/SampleBlock.h"

namespace QVLib::QV {
namespace {

// Rounds to the nearest integer and limits it to 16 bits before the cast, so a loud value cannot
// wrap to the other end of the range.
int16_t Clamp(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

// Noise, sines and full-scale edges, one signal after another.
std::vector<int16_t> TestSignal(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int16_t> s;
    // The index given to f restarts at 0 for each segment. Each count is a multiple of 16, because
    // the block loop below copies 16 samples at a time and has no check for a short tail.
    auto add = [&](int count, auto f) {
        for (int i = 0; i < count; ++i) s.push_back(f(i));
    };
    std::uniform_int_distribution<int> full(-32768, 32767);
    std::normal_distribution<double> hiss(0.0, 30.0);
    add(16 * 300, [&](int) { return static_cast<int16_t>(full(random)); });
    add(16 * 200, [&](int) { return Clamp(hiss(random)); });
    for (double amplitude : {32767.0, 20000.0, 800.0, 3.0})
        for (double period : {7.3, 51.0, 400.0})
            add(16 * 40, [&](int i) { return Clamp(amplitude * std::sin(2 * std::numbers::pi * i / period)); });
    // Edges come at multiples of 24, so each falls on the first sample of a half (24 % 16 = 8, 48
    // % 16 = 0), right after a sample at the opposite extreme.
    add(16 * 50, [&](int i) { return static_cast<int16_t>((i / 24) % 2 ? 32767 : -32768); });  // square
    add(16 * 50, [&](int i) { return static_cast<int16_t>(i % 2 ? 32767 : -32768); });         // alternating
    // 37 % 16 = 5, so each click lands five places further on in its block than the last, modulo
    // 16.
    add(16 * 20, [&](int i) { return static_cast<int16_t>(i % 37 == 0 ? -32768 : 0); });       // clicks
    add(16 * 20, [&](int) { return int16_t{-32768}; });
    add(16 * 20, [&](int) { return int16_t{32767}; });
    add(16 * 100, [&](int i) {  // loud noise near one end of the range
        // By i % 3 this gives 31744..32767, then -8256..-7233, then at most -47233, which the
        // clamp turns into -32768.
        return static_cast<int16_t>(std::clamp(32767 - (full(random) & 0x3FF) - (i % 3) * 40000, -32768, 32767));
    });
    return s;
}

TEST(CodecRoundTrip, DecodingTheEncodersBlocksGivesItsReconstruction) {
    for (uint8_t bits = 4; bits <= 8; ++bits) {
        SCOPED_TRACE(int{bits});
        const std::vector<int16_t> signal = TestSignal(bits);
        CSampleBlock writer(bits);
        CSampleBlock reader(bits);
        for (size_t at = 0; at < signal.size(); at += 16) {
            std::copy_n(signal.begin() + at, 16, writer.samples.begin());
            // Must run before writer.carry is replaced below: both encoders need the carry that
            // came into this block.
            const auto expected = QVTest::Reference::Encode(writer.samples.data(), bits, writer.carry);

            writer.carry =
                writer.encoder->EncodeBlock(writer.samples.data(), writer.encoded.data(), writer.carry, bits);
            // ASSERT stops at the first bad block, since a wrong carry would spoil the predictions
            // of the blocks after it.
            ASSERT_EQ(writer.encoded, expected.bytes) << "block " << at / 16;
            ASSERT_EQ(writer.carry, expected.carry) << "block " << at / 16;
            ASSERT_EQ(writer.encoder->mode, expected.mode);
            ASSERT_EQ(writer.encoder->shift, expected.shift);

            reader.encoded = writer.encoded;
            reader.carry =
                reader.decoder->DecodeBlock(reader.encoded.data(), reader.samples.data(), reader.carry, bits);
            ASSERT_EQ(reader.samples, expected.reconstruction) << "block " << at / 16;
            ASSERT_EQ(reader.carry, writer.carry) << "block " << at / 16;
            // The carry is the reconstructed last sample, not the original one, so encoder and
            // decoder predict the next block from the same value.
            ASSERT_EQ(reader.carry, reader.samples[15]);
        }
    }
}

TEST(CodecRoundTrip, EncoderMatchesTheReferenceOnRandomBlocksAndCarries) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_int_distribution<int> scale(0, 15);
    CBlockEncoder encoder;
    CBlockDecoder decoder;
    for (uint32_t bits = 4; bits <= 8; ++bits) {
        for (int i = 0; i < 5000; ++i) {
            // Noise of every loudness around an arbitrary level.
            std::array<int16_t, 16> samples{};
            const int level = sample(random);
            // Shift 0 leaves noise over the full range; shift 15 leaves only -1 or 0, a nearly
            // constant block.
            const int spread = scale(random);
            for (auto& s : samples)
                s = static_cast<int16_t>(std::clamp(level + (sample(random) >> spread), -32768, 32767));
            // Unrelated to the samples, so the first predictions of a block may be far off.
            const int32_t previous = sample(random);
            const auto expected = QVTest::Reference::Encode(samples.data(), bits, previous);
            std::vector<uint8_t> bytes(2 * bits);
            const int32_t carry = encoder.EncodeBlock(samples.data(), bytes.data(), previous, bits);
            ASSERT_EQ(bytes, expected.bytes) << bits << " bits, block " << i;
            ASSERT_EQ(carry, expected.carry);
            std::array<int16_t, 16> decoded{};
            ASSERT_EQ(decoder.DecodeBlock(bytes.data(), decoded.data(), previous, bits), carry);
            ASSERT_EQ(decoded, expected.reconstruction) << bits << " bits, block " << i;
        }
    }
}

}  // namespace
}  // namespace QVLib::QV
