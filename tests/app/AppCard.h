#pragma once

// Cards for the application's tests: songs of any model, recording mode and
// name, each with a take-event file whose listed virtual tracks hold a take.
#include <cstdint>
#include <string>
#include <vector>

#include "support/SongCardWriter.h"
#include "support/TakeEventWriter.h"
#include "support/TestVolume.h"
#include "support/WaveFileWriter.h"

struct CardSong {
    uint16_t number = 1;
    int modelRow = 1;
    uint8_t rateCode = 0;
    uint8_t modeCode = 0;
    std::string name = "Test song";
    std::string modelName = {};        // empty: the model row's own text
    std::vector<unsigned> takes = {};  // virtual track indices with a take
    uint8_t tracks = 0;                // of the take-event file; 0: 4 for row 0, else 8
};

inline void WriteCardSongs(const QVTest::TestVolume& volume, const std::vector<CardSong>& songs) {
    QVTest::TestCard card(volume);
    for (const CardSong& s : songs) {
        QVTest::SongInfoSpec info;
        info.modelRow = s.modelRow;
        info.rateCode = s.rateCode;
        info.modeCode = s.modeCode;
        info.songName = s.name;
        info.modelName = s.modelName;
        const std::string folder = card.AddSong(s.number, info);
        uint8_t tracks = s.tracks != 0 ? s.tracks : (s.modelRow == 0 ? 4 : 8);
        QVTest::TakeEventFileContent events = QVTest::EmptyTakeEvents(uint16_t(8 + s.takes.size()), tracks);
        for (unsigned slot : s.takes) QVTest::AddTakes(events, slot, {{100, 3000}});
        QVTest::WriteTakeEventFile(volume.Folder().HostPath(folder), events);
    }
}

// Files for the wave file summaries: a 16-bit stereo WAV at 44.1 kHz of
// 3000 blocks, a mono AIFF at 32 kHz, and a text file.
inline void WriteWaveFilesToDescribe(const QVTest::TempFolder& folder) {
    QVTest::WavSpec wav;
    wav.channels = 2;
    wav.sampleRate = 44100;
    wav.samples = QVTest::TestSignal(2, 3000 * 16);
    folder.WriteFile("stereo.wav", QVTest::MakeWav(wav));
    QVTest::AiffSpec aiff;
    aiff.sampleRate = 32000;
    aiff.samples = QVTest::TestSignal(1, 100);
    folder.WriteFile("mono.aif", QVTest::MakeAiff(aiff));
    folder.WriteFile("notes.txt", "not a wave file");
}
