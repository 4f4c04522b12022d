#pragma once

// Runs of consecutive compressed blocks of one channel, stored one after
// another (2 × bits bytes each), decoded or encoded in one call: what a
// transfer does with a cluster of take data. The carry runs on from block to
// block as it does with one DecodeBlock or EncodeBlock call per block, and
// the result is the carry after the last block.
//
// Where the processor has AVX2 a vector decoder does the work; the portable
// one, a DecodeBlock call per block, is the reference it is tested against.
// Both give the same samples, bit for bit, for every byte string.

#include <cstdint>

namespace QVLib::QV {

// Decodes count blocks into 16 × count samples; previous is the carry before
// the first block. Throws std::invalid_argument unless bits is 4 to 8.
int32_t DecodeBlockRun(const uint8_t* encoded, int16_t* samples, uint32_t count, int32_t previous, uint32_t bits);

// The portable decoder.
int32_t DecodeBlockRunPortable(const uint8_t* encoded, int16_t* samples, uint32_t count, int32_t previous,
                               uint32_t bits);

// Whether this processor runs the vector decoder (x86-64 with AVX2).
bool HasVectorDecoder();

// The vector decoder; only where HasVectorDecoder().
int32_t DecodeBlockRunVector(const uint8_t* encoded, int16_t* samples, uint32_t count, int32_t previous, uint32_t bits);

// Encodes 16 × count samples into count blocks; previous is the carry before
// the first block. Throws std::invalid_argument unless bits is 4 to 8.
int32_t EncodeBlockRun(const int16_t* samples, uint8_t* encoded, uint32_t count, int32_t previous, uint32_t bits);

}  // namespace QVLib::QV
