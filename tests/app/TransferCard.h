#pragma once

// Songs with take data for the transfer tests, written onto a card as the
// recorder lays them out, and what an export folder holds afterwards.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ExportSong.h"
#include "support/TakeDataImage.h"
#include "support/TestVolume.h"

// A 16-bit 48 kHz song (unless changed) whose takes carry audio of their own.
struct TransferSong {
    QVTest::SongSpec spec;
    QVTest::TakeDataImage data{16, 16384};

    // A take of fresh audio on a virtual track index (track × 8 + virtual track).
    TransferSong& Take(uint8_t slot, uint32_t position, uint32_t blocks) {
        const uint16_t first = data.AddTake(QVTest::TakeSignal(blocks, uint32_t(spec.takes.size() + 1)));
        spec.takes.push_back({.slot = slot, .position = position, .length = blocks, .take = first});
        return *this;
    }
    // `count` takes of one block each, every other block, all playing the
    // same stored block: many files from little take data.
    TransferSong& ManyTakes(uint8_t slot, uint32_t count) {
        const uint16_t first = data.AddTake(QVTest::TakeSignal(1, 99));
        for (uint32_t i = 0; i < count; ++i)
            spec.takes.push_back({.slot = slot, .position = 2 * i, .length = 1, .take = first});
        return *this;
    }
    void WriteTo(const QVTest::TestVolume& card) const { QVTest::WriteSong(card, spec, data); }
};

// The names in a host folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}
