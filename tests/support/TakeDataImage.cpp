#include "support/TakeDataImage.h"

#include <algorithm>
#include <stdexcept>

#include "codec/BlockEncoder.h"

namespace QVTest {

uint32_t UsedClusterBytes(uint8_t bits, uint32_t clusterSize) {
    switch (bits) {
        case 4: return (clusterSize & ~15u) % 65536;
        case 5: return (clusterSize / 2 / 10 * 20) % 65536;
        case 6: return (clusterSize / 2 / 12 * 24) % 65536;
        case 8: return (clusterSize & ~31u) % 65536;
        case 16: return (clusterSize & ~63u) % 65536;
        default: return 16384;
    }
}

TakeDataImage::TakeDataImage(uint8_t bits, uint32_t clusterSize) : mBits(bits), mClusterSize(clusterSize) {}

uint16_t TakeDataImage::AddEncodedTake(const std::vector<uint8_t>& blocks) {
    const uint32_t blockBytes = BlockBytes();
    const uint32_t used = UsedClusterBytes(mBits, mClusterSize);
    const uint32_t perCluster = used / blockBytes;
    const size_t count = blocks.size() / blockBytes;
    const size_t first = (mBytes.size() + mClusterSize - 1) / mClusterSize;
    if (first > 0xFFFF) throw std::length_error("take data beyond cluster 65535");
    const size_t clusters = (count + perCluster - 1) / perCluster;
    mBytes.resize((first + clusters) * mClusterSize, 0);
    for (size_t b = 0; b < count; ++b) {
        const size_t at = (first + b / perCluster) * mClusterSize + (b % perCluster) * blockBytes;
        std::copy_n(blocks.begin() + b * blockBytes, blockBytes, mBytes.begin() + at);
    }
    return uint16_t(first);
}

uint16_t TakeDataImage::AddTake(const std::vector<int16_t>& samples) {
    if (samples.size() % 16 != 0) throw std::invalid_argument("a take holds whole blocks");
    std::vector<uint8_t> blocks;
    blocks.reserve(samples.size() / 16 * BlockBytes());
    QVLib::QV::CBlockEncoder encoder;
    int32_t carry = 0;
    uint8_t encoded[32];
    for (size_t at = 0; at < samples.size(); at += 16) {
        if (mBits == 16) {
            for (int i = 0; i < 16; ++i) {
                const uint16_t v = uint16_t(samples[at + i]);
                encoded[2 * i] = uint8_t(v & 0xFF);
                encoded[2 * i + 1] = uint8_t(v >> 8);
            }
        } else {
            carry = encoder.EncodeBlock(&samples[at], encoded, carry, mBits);
        }
        blocks.insert(blocks.end(), encoded, encoded + BlockBytes());
    }
    return AddEncodedTake(blocks);
}

const uint8_t* TakeDataImage::Block(uint16_t firstCluster, uint32_t b) const {
    const uint32_t perCluster = UsedClusterBytes(mBits, mClusterSize) / BlockBytes();
    const size_t at = (size_t(firstCluster) + b / perCluster) * mClusterSize + (b % perCluster) * BlockBytes();
    return mBytes.data() + at;
}

std::vector<int16_t> TakeSignal(uint32_t blocks, uint32_t seed) {
    std::vector<int16_t> out(size_t(blocks) * 16);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < out.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // A slow sweep across the whole range with some noise on top.
        const int32_t sweep = int32_t((i * 37 + seed * 1000) % 65536) - 32768;
        const int32_t noise = int32_t(x >> 24) - 128;
        int32_t v = sweep + noise;
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        out[i] = int16_t(v);
    }
    if (!out.empty()) {
        out[0] = 32767;
        if (out.size() > 1) out[1] = -32768;
    }
    return out;
}

}  // namespace QVTest
