#include "support/ExportSong.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "codec/BlockDecoder.h"

namespace QVTest {

using QVLib::QV::BlockRange;
using QVLib::QV::CTakeEventTable;
using QVLib::QV::SongInfo;
using QVLib::QV::TakeEntry;

uint8_t BitsOfMode(uint8_t modeCode) {
    static const uint8_t bits[] = {16, 8, 6, 5, 4};
    return modeCode < 5 ? bits[modeCode] : 0;
}

std::string SongFolderRel(uint16_t songNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "Mesval/Qv0/SONG%04u.QV0", unsigned(songNumber));
    return name;
}

std::unique_ptr<CTakeEventTable> MakeTakeEventTable(const SongSpec& song, int32_t volume, const std::string& folder) {
    SongInfo record;
    record.songNumber = song.songNumber;
    record.modelIndex = 1;
    record.rateCode = song.rateCode;
    record.modeCode = song.modeCode;
    record.trackCount = 8;
    record.vtrackCount = 8;
    auto table = std::make_unique<CTakeEventTable>(volume, folder, record, 0);
    table->SetTrackCounts(8, 8);
    table->SetTakeCapacity(uint16_t(song.takes.size()));
    table->lists[QVLib::QV::kFreeList] = {QVLib::QV::kNoEntry, QVLib::QV::kNoEntry, 0, 0};
    table->clusterSize = song.clusterSize;
    for (size_t i = 0; i < song.takes.size(); ++i) {
        const TakeSpec& t = song.takes[i];
        TakeEntry& e = table->events[i];
        e = TakeEntry{};
        e.track = uint8_t(t.slot / 8);
        e.vtrack = uint8_t(t.slot % 8);
        e.flags = t.flags;
        e.modeCode = song.modeCode;
        e.take = t.take;
        e.offset = t.offset;
        e.position = t.position;
        e.length = t.length;
        auto& head = table->trackLists[t.slot];
        if (QVLib::QV::IsListEmpty(head)) {
            head = {uint16_t(i), uint16_t(i), 1, 0};
        } else {
            table->events[head.last].next = uint16_t(i);
            e.prev = head.last;
            head.last = uint16_t(i);
            ++head.count;
        }
        table->usedTracks.set(t.slot);
    }
    return table;
}

namespace {

uint32_t MinRegion(uint8_t rateCode) {
    static const uint32_t blocks[] = {3000, 2756, 2000};
    return rateCode < 3 ? blocks[rateCode] : 0;
}

uint32_t FadeBlocks(uint8_t rateCode) {
    static const uint32_t blocks[] = {18, 16, 12};
    return rateCode < 3 ? blocks[rateCode] : 0;
}

}  // namespace

std::vector<int16_t> ExpectedTrack(const SongSpec& song, const TakeDataImage& data, uint8_t slot,
                                   const BlockRange& segment) {
    std::vector<int16_t> out(size_t(segment.end - segment.first) * 16, 0);
    const uint8_t bits = BitsOfMode(song.modeCode);
    const double fadeSamples = FadeBlocks(song.rateCode) * 16.0;
    QVLib::QV::CBlockDecoder decoder;
    int32_t carry = 0;
    uint64_t lastPlayedEnd = UINT64_MAX;
    for (const TakeSpec& t : song.takes) {
        const uint64_t end = uint64_t(t.position) + t.length;
        const bool plays = t.slot == slot && (t.flags & 0x20) == 0 && t.length >= MinRegion(song.rateCode) &&
                           t.position >= segment.first && t.position < segment.end;
        if (!plays) continue;
        if (lastPlayedEnd != t.position) carry = 0;
        for (uint64_t b = t.position; b < std::min<uint64_t>(end, segment.end); ++b) {
            const uint8_t* stored = data.Block(t.take, uint32_t(t.offset + (b - t.position)));
            int16_t s[16];
            if (bits == 16) {
                for (int i = 0; i < 16; ++i) s[i] = int16_t(uint16_t(stored[2 * i] | (stored[2 * i + 1] << 8)));
            } else {
                carry = decoder.DecodeBlock(stored, s, carry, bits);
            }
            const uint32_t fade = FadeBlocks(song.rateCode);
            for (int i = 0; i < 16; ++i) {
                int64_t gain = -1;  // none: the sample plays as it is
                if (b < t.position + fade)
                    gain = int64_t(b - t.position) * 16 + i;
                else if (b + fade >= end)
                    gain = int64_t(end - b) * 16 - i;
                const double v = gain < 0 ? s[i] : std::trunc(double(s[i] * gain) / fadeSamples);
                out[size_t(b - segment.first) * 16 + i] = int16_t(v);
            }
        }
        lastPlayedEnd = end <= segment.end ? end : UINT64_MAX;
    }
    return out;
}

}  // namespace QVTest
