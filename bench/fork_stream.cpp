// Throughput of the fork stream's window: sequential writes and reads in the
// small pieces that card and wave files use (2-byte samples, 32-byte
// entries), and in whole windows.
#include <benchmark/benchmark.h>

#include <vector>

#include "fileaccess/ForkStream.h"
#include "support/TestVolume.h"

namespace {

// 8 MiB, or 8388608 bytes, is a multiple of each registered piece size, so the loops end exactly
// at this count: 4194304 calls for 2-byte pieces, 262144 for 32 and 4096 for 2048. Another piece
// size must divide it too, or the last call runs past it and the reported bytes no longer match.
constexpr int64_t kFileBytes = 8 << 20;

void BM_WriteSequential(benchmark::State& state) {
    QVTest::TestVolume vol;
    const int64_t piece = state.range(0);
    std::vector<uint8_t> data(size_t(piece), 0x5a);
    for (auto _ : state) {
        QVLib::CForkStream s;
        // Open and Close lie inside the timed loop, so their cost is part of the figure.
        s.Open(vol.Ref(), ":bench.bin", QVLib::CForkStream::kOut | QVLib::CForkStream::kTrunc, 0, 0);
        for (int64_t done = 0; done < kFileBytes; done += piece) s.Write(data.data(), piece);
        s.Close();
        if (!s.Good()) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_WriteSequential)->Arg(2)->Arg(32)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_ReadSequential(benchmark::State& state) {
    QVTest::TestVolume vol;
    // Written once, before timing starts, so that only opening, reading and closing are measured.
    vol.Folder().WriteFile("bench.bin", QVTest::Bytes(size_t(kFileBytes), 0x33));
    const int64_t piece = state.range(0);
    std::vector<uint8_t> data(static_cast<size_t>(piece), 0);
    for (auto _ : state) {
        QVLib::CForkStream s;
        s.Open(vol.Ref(), ":bench.bin", QVLib::CForkStream::kIn, 0, 0);
        for (int64_t done = 0; done < kFileBytes; done += piece) s.Read(data.data(), piece);
        benchmark::DoNotOptimize(data.data());
        s.Close();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_ReadSequential)->Arg(2)->Arg(32)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
