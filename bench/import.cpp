// Import speed: a 10-minute 48 kHz stereo WAV imported into two virtual
// tracks of an 8-bit song on a card in a temporary folder, next to copying
// the same file on the same disk. Reports input megabytes per second for
// both and the ratio of the times. The import forces its take data and song
// files to the disk before it reports success; the copy does not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "card/ConverterCore.h"
#include "support/FileCopy.h"
#include "support/ImportCard.h"
#include "support/WaveFileWriter.h"

namespace {

constexpr uint32_t kFrames = 10 * 60 * 48000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_ImportStereoIntoTwoTracks(benchmark::State& state) {
    QVTest::ImportSongSpec spec;
    spec.modeCode = 1;  // 8 bits per sample
    spec.takeData.reset();
    QVTest::ImportCard card(spec);
    {
        QVTest::WavSpec wav;
        wav.channels = 2;
        wav.samples = QVTest::TestSignal(2, kFrames);
        card.AddSource("in.wav", QVTest::MakeWav(wav));
    }
    const QVTest::SongFiles before = card.ReadSongFiles();
    const std::string source = card.SourceHostPath("in.wav");
    const std::string copy = card.SourceHostPath("copy.wav");
    const double bytes = double(std::filesystem::file_size(source));

    double importSeconds = 0, copySeconds = 0, imported = 0;
    for (auto _ : state) {
        card.WriteSongFiles(before);
        QVLib::QV::CConverterCore core;
        if (!card.Prepare(core, "in.wav", {0, 8})) {
            state.SkipWithError("song or wave file not opened");
            return;
        }
        const auto start = Clock::now();
        if (!core.ImportWave() || core.lastError != 0) {
            state.SkipWithError("import failed");
            return;
        }
        importSeconds += Seconds(start);
        imported += bytes;

        const auto copyStart = Clock::now();
        QVTest::CopyFile(source, copy);
        copySeconds += Seconds(copyStart);
        std::filesystem::remove(copy);
    }
    state.counters["import_MB/s"] = imported / 1e6 / importSeconds;
    state.counters["copy_MB/s"] = imported / 1e6 / copySeconds;
    state.counters["import/copy"] = importSeconds / copySeconds;
}

BENCHMARK(BM_ImportStereoIntoTwoTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
