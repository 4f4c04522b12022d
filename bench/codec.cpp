// Throughput of the block codec at each compressed width, in samples per
// second on one core: decoding serves the export, encoding the import. The
// material is music-like (support/MusicSignal.h), so that the encoder visits
// most modes and shifts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codec/BlockDecoder.h"
#include "codec/BlockEncoder.h"
#include "codec/BlockRuns.h"
#include "support/MusicSignal.h"

namespace {

using QVLib::QV::CBlockDecoder;
using QVLib::QV::CBlockEncoder;

constexpr int kBlocks = 4096;

const std::vector<int16_t>& Signal() {
    static const std::vector<int16_t> signal = QVTest::MusicSignal(1, 16 * kBlocks);
    return signal;
}

std::vector<uint8_t> Encoded(uint32_t bits) {
    std::vector<uint8_t> bytes(2 * bits * kBlocks);
    CBlockEncoder encoder;
    int32_t carry = 0;
    for (int b = 0; b < kBlocks; ++b) carry = encoder.EncodeBlock(&Signal()[16 * b], &bytes[2 * bits * b], carry, bits);
    return bytes;
}

void ReportSamples(benchmark::State& state) {
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 16 * kBlocks, benchmark::Counter::kIsRate);
}

void Decode(benchmark::State& state) {
    const auto bits = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> bytes = Encoded(bits);
    std::vector<int16_t> samples(16 * kBlocks);
    CBlockDecoder decoder;
    for (auto _ : state) {
        int32_t carry = 0;
        for (int b = 0; b < kBlocks; ++b)
            carry = decoder.DecodeBlock(&bytes[2 * bits * b], &samples[16 * b], carry, bits);
        benchmark::DoNotOptimize(carry);
        benchmark::ClobberMemory();
    }
    ReportSamples(state);
}

// A run of blocks in one call, as a transfer decodes a cluster: with the
// vector decoder where the processor has it (arg 1), with the portable one
// (arg 0).
void DecodeRun(benchmark::State& state) {
    const auto bits = static_cast<uint32_t>(state.range(0));
    const bool vector = state.range(1) != 0;
    if (vector && !QVLib::QV::HasVectorDecoder()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const std::vector<uint8_t> bytes = Encoded(bits);
    std::vector<int16_t> samples(16 * kBlocks);
    const auto decode = vector ? QVLib::QV::DecodeBlockRunVector : QVLib::QV::DecodeBlockRunPortable;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(bytes.data(), samples.data(), kBlocks, 0, bits));
        benchmark::ClobberMemory();
    }
    ReportSamples(state);
}

void Encode(benchmark::State& state) {
    const auto bits = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> bytes(2 * bits * kBlocks);
    CBlockEncoder encoder;
    for (auto _ : state) {
        int32_t carry = 0;
        for (int b = 0; b < kBlocks; ++b)
            carry = encoder.EncodeBlock(&Signal()[16 * b], &bytes[2 * bits * b], carry, bits);
        benchmark::DoNotOptimize(carry);
        benchmark::ClobberMemory();
    }
    ReportSamples(state);
}

BENCHMARK(Decode)->ArgName("bits")->Arg(8)->Arg(6)->Arg(5)->Arg(4);
BENCHMARK(DecodeRun)->ArgNames({"bits", "vector"})->ArgsProduct({{8, 6, 5, 4}, {0, 1}});
BENCHMARK(Encode)->ArgName("bits")->Arg(8)->Arg(6)->Arg(5)->Arg(4);

}  // namespace
