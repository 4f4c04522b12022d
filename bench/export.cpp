// Export speed: 8 virtual tracks of a 10-minute 48 kHz song, exported one
// WAV file each from a card in a temporary folder, next to copying a file
// of the same size on the same disk. Reports output megabytes per second
// for both and the ratio of the times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "card/ConverterCore.h"
#include "support/CardWriter.h"
#include "support/ExportSong.h"
#include "support/FileCopy.h"
#include "support/TakeDataImage.h"
#include "support/TestVolume.h"
#include "wavefile/WaveFileInfo.h"

namespace {

constexpr uint32_t kSongBlocks = 10 * 60 * 48000 / 16;
constexpr int kTracks = 8;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_ExportEightTracks(benchmark::State& state) {
    const uint8_t modeCode = uint8_t(state.range(0));
    QVTest::TestVolume card;
    QVTest::TestVolume dest;

    // One take of the song's length, played by all 8 virtual tracks.
    QVTest::TakeDataImage data(QVTest::BitsOfMode(modeCode), 16384);
    const uint16_t take = data.AddTake(QVTest::TakeSignal(kSongBlocks, 1));
    QVTest::SongSpec spec;
    spec.modeCode = modeCode;
    for (uint8_t v = 0; v < kTracks; ++v)
        spec.takes.push_back({.slot = v, .position = 0, .length = kSongBlocks, .take = take});
    QVTest::WriteSong(card, spec, data);

    QVLib::QV::CConverterCore core;
    core.volume = card.Ref();
    core.folder = QVTest::kCardFolder;
    QVTest::OpenSong(core, 1);
    if (!core.song) {
        state.SkipWithError("song not opened");
        return;
    }
    for (uint8_t v = 0; v < kTracks; ++v) core.selection.push_back(v);
    core.SetSegment({0, kSongBlocks});

    const std::string out = dest.Folder().HostPath("out.wav");
    double exportSeconds = 0, copySeconds = 0, bytes = 0;
    for (auto _ : state) {
        for (uint8_t v = 0; v < kTracks; ++v) {
            core.wave = std::make_unique<QVLib::QV::CWaveFileInfo>(dest.Ref(), dest.Name() + ":out.wav",
                                                                   QVLib::QV::WaveKind::Wav);
            const auto start = Clock::now();
            if (!core.ExportSegment(v, 8 + v, false)) {
                state.SkipWithError("export failed");
                return;
            }
            exportSeconds += Seconds(start);
            bytes += double(std::filesystem::file_size(out));

            const auto copyStart = Clock::now();
            QVTest::CopyFile(out, dest.Folder().HostPath("copy.wav"));
            copySeconds += Seconds(copyStart);
            std::filesystem::remove(dest.Folder().HostPath("copy.wav"));
            std::filesystem::remove(out);
        }
    }
    state.counters["export_MB/s"] = bytes / 1e6 / exportSeconds;
    state.counters["copy_MB/s"] = bytes / 1e6 / copySeconds;
    state.counters["export/copy"] = exportSeconds / copySeconds;
}

BENCHMARK(BM_ExportEightTracks)->Arg(0)->Arg(1)->ArgName("mode")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
