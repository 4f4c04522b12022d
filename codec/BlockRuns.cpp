/*
 * Decodes or encodes a run block by block, each block's returned carry feeding the next, and picks
 * the vector or the portable decoder by processor.
 */
#include "codec/BlockRuns.h"

#include "codec/BlockDecoder.h"
#include "codec/BlockEncoder.h"
#include "codec/BlockFormat.h"

namespace QVLib::QV {

int32_t DecodeBlockRunPortable(const uint8_t* encoded, int16_t* samples, uint32_t count, int32_t previous,
                               uint32_t bits) {
    // Checked before the loop, so a bad width throws even when count is 0.
    BlockFormat::RequireCompressedBits(bits);
    CBlockDecoder decoder;
    // At 5 bits, block 3 reads from byte 30 and writes from sample 48; size_t widens b before the
    // multiplication.
    for (uint32_t b = 0; b < count; ++b)
        previous = decoder.DecodeBlock(encoded + size_t(b) * 2 * bits, samples + size_t(b) * 16, previous, bits);
    return previous;
}

int32_t DecodeBlockRun(const uint8_t* encoded, int16_t* samples, uint32_t count, int32_t previous, uint32_t bits) {
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool vector = HasVectorDecoder();
    if (vector) return DecodeBlockRunVector(encoded, samples, count, previous, bits);
    return DecodeBlockRunPortable(encoded, samples, count, previous, bits);
}

int32_t EncodeBlockRun(const int16_t* samples, uint8_t* encoded, uint32_t count, int32_t previous, uint32_t bits) {
    CBlockEncoder encoder;
    return encoder.EncodeBlocks(samples, encoded, count, previous, bits);
}

}  // namespace QVLib::QV
