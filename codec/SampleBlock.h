#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/BlockDecoder.h"
#include "codec/BlockEncoder.h"

namespace QVLib::QV {

// One 16-sample block of one channel, as it passes between the take data
// and the audio files: the samples, the same block in its stored form, and
// the carry that the codec runs on from block to block. One block serves one
// channel for a whole transfer.
//
// The users run the codec on the fields: carry := decoder->DecodeBlock(
// encoded, samples, carry, bits), or encoder->EncodeBlock(samples, encoded,
// carry, bits); at 16 bits they copy with UnpackLinear / PackLinear instead.
class CSampleBlock {
public:
    static constexpr uint8_t kLinearBits = 16;

    // bits: 16 (linear), or 8, 7, 6, 5, 4 (compressed). Silent, carry 0.
    explicit CSampleBlock(uint8_t bits);
    ~CSampleBlock();

    CSampleBlock(const CSampleBlock&) = delete;
    CSampleBlock& operator=(const CSampleBlock&) = delete;

    // Silence: zero encoded bytes, zero samples, carry 0. The codec states
    // are left as they are.
    void Reset();

    // Linear blocks store each sample as 16-bit two's complement, least
    // significant byte first. Both throw std::logic_error unless bits is 16.
    void UnpackLinear() {  // encoded -> samples
        // Inline: the export unpacks every block of a 16-bit song.
        // Pays: bench_export mode 0 (16-bit) runs about 10% faster with it.
        if constexpr (std::endian::native == std::endian::little) {
            if (bits == kLinearBits && encoded.size() >= sizeof samples) {
                // The stored form is the samples' own bytes on this host.
                std::memcpy(samples.data(), encoded.data(), sizeof samples);
                return;
            }
        }
        UnpackLinearAny();
    }
    void PackLinear();  // samples -> encoded
    // UnpackLinear byte by byte, on any host. Public so that a test can
    // compare it with the copy.
    void UnpackLinearAny();

    uint8_t bits;
    uint8_t encodedSize;      // 2 × bits
    uint8_t samplesPerBlock;  // 16
    std::vector<uint8_t> encoded;
    std::array<int16_t, 16> samples{};
    int32_t carry = 0;  // the previous block's last sample as the codec reconstructed it
    std::unique_ptr<CBlockEncoder> encoder;
    std::unique_ptr<CBlockDecoder> decoder;
};

}  // namespace QVLib::QV
