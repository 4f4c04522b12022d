// Writes a small recorder card into a folder, for trying the converter
// without a card at hand: three songs of different models, sample rates and
// recording modes, with short musical takes on several virtual tracks.
//
//   qv-make-demo-card FOLDER
//
// Only the card's own files are written (FOLDER/Mesval/Qv0/...); whatever
// else the folder holds stays.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/CardWriter.h"
#include "support/SongCardWriter.h"
#include "support/TakeDataImage.h"
#include "support/TakeEventWriter.h"

namespace {

using QVTest::Bytes;

constexpr uint32_t kRates[] = {48000, 44100, 32000};
constexpr uint8_t kBits[] = {16, 8, 6, 5, 4};

// One take: notes of a tune (Hz, 0 for a rest) of equal length, on one
// virtual track, from a song position on.
struct DemoTake {
    unsigned slot;
    uint32_t positionSeconds10;  // tenths of a second
    std::vector<double> notes;
    double noteSeconds;
    double level;  // 0 to 1
};

struct DemoSong {
    uint16_t number;
    int modelRow;
    const char* name;
    uint8_t rateCode;
    uint8_t modeCode;
    std::vector<DemoTake> takes;
};

// A plucked tone per note: a decaying sine with its octave.
std::vector<int16_t> Render(const DemoTake& take, uint32_t rate) {
    const size_t perNote = size_t(take.noteSeconds * rate);
    size_t frames = perNote * take.notes.size();
    frames = (frames + 15) / 16 * 16;
    std::vector<int16_t> out(frames, 0);
    for (size_t n = 0; n < take.notes.size(); ++n) {
        if (take.notes[n] <= 0) continue;
        for (size_t i = 0; i < perNote; ++i) {
            const double t = double(i) / rate;
            const double envelope = std::exp(-3.0 * t / take.noteSeconds) * std::min(1.0, t * 200.0);
            const double w = 2 * M_PI * take.notes[n] * t;
            const double v = (std::sin(w) + 0.3 * std::sin(2 * w)) / 1.3 * envelope * take.level;
            out[n * perNote + i] = int16_t(std::lround(v * 32767));
        }
    }
    return out;
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.good()) throw std::runtime_error("cannot write " + path.string());
}

void WriteSong(const std::filesystem::path& dataFolder, const DemoSong& song) {
    char folderName[16];
    std::snprintf(folderName, sizeof folderName, "SONG%04u.QV0", unsigned(song.number));
    const std::filesystem::path folder = dataFolder / folderName;
    std::filesystem::create_directories(folder);

    QVTest::SongInfoSpec info;
    info.modelRow = song.modelRow;
    info.songName = song.name;
    info.rateCode = song.rateCode;
    info.modeCode = song.modeCode;
    WriteBytes(folder / QVTest::SongInfoFileNameFor(song.modelRow), QVTest::SongInfoBytes(info));

    const uint32_t rate = kRates[song.rateCode];
    QVTest::TakeDataImage data(kBits[song.modeCode], 16384);
    QVTest::TakeEventFileContent events =
        QVTest::EmptyTakeEvents(uint16_t(song.takes.size() + 32), song.modelRow == 0 ? 4 : 8);
    for (const DemoTake& take : song.takes) {
        const std::vector<int16_t> samples = Render(take, rate);
        const uint16_t cluster = data.AddTake(samples);
        const uint32_t position = uint32_t(uint64_t(take.positionSeconds10) * rate / 10 / 16);
        QVTest::AddTakes(events, take.slot,
                         {{.position = position,
                           .length = uint32_t(samples.size() / 16),
                           .take = cluster,
                           .modeCode = song.modeCode}});
    }
    QVTest::WriteTakeEventFile(folder.string(), events);
    WriteBytes(folder / "TAKE_DAT.QV0", data.FileBytes());
}

// Notes of the tunes, in Hz.
constexpr double A2 = 110.0, D3 = 146.83, E3 = 164.81, G3 = 196.0, A3 = 220.0, C4 = 261.63, D4 = 293.66, E4 = 329.63,
                 G4 = 392.0, A4 = 440.0, C5 = 523.25, E5 = 659.25;

// clang-format off
const std::vector<DemoSong> kSongs = {
    {1, 4, "Demo band", 0, 0,  // QV-550, 48 kHz, linear 16-bit
     {{0, 0, {A2, A2, D3, E3, A2, A2, G3, E3}, 0.5, 0.8},
      {1, 0, {A2, 0, D3, 0, A2, 0, G3, 0}, 0.5, 0.7},
      {8, 0, {E4, G4, A4, C5, A4, G4, E4, D4}, 0.5, 0.6},
      {16, 0, {A3, C4, E4, A3}, 0.5, 0.5},
      {16, 25, {G3, D4, G4, D4}, 0.5, 0.5},
      {32, 0, {A3, A3, D4, E4}, 1.0, 0.4},
      {40, 0, {E4, E4, A4, G4}, 1.0, 0.4},
      {48, 0, {C5, E5, C5, A4}, 1.0, 0.3},
      {56, 0, {A4, C5, A4, E4}, 1.0, 0.3}}},
    {2, 0, "Four tracks", 1, 1,  // QV-110, 44.1 kHz, 8 bits
     {{0, 0, {A2, E3, A2, E3, D3, A2}, 0.5, 0.8},
      {8, 0, {A4, C5, E5, C5, A4, E4}, 0.5, 0.5},
      {17, 5, {E4, 0, E4, 0, E4}, 0.5, 0.5},
      {25, 0, {A3, A3, A3}, 1.0, 0.4}}},
    {3, 5, "Pocket idea", 2, 4,  // POCKETQV, 32 kHz, 4 bits
     {{0, 0, {D3, A3, D4, A3, D3, A3}, 0.5, 0.7}, {9, 10, {D4, E4, G4, A4, G4}, 0.5, 0.5}}},
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path dataFolder = std::filesystem::path(argv[1]) / QVTest::kCardHostFolder;
        std::filesystem::create_directories(dataFolder);
        WriteBytes(dataFolder / QVTest::kDiskInfo2, QVTest::DiskInfoBytes());
        for (const DemoSong& song : kSongs) WriteSong(dataFolder, song);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
