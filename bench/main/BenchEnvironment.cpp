/*
 * Points five environment variables at folders under QV_BENCH_FILES, replacing values already set,
 * since setenv's last argument is 1.
 */
#include "bench/main/BenchEnvironment.h"

#include <cstdlib>

namespace QVBench {

void KeepFilesInBuildFolder() {
    setenv("TMPDIR", QV_BENCH_FILES "/tmp", 1);
    setenv("XDG_CONFIG_HOME", QV_BENCH_FILES "/config", 1);
    setenv("XDG_CACHE_HOME", QV_BENCH_FILES "/cache", 1);
    setenv("XDG_STATE_HOME", QV_BENCH_FILES "/state", 1);
    setenv("XDG_RUNTIME_DIR", QV_BENCH_FILES "/runtime", 1);
}

}  // namespace QVBench
