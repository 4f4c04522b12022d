// Throughput of the block codec at each compressed width, in samples per
// second on one core: decoding serves the export, encoding the import.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/BlockDecoder.h"
#include "codec/BlockEncoder.h"

namespace {

using QVLib::QV::CBlockDecoder;
using QVLib::QV::CBlockEncoder;

constexpr int kBlocks = 4096;

// Music-like material: two sines, a little noise and a few loud passages, so
// that the encoder visits most modes and shifts.
const std::vector<int16_t>& Signal() {
    static const std::vector<int16_t> signal = [] {
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0.0, 200.0);
        std::vector<int16_t> s(16 * kBlocks);
        for (size_t i = 0; i < s.size(); ++i) {
            const double loud = (i / 8192) % 4 == 3 ? 3.0 : 1.0;
            const double v = loud * (6000 * std::sin(i * 0.013) + 2500 * std::sin(i * 0.31)) + noise(random);
            s[i] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
        }
        return s;
    }();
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
BENCHMARK(Encode)->ArgName("bits")->Arg(8)->Arg(6)->Arg(5)->Arg(4);

}  // namespace
