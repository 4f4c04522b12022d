/*
 * Holds a block's stored size, clears its data between uses, and converts 16-bit blocks between
 * bytes and samples with shifts that work on any host.
 */
#include "codec/SampleBlock.h"

#include <algorithm>
#include <stdexcept>

namespace QVLib::QV {

namespace {

void RequireLinear(const CSampleBlock& block) {
    if (block.bits != CSampleBlock::kLinearBits)
        throw std::logic_error("sample block: the linear form needs a 16-bit block");
}

}  // namespace

// Members are initialised in the header's order, so encodedSize is ready when it sizes encoded: 4
// bits give 8 bytes, 16 bits give 32.
CSampleBlock::CSampleBlock(uint8_t bitsPerSample)
    : bits(bitsPerSample),
      encodedSize(static_cast<uint8_t>(2 * bitsPerSample)),
      samplesPerBlock(16),
      encoded(encodedSize, 0),
      encoder(std::make_unique<CBlockEncoder>()),
      decoder(std::make_unique<CBlockDecoder>()) {}

CSampleBlock::~CSampleBlock() = default;

void CSampleBlock::Reset() {
    std::fill(encoded.begin(), encoded.end(), uint8_t{0});
    samples.fill(0);
    carry = 0;
}

void CSampleBlock::UnpackLinearAny() {
    RequireLinear(*this);
    // The cast restores the sign: bytes 0xFE, 0xFF join to 0xFFFE, which becomes -2.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(encoded[2 * i] | encoded[2 * i + 1] << 8);
}

void CSampleBlock::PackLinear() {
    RequireLinear(*this);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto value = static_cast<uint16_t>(samples[i]);
        encoded[2 * i] = static_cast<uint8_t>(value);
        encoded[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
}

}  // namespace QVLib::QV
