// What the progress dialog costs per block. An export or import calls its
// Update before every block, 14.4 M times for 8 tracks of 10 minutes at
// 48 kHz, so its cost per call adds to a transfer as a user feels it. The
// peer is the least a progress interface can cost, a virtual call that
// answers true, measured in the same run; the ratio is dialog / peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>

#include "app/CConverterApp.h"
#include "app/CProgressUI.h"
#include "bench/main/BenchEnvironment.h"
#include "card/IProgressUI.h"
#include "platform/framework/LWindow.h"

namespace {

constexpr uint32_t kBlocks = 10 * 60 * 48000 / 16;  // one track of 10 minutes

class BareProgress : public QVLib::QV::IProgressUI {
public:
    void Begin(const QVLib::QV::BlockRange&) override {}
    bool Update(uint32_t) override { return true; }
    void SetTitle(const std::string&) override {}
};

// The blocks of one track through the interface, as the core calls it.
[[gnu::noinline]] bool RunBlocks(QVLib::QV::IProgressUI& progress) {
    progress.Begin({0, kBlocks});
    bool all = true;
    for (uint32_t p = 0; p < kBlocks; ++p) all = progress.Update(p) && all;
    return all;
}

// Each iteration is one track's blocks; the counters give nanoseconds per
// block (the bar's 1001 steps included) and the seconds that the 8 tracks
// of an export add.
template <class Progress>
void RunTracks(benchmark::State& state, Progress& progress) {
    QVLib::QV::IProgressUI* ui = &progress;
    benchmark::DoNotOptimize(ui);  // called through the interface, as the core does
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunBlocks(*ui)) state.SkipWithError("cancelled");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perTrack = seconds / double(state.iterations());
    state.counters["ns/block"] = perTrack / kBlocks * 1e9;
    state.counters["s/8x10min"] = perTrack * 8;
}

void BM_ProgressDialog(benchmark::State& state) {
    CProgressUI progress(CProgressUI::kDialogID, nullptr);
    progress.GetDialog()->Show();
    RunTracks(state, progress);
}
BENCHMARK(BM_ProgressDialog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareProgress(benchmark::State& state) {
    BareProgress progress;
    RunTracks(state, progress);
}
BENCHMARK(BM_BareProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QVBench::KeepFilesInBuildFolder();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    CConverterApp::RegisterClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LWindow::DisposeAllWindows();
    return 0;
}
