// Loading, saving and adding takes to a take-event table of the largest
// size a file can hold: opening a song and finishing an import wait on these.
#include <benchmark/benchmark.h>

#include "card/TakeEventTable.h"
#include "support/TakeEventWriter.h"
#include "support/TestVolume.h"

namespace {

using QVLib::QV::CTakeEventTable;
using QVLib::QV::SongInfo;

// The largest value of a uint16_t; the 32768 takes that Song adds (64 slots of 512) come to just
// over half of it.
constexpr uint16_t kEntries = 65535;

struct Song {
    Song() {
        QVTest::TakeEventFileContent c = QVTest::EmptyTakeEvents(kEntries);
        // Half the pool in use: 64 virtual tracks of 512 takes each.
        for (unsigned slot = 0; slot < 64; ++slot) {
            std::vector<QVTest::TakeSpec> takes;
            for (uint32_t i = 0; i < 512; ++i) takes.push_back({i * 100, 90, uint16_t(i), 0, 0, 0, 0});
            QVTest::AddTakes(c, slot, takes);
        }
        QVTest::WriteTakeEventFile(volume.Folder().HostPath("Mesval/Qv0/SONG0001.QV0"), c);
        record.songNumber = 1;
        record.modelIndex = 1;
        // 8 tracks of 8 virtual tracks make the 64 slots filled above.
        record.trackCount = record.vtrackCount = 8;
    }
    CTakeEventTable Table() const { return CTakeEventTable(volume.Ref(), "Mesval:Qv0", record, 0); }

    QVTest::TestVolume volume;
    SongInfo record;
};

void BM_Load(benchmark::State& state) {
    Song song;
    uint64_t fileSize = 0;
    for (auto _ : state) {
        CTakeEventTable table = song.Table();
        if (!table.Load()) state.SkipWithError("load failed");
        // Kept outside the loop because the table ends with each iteration; the file stays the
        // same, so the last size holds for all of them.
        fileSize = table.FileSize();
        benchmark::DoNotOptimize(table.events.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * fileSize));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    Song song;
    CTakeEventTable table = song.Table();
    // After SkipWithError the timed loop below runs no iterations, so Save is not called on a
    // table that failed to load.
    if (!table.Load()) state.SkipWithError("load failed");
    for (auto _ : state)
        if (!table.Save(2)) state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(table.FileSize()));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// One take into each of the 64 virtual tracks, each releasing 512 old ones.
void BM_AddEventToEveryVirtualTrack(benchmark::State& state) {
    Song song;
    CTakeEventTable loaded = song.Table();
    if (!loaded.Load()) state.SkipWithError("load failed");
    for (auto _ : state) {
        // Each iteration works on a fresh copy of the loaded table, made while the clock is
        // stopped; otherwise the second pass would meet the takes that the first one added. The
        // copy is destroyed at the end of the body with the clock running, so that cost is
        // counted.
        state.PauseTiming();
        CTakeEventTable table = loaded;
        state.ResumeTiming();
        for (uint8_t slot = 0; slot < 64; ++slot) {
            QVLib::QV::TakeEntry take;
            // Splits the slot into track and virtual track: slot 13 gives track 1, virtual track
            // 5.
            take.track = slot / 8;
            take.vtrack = slot % 8;
            take.position = 1000;
            take.length = 50000;
            if (!table.AddEvent(take)) state.SkipWithError("add failed");
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_AddEventToEveryVirtualTrack)->Unit(benchmark::kMicrosecond);

}  // namespace
