// The card library on a real FAT file system mounted with fusefat, whose
// driver can neither lengthen a file by truncation nor be trusted with a
// gap: each test runs on a card there and on the same card on the host's
// disk, and the two must end alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/IProgressUI.h"
#include "support/FatMount.h"
#include "support/ImportCard.h"
#include "support/TakeDataImage.h"
#include "support/WaveFileWriter.h"
#include "wavefile/WaveFileInfo.h"

using namespace QVLib::QV;
using namespace QVTest;

namespace {

struct FatCase {
    const char* name;
    bool lowerCaseNames;
    size_t songInfoLength;  // 98: the song-information file ends before its flag byte
    bool takeData;          // the song to import into already has take data
};

void PrintTo(const FatCase& c, std::ostream* os) { *os << c.name; }

constexpr FatCase kCases[] = {
    {"UpperCaseNames", false, kSongInfoBytes, true},
    {"LowerCaseNamesShortSongInformation", true, 98, true},
    {"NoTakeDataYet", false, 98, false},
};

constexpr uint8_t kTakeSlot = 9;
constexpr uint32_t kTakeBlocks = 2100;  // above a 32 kHz song's shortest region: it plays

// A 32 kHz song at 8 bits, with one take on virtual track 9 or without take
// data. Take data ends at a cluster boundary, where a write that lengthens
// it finds fusefat at its weakest.
ImportSongSpec SpecFor(const FatCase& c, bool withTake) {
    ImportSongSpec spec;
    spec.rateCode = 2;
    spec.modeCode = 1;
    spec.songInfoLength = c.songInfoLength;
    spec.lowerCaseNames = c.lowerCaseNames;
    spec.takeData.reset();
    if (!withTake) return spec;
    TakeDataImage image(8, 16384);
    const uint16_t first = image.AddTake(TakeSignal(kTakeBlocks, 7));
    TakeEventFileContent events = EmptyTakeEvents(64);
    AddTakes(events, kTakeSlot, {{.position = 100, .length = kTakeBlocks, .take = first, .modeCode = 1}});
    spec.takeEvents = events;
    spec.takeData = image.FileBytes();
    return spec;
}

class FatCardTest : public testing::TestWithParam<FatCase> {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override {
        FM::ResetTestSeams();
        EXPECT_EQ(FM::OpenForkCount(), 0) << "a file was left open";
    }

    // The same card on a fresh FAT file system and on the host's disk, each
    // with "in.wav" on its source volume; and the number of the take-event
    // file's sync among an import's syncs, its last, counted in a clean
    // import into a third copy of the card.
    void MakeCards(bool withTake) {
        TestVolume::Options onFat;
        onFat.fat = true;
        fat = std::make_unique<ImportCard>(SpecFor(GetParam(), withTake), onFat);
        host = std::make_unique<ImportCard>(SpecFor(GetParam(), withTake));
        wav.sampleRate = 32000;
        wav.samples = TestSignal(1, 2001 * 16 + 5);
        fat->AddSource("in.wav", MakeWav(wav));
        host->AddSource("in.wav", MakeWav(wav));

        ImportCard counted(SpecFor(GetParam(), withTake));
        counted.AddSource("in.wav", MakeWav(wav));
        CConverterCore core;
        ASSERT_TRUE(counted.Prepare(core, "in.wav", {0}));
        FM::ResetCounters();
        ASSERT_TRUE(core.ImportWave()) << core.lastError;
        tableSync = FM::Counters()[FM::Op::Sync];
        FM::ResetTestSeams();
    }

    // Exports the take on kTakeSlot from a card to `name` on `out`; hands
    // back the file's bytes.
    static Bytes ExportTake(const ImportCard& card, WaveKind kind, const TestVolume& out, const std::string& name) {
        CConverterCore core;
        EXPECT_TRUE(card.OpenSong(core)) << core.lastError;
        core.selection = {kTakeSlot};
        core.PlanExportSegments(kTakeSlot, kTakeSlot, false, kind);
        EXPECT_EQ(core.segments.size(), 1u);
        if (core.segments.empty()) return Bytes{};
        core.SetSegment(*core.segments[0]);
        core.wave = std::make_unique<CWaveFileInfo>(out.Ref(), out.Name() + ":" + name, kind);
        core.wave->startBlock = core.segments[0]->first;
        EXPECT_TRUE(core.ExportSegment(kTakeSlot, kTakeSlot, false)) << core.lastError;
        return out.Folder().ReadFile(name);
    }

    std::unique_ptr<ImportCard> fat;
    std::unique_ptr<ImportCard> host;
    WavSpec wav;
    uint64_t tableSync = 0;
};

// Cancels when the progress display reaches one block.
class CancellingProgress : public IProgressUI {
public:
    explicit CancellingProgress(uint32_t at) : mAt(at) {}
    void Begin(const BlockRange&) override {}
    bool Update(uint32_t position) override { return position != mAt; }
    void SetTitle(const std::string&) override {}

private:
    uint32_t mAt;
};

enum class Ending { Done, Cancelled, SaveFails };

// One import of "in.wav" into `selection`, ended as asked: cancelled half
// way through every take's second cluster, or failing on the take-event
// file's sync (`tableSync`) once the take data and the song-information
// file have grown and the new table is written. Either way the take data
// goes back to its old end, or away when the import made it.
void Import(const ImportCard& card, const std::vector<uint8_t>& selection, Ending ending, uint64_t tableSync) {
    CConverterCore core;
    ASSERT_TRUE(card.Prepare(core, "in.wav", selection)) << core.lastError;
    CancellingProgress progress(1500);
    if (ending == Ending::Cancelled) core.progress = &progress;
    if (ending == Ending::SaveFails) FM::FailNthCall(FM::Op::Sync, tableSync, FM::ioErr);
    const bool ok = core.ImportWave();
    FM::ResetTestSeams();
    EXPECT_EQ(ok, ending != Ending::SaveFails) << "error " << core.lastError;
    EXPECT_EQ(core.lastError, ending == Ending::SaveFails ? kErrWriteSong : kErrNone);
}

TEST_P(FatCardTest, AnExportGivesTheFilesOfTheHostDisksCard) {
    MakeCards(true);
    QV_REQUIRE_FAT(fat->Card().FatProblem());
    TestVolume out;
    struct Kind {
        WaveKind kind;
        const char* name;  // of the files and the trace
        const char* extension;
    };
    const Kind kinds[] = {
        {WaveKind::Wav, "wav", ".wav"}, {WaveKind::WavBext, "bext", ".wav"}, {WaveKind::Aiff, "aiff", ".aif"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string base = k.name;
        const Bytes fromFat = ExportTake(*fat, k.kind, out, base + "-fat" + k.extension);
        const Bytes fromHost = ExportTake(*host, k.kind, out, base + "-host" + k.extension);
        EXPECT_TRUE(fromFat == fromHost) << "the export from FAT differs from the host disk's";
        const ParsedWave parsed = ParseWave(fromFat);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_GE(parsed.frames, kTakeBlocks * 16);
        EXPECT_TRUE(std::any_of(parsed.samples.begin(), parsed.samples.end(), [](int16_t s) { return s != 0; }))
            << "the take's audio is missing";
    }
}

TEST_P(FatCardTest, AnImportGivesTheCardFilesOfTheHostDisk) {
    MakeCards(GetParam().takeData);
    QV_REQUIRE_FAT(fat->Card().FatProblem());
    const std::vector<uint8_t> selection = {0, 17};
    for (ImportCard* card : {fat.get(), host.get()}) {
        CConverterCore core;
        ASSERT_TRUE(card->Prepare(core, "in.wav", selection));
        ASSERT_TRUE(core.ImportWave()) << "error " << core.lastError << (card == fat.get() ? " on FAT" : " on disk");
    }
    const SongFiles onFat = fat->ReadSongFiles();
    EXPECT_TRUE(onFat == host->ReadSongFiles()) << "the import on FAT differs from the host disk's";
    ASSERT_TRUE(onFat.takeData);
    const size_t oldSize = GetParam().takeData ? 3 * 16384 : 0;
    EXPECT_EQ(onFat.takeData->size(), oldSize + 4 * 16384) << "two takes of two clusters behind the old data";
    EXPECT_EQ(onFat.songInfo.size(), GetParam().songInfoLength > 120 ? GetParam().songInfoLength : 121u);
    EXPECT_EQ(onFat.songInfo[120], 0);

    // The song reads back from FAT with the new takes in place.
    CConverterCore reopened;
    ASSERT_TRUE(fat->OpenSong(reopened)) << reopened.lastError;
    const CTakeEventTable& table = *reopened.song;
    const Bytes expected = EncodeTake(ChannelBlocks(wav.samples, 1, 0), 8);
    for (uint8_t slot : selection) {
        SCOPED_TRACE("virtual track " + std::to_string(slot));
        ASSERT_EQ(table.trackLists[slot].count, 1);
        const TakeEntry& entry = *table.Entry(table.trackLists[slot].first);
        EXPECT_EQ(entry.length, 2002u);
        EXPECT_TRUE(ReadStoredTake(*onFat.takeData, 8, table.clusterSize, entry.take, entry.length) == expected);
    }
    EXPECT_EQ(TakesOutsideTakeData(table, onFat.takeData->size()), "");
}

TEST_P(FatCardTest, AFailedSaveOnFatPutsTheSongBack) {
    MakeCards(GetParam().takeData);
    QV_REQUIRE_FAT(fat->Card().FatProblem());
    const SongFiles before = fat->ReadSongFiles();
    CConverterCore core;
    ASSERT_TRUE(fat->Prepare(core, "in.wav", {0}));
    // The take-event file's sync: the take data has grown, the
    // song-information file too, and the new table is written.
    FM::FailNthCall(FM::Op::Sync, tableSync, FM::ioErr);
    EXPECT_FALSE(core.ImportWave());
    EXPECT_EQ(core.lastError, kErrWriteSong);
    FM::ResetTestSeams();
    EXPECT_TRUE(fat->ReadSongFiles() == before) << "the song on FAT is not as it was";
    CConverterCore reopened;
    EXPECT_TRUE(fat->OpenSong(reopened)) << reopened.lastError;
}

// A cancelled import and one whose save fails each cut the take data back;
// the import after each lengthens it again from there. The card on FAT is
// checked past every cache: unmounted, checked with fsck.vfat and mounted
// again after each step.
TEST_P(FatCardTest, ImportsAfterACancelledAndAFailedOneGiveTheHostDisksCard) {
    MakeCards(GetParam().takeData);
    QV_REQUIRE_FAT(fat->Card().FatProblem());
    struct Step {
        const char* name;
        Ending ending;
        std::vector<uint8_t> selection;
    };
    const Step steps[] = {
        {"a cancelled import", Ending::Cancelled, {0, 17}},
        {"the import after the cancelled one", Ending::Done, {3}},
        {"an import whose save fails", Ending::SaveFails, {0, 17}},
        {"the import after the failed one", Ending::Done, {5}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const SongFiles before = host->ReadSongFiles();
        Import(*fat, step.selection, step.ending, tableSync);
        Import(*host, step.selection, step.ending, tableSync);
        if (step.ending != Ending::Done) {
            EXPECT_TRUE(host->ReadSongFiles() == before) << "the song on disk changed";
        }
        ASSERT_EQ(fat->Card().CheckFat(), "");
        EXPECT_TRUE(fat->ReadSongFiles() == host->ReadSongFiles()) << "the card on FAT differs from the host disk's";
    }

    // The song reads back from FAT with both new takes' blocks in place.
    const SongFiles onFat = fat->ReadSongFiles();
    ASSERT_TRUE(onFat.takeData);
    EXPECT_EQ(onFat.takeData->size(), (GetParam().takeData ? 3 * 16384 : 0) + 2 * 2 * 16384);
    CConverterCore reopened;
    ASSERT_TRUE(fat->OpenSong(reopened)) << reopened.lastError;
    const CTakeEventTable& table = *reopened.song;
    const Bytes expected = EncodeTake(ChannelBlocks(wav.samples, 1, 0), 8);
    for (uint8_t slot : {3, 5}) {
        SCOPED_TRACE("virtual track " + std::to_string(slot));
        ASSERT_EQ(table.trackLists[slot].count, 1);
        const TakeEntry& entry = *table.Entry(table.trackLists[slot].first);
        EXPECT_TRUE(ReadStoredTake(*onFat.takeData, 8, table.clusterSize, entry.take, entry.length) == expected);
    }
    EXPECT_EQ(TakesOutsideTakeData(table, onFat.takeData->size()), "");
}

// After the take data was cut back twice, the older take exports as from
// the host disk's card: to the host disk, and onto the FAT volume over a
// longer file of the same name, which the export empties and writes anew
// through the one open file.
TEST_P(FatCardTest, AnExportAfterACutBackGivesTheHostDisksFile) {
    MakeCards(true);
    QV_REQUIRE_FAT(fat->Card().FatProblem());
    for (const ImportCard* card : {fat.get(), host.get()}) {
        Import(*card, {0, 17}, Ending::Cancelled, tableSync);
        Import(*card, {0, 17}, Ending::SaveFails, tableSync);
    }
    ASSERT_EQ(fat->Card().CheckFat(), "");
    const SongFiles onFat = fat->ReadSongFiles();
    EXPECT_TRUE(onFat == host->ReadSongFiles()) << "the card on FAT differs from the host disk's";
    ASSERT_TRUE(onFat.takeData);
    EXPECT_EQ(onFat.takeData->size(), 3 * 16384u) << "the take data is not back at its old end";

    TestVolume out;
    const Bytes fromHost = ExportTake(*host, WaveKind::WavBext, out, "host.wav");
    EXPECT_TRUE(ExportTake(*fat, WaveKind::WavBext, out, "fat.wav") == fromHost)
        << "the export from FAT differs from the host disk's";
    fat->Card().Folder().WriteFile("OLDER.WAV", Bytes(5 * fromHost.size(), 0x33));
    EXPECT_TRUE(ExportTake(*fat, WaveKind::WavBext, fat->Card(), "OLDER.WAV") == fromHost)
        << "the export over a longer file on FAT differs from the host disk's";
    ASSERT_EQ(fat->Card().CheckFat(), "");
    EXPECT_TRUE(fat->Card().Folder().ReadFile("OLDER.WAV") == fromHost) << "the export on FAT is not what was written";
    const ParsedWave parsed = ParseWave(fromHost);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_GE(parsed.frames, kTakeBlocks * 16);
}

INSTANTIATE_TEST_SUITE_P(Cards, FatCardTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FatCase>& info) { return std::string(info.param.name); });

}  // namespace
