// Entry point of every benchmark but the window's, which needs a Qt
// application of its own first.
#include <benchmark/benchmark.h>

#include "bench/main/BenchEnvironment.h"

int main(int argc, char** argv) {
    QVBench::KeepFilesInBuildFolder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
