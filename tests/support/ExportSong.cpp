/*
 * Writes a described song to a test card, opens it in the core, and computes from the same
 * description the samples an export should give. WriteSong and ExpectedTrack both take the
 * SongSpec and the TakeDataImage, so the card and the expectation come from one source. Positions,
 * lengths and offsets count blocks of 16 samples.
 */
#include "support/ExportSong.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "codec/BlockDecoder.h"
#include "support/Failure.h"
#include "support/SongCardWriter.h"
#include "support/TakeEventWriter.h"

namespace QVTest {

using QVLib::QV::BlockRange;

// Mode code 1 gives 8 bits, for example; a code outside the table gives 0.
uint8_t BitsOfMode(uint8_t modeCode) {
    static const uint8_t bits[] = {16, 8, 6, 5, 4};
    return modeCode < 5 ? bits[modeCode] : 0;
}

std::string SongFolderRel(uint16_t songNumber) {
    char name[16];
    std::snprintf(name, sizeof name, "SONG%04u.QV0", unsigned(songNumber));
    return std::string(kCardHostFolder) + "/" + name;
}

void WriteSong(const TestVolume& card, const SongSpec& song, const TakeDataImage& data) {
    TestCard writer(card);
    const std::string folder = writer.AddSong(song.songNumber, 1, song.rateCode, song.modeCode);
    TakeEventFileContent events = EmptyTakeEvents(uint16_t(song.takes.size() + 8));
    events.clusterSize = song.clusterSize;
    // Entries are grouped by slot because AddTakes takes one slot's whole list; within a slot they
    // keep the order of song.takes.
    std::map<uint8_t, std::vector<TakeSpec>> bySlot;
    for (const SongTake& t : song.takes)
        bySlot[t.slot].push_back({.position = t.position,
                                  .length = t.length,
                                  .take = t.take,
                                  .offset = t.offset,
                                  .flags = t.flags,
                                  .modeCode = song.modeCode});
    for (const auto& [slot, takes] : bySlot) AddTakes(events, slot, takes);
    WriteTakeEventFile(card.Folder().HostPath(folder), events);
    card.Folder().WriteFile(folder + "/TAKE_DAT.QV0", data.FileBytes());
}

void OpenSong(QVLib::QV::CConverterCore& core, uint16_t songNumber) {
    if (!core.OpenCard())
        ReportFailure("the card does not open: error " + std::to_string(core.lastError));
    else if (!core.OpenSong(songNumber))
        ReportFailure("song " + std::to_string(songNumber) + " does not open: error " + std::to_string(core.lastError));
}

namespace {

// The shortest take that plays, in blocks: at rate code 0, 3000 blocks or 48000 samples. That is
// far more than two fades, so the fades of one take cannot overlap.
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
    const uint32_t fade = FadeBlocks(song.rateCode);
    const double fadeSamples = fade * 16.0;
    QVLib::QV::CBlockDecoder decoder;
    int32_t carry = 0;
    // UINT64_MAX matches no 32-bit position, so the first take that plays starts with carry 0.
    uint64_t lastPlayedEnd = UINT64_MAX;
    for (const SongTake& t : song.takes) {
        const uint64_t end = uint64_t(t.position) + t.length;
        const bool plays = t.slot == slot && (t.flags & 0x20) == 0 && t.length >= MinRegion(song.rateCode) &&
                           t.position >= segment.first && t.position < segment.end;
        if (!plays) continue;
        if (lastPlayedEnd != t.position) carry = 0;
        for (uint64_t b = t.position; b < std::min<uint64_t>(end, segment.end); ++b) {
            // The take's own block number: with position 100 and offset 5, block 102 of the track
            // is block 7 of the take.
            const uint8_t* stored = data.Block(t.take, uint32_t(t.offset + (b - t.position)));
            int16_t s[16];
            if (bits == 16) {
                for (int i = 0; i < 16; ++i) s[i] = int16_t(uint16_t(stored[2 * i] | (stored[2 * i + 1] << 8)));
            } else {
                carry = decoder.DecodeBlock(stored, s, carry, bits);
            }
            for (int i = 0; i < 16; ++i) {
                int64_t gain = -1;  // none: the sample plays as it is
                // With a fade of 18 blocks the divisor is 288. The fade-in runs from 0 to 287; the
                // fade-out starts at 18 * 16 = 288, full level, and ends at 16 - 15 = 1. It is
                // measured from the take's end, so a take cut by the segment's end does not fade
                // at the cut.
                if (b < t.position + fade)
                    gain = int64_t(b - t.position) * 16 + i;
                else if (b + fade >= end)
                    gain = int64_t(end - b) * 16 - i;
                // Truncation rounds toward zero for both signs: -5 * 100 / 288 gives -1, not -2.
                const double v = gain < 0 ? s[i] : std::trunc(double(s[i] * gain) / fadeSamples);
                out[size_t(b - segment.first) * 16 + i] = int16_t(v);
            }
        }
        lastPlayedEnd = end <= segment.end ? end : UINT64_MAX;
    }
    return out;
}

}  // namespace QVTest
