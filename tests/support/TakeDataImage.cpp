/*
 * Builds take data in memory. Samples are cut into blocks of 16, stored low byte first at 16 bits
 * or passed through the block encoder otherwise, and PlaceTake gets the finished blocks with the
 * cluster the take starts at. A separate generator makes repeatable samples from a seed.
 */
#include "support/TakeDataImage.h"

#include <algorithm>
#include <stdexcept>

#include "codec/BlockEncoder.h"

namespace QVTest {

uint16_t TakeDataImage::AddTake(const std::vector<int16_t>& samples) {
    if (samples.size() % 16 != 0) throw std::invalid_argument("a take holds whole blocks");
    // Rounds up to a whole cluster: with 16384-byte clusters, 16385 bytes already stored give
    // cluster 2, and an empty image gives 0.
    const uint64_t first = (mBytes.size() + mLayout.clusterSize - 1) / mLayout.clusterSize;
    if (first > 0xFFFF) throw std::length_error("take data beyond cluster 65535");
    std::vector<Bytes> blocks;
    blocks.reserve(samples.size() / 16);
    QVLib::QV::CBlockEncoder encoder;
    int32_t carry = 0;
    for (size_t at = 0; at < samples.size(); at += 16) {
        Bytes block(mLayout.BlockBytes());
        if (mLayout.bits == 16) {
            for (size_t i = 0; i < 16; ++i) {
                const uint16_t v = uint16_t(samples[at + i]);
                block[2 * i] = uint8_t(v & 0xFF);
                block[2 * i + 1] = uint8_t(v >> 8);
            }
        } else {
            carry = encoder.EncodeBlock(&samples[at], block.data(), carry, mLayout.bits);
        }
        blocks.push_back(std::move(block));
    }
    PlaceTake(mBytes, mLayout, uint16_t(first), blocks);
    return uint16_t(first);
}

std::vector<int16_t> TakeSignal(uint32_t blocks, uint32_t seed) {
    std::vector<int16_t> out(size_t(blocks) * 16);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < out.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // A sweep across the whole range with some noise on top.
        const int32_t sweep = int32_t((i * 37 + seed * 1000) % 65536) - 32768;
        const int32_t noise = int32_t(x >> 24) - 128;
        // The noise can leave the 16-bit range: 32767 + 127 would wrap to a negative sample
        // without the clamp.
        out[i] = int16_t(std::clamp(sweep + noise, -32768, 32767));
    }
    if (!out.empty()) out[0] = 32767;
    if (out.size() > 1) out[1] = -32768;
    return out;
}

}  // namespace QVTest
