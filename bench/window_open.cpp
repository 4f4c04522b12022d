// Opening the main window on a card of 99 songs, as at start-up: the song
// list scanned, the first song loaded and the matrix drawn. Its peer is the
// converter core doing the card's part alone (scan and first song), so the
// ratio shows what the window costs on top of the card.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "app/CConverterApp.h"
#include "app/CMainWindow.h"
#include "app/ConverterFacade.h"
#include "bench/main/BenchEnvironment.h"
#include "platform/framework/LWindow.h"
#include "support/SongCardWriter.h"
#include "support/TakeEventWriter.h"
#include "support/TestVolume.h"

namespace {

constexpr uint16_t kSongs = 99;

// A card of 99 songs, each with takes on a dozen virtual tracks.
struct Card {
    Card() {
        QVTest::TestCard card(volume);
        for (uint16_t n = 1; n <= kSongs; ++n) {
            const std::string folder = card.AddSong(n, 4, 0, 0);
            QVTest::TakeEventFileContent events = QVTest::EmptyTakeEvents(256);
            for (unsigned slot = 0; slot < 64; slot += 5)
                QVTest::AddTakes(events, slot, {{100, 3000, 0}, {4000, 3000, 1}});
            QVTest::WriteTakeEventFile(volume.Folder().HostPath(folder), events);
        }
    }
    QVTest::TestVolume volume;
};

Card& TheCard() {
    static Card card;
    return card;
}

void BM_OpenMainWindow(benchmark::State& state) {
    TheCard();
    CConverterApp::RegisterClasses();
    CreateConverterCore();
    for (auto _ : state) {
        LWindow* window = LWindow::CreateWindow(CMainWindow::kWindowID, nullptr);
        window->Show();
        window->UpdatePort();
        if (!IsSongLoaded()) state.SkipWithError("the first song did not open");
        state.PauseTiming();
        LWindow::DisposeAllWindows();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMainWindow)->Unit(benchmark::kMillisecond);

// The peer: the card's part alone.
void BM_OpenCardAndFirstSong(benchmark::State& state) {
    Card& card = TheCard();
    CreateConverterCore();
    for (auto _ : state) {
        if (!OpenCardVolume(card.volume.Ref(), false) || !SelectSong(0, false))
            state.SkipWithError("the card did not open");
    }
}
BENCHMARK(BM_OpenCardAndFirstSong)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QVBench::KeepFilesInBuildFolder();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    // Only the card's volume is listed, so the window opens it first.
    FM::HideHostMountsForTest(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LWindow::DisposeAllWindows();
    DisposeConverterCore();
    return 0;
}
