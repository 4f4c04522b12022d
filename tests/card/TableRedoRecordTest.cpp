// A take-event table save cut short where a card keeps only whole 512-byte
// sectors (a pulled card, a power cut), and the redo record on the computer
// that finishes it when the song is opened next.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "card/TableRedoRecord.h"
#include "support/ImportCard.h"
#include "support/RedoRecords.h"
#include "support/WaveFileWriter.h"

using namespace QVLib::QV;
using namespace QVTest;

namespace {

constexpr size_t kSector = 512;

struct SongCase {
    const char* name;
    uint8_t modeCode;
    uint32_t oldTakeClusters;  // of the take already on the card, 1500 blocks
};

void PrintTo(const SongCase& c, std::ostream* os) { *os << c.name; }

constexpr SongCase kSongs[] = {
    {"SixteenBit", 0, 3},
    {"EightBit", 1, 2},
};

const std::vector<uint8_t> kSelection = {0, 9};

// A 32 kHz song with 64 entries (a table of six sectors) and a take on
// virtual track 9, and 2002 blocks to import into two virtual tracks.
class TableRedoTest : public testing::TestWithParam<SongCase> {
protected:
    void SetUp() override {
        FM::ResetTestSeams();
        ImportSongSpec spec;
        spec.rateCode = 2;
        spec.modeCode = GetParam().modeCode;
        TakeEventFileContent events = EmptyTakeEvents(64);
        AddTakes(events, 9, {{500, 1500, 0}});
        spec.takeEvents = events;
        spec.takeData = Bytes(GetParam().oldTakeClusters * 16384, 0x5A);
        card = std::make_unique<ImportCard>(spec);
        WavSpec wav;
        wav.sampleRate = 32000;
        wav.samples = TestSignal(1, 2001 * 16 + 3);
        card->AddSource("in.wav", MakeWav(wav));
        before = card->ReadSongFiles();
        RemoveRedoFiles();

        // A clean import gives the card after it and the number of platform
        // calls it makes; a second one, with a hook at every call, the call
        // that writes the table: the import's last write.
        uint64_t total = 0;
        ASSERT_TRUE(CleanImport(total));
        imported = card->ReadSongFiles();
        ASSERT_NE(imported.takeEvents, before.takeEvents);
        std::vector<uint64_t> writesAt(total + 2, 0);
        std::vector<uint64_t> opensAt(total + 2, 0);
        for (uint64_t n = 1; n <= total; ++n) {
            FM::AtCallNumber(n, [&, n] {
                writesAt[n] = FM::Counters()[FM::Op::Write];
                opensAt[n] = FM::Counters()[FM::Op::Open];
            });
        }
        ASSERT_TRUE(CleanImport(total));
        ASSERT_EQ(card->ReadSongFiles(), imported);
        tableWrite = FM::Counters()[FM::Op::Write];
        FM::ResetTestSeams();
        for (uint64_t n = 1; n <= total && tableCall == 0; ++n)
            if (writesAt[n] == tableWrite) tableCall = n;
        ASSERT_GT(tableCall, 0u);
        // The write follows a read of the file's header, so it first opens
        // the file anew, as a call of its own.
        afterTableWrite = tableCall + 1 + (opensAt[tableCall + 1] > opensAt[tableCall] ? 1 : 0);
    }
    void TearDown() override {
        FM::ResetTestSeams();
        RemoveRedoFiles();
    }

    bool CleanImport(uint64_t& total) {
        card->WriteSongFiles(before);
        CConverterCore core;
        if (!card->Prepare(core, "in.wav", kSelection)) return false;
        FM::ResetCounters();
        const bool ok = core.ImportWave() && core.lastError == 0;
        total = FM::Counters().total;
        return ok;
    }

    std::vector<std::string> RedoFiles() const {
        return RedoFilesOf(card->Card().Ref(), TestCard::kDataFolder, ImportCard::kSong);
    }
    void RemoveRedoFiles() const { RemoveRedoFilesOf(card->Card().Ref(), TestCard::kDataFolder, ImportCard::kSong); }
    std::string RecordName() const {
        return RedoRecordOf(card->Card().Ref(), TestCard::kDataFolder, ImportCard::kSong);
    }

    // Runs the import from the card as it was in a child process that ends
    // at the table's write: before it does anything, or once `tornBytes` of
    // it reached the card and the rest did not.
    void ImportEndingAtTheTableWrite(std::optional<int64_t> tornBytes) {
        card->WriteSongFiles(before);
        RemoveRedoFiles();
        CConverterCore core;
        ASSERT_TRUE(card->Prepare(core, "in.wav", kSelection));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FM::ResetCounters();
            if (tornBytes) FM::FailNthCall(FM::Op::Write, tableWrite, FM::ioErr, *tornBytes);
            FM::AtCallNumber(tornBytes ? afterTableWrite : tableCall, [] { _exit(0); });
            core.ImportWave();
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the import did not end at the table's write";
        ASSERT_NE(RecordName(), "") << "no redo record of the save on the computer";
    }

    bool OpenSong(int32_t& error) const {
        CConverterCore core;
        const bool ok = card->OpenSong(core);
        error = core.lastError;
        return ok;
    }

    std::unique_ptr<ImportCard> card;
    SongFiles before;
    SongFiles imported;
    uint64_t tableWrite = 0;  // among the import's Write calls
    uint64_t tableCall = 0;   // among all its calls
    uint64_t afterTableWrite = 0;
};

TEST_P(TableRedoTest, ATableTornAtAnySectorOpensAsTheNewSong) {
    int torn = 0;
    for (size_t boundary = kSector; boundary < before.takeEvents.size(); boundary += kSector) {
        SCOPED_TRACE("torn at byte " + std::to_string(boundary));
        ImportEndingAtTheTableWrite(int64_t(boundary - kTakeEventHeaderSize));
        const Bytes onCard = card->ReadSongFiles().takeEvents;
        ASSERT_NE(onCard, before.takeEvents) << "nothing of the table reached the card";
        torn += onCard != imported.takeEvents;

        int32_t error = 0;
        ASSERT_TRUE(OpenSong(error)) << "error " << error;
        EXPECT_TRUE(card->ReadSongFiles() == imported) << "the song is not the imported one";
        EXPECT_EQ(RedoFiles(), std::vector<std::string>{});
    }
    // The tears that leave a table of neither kind are the ones that matter.
    EXPECT_GT(torn, 0);
}

TEST_P(TableRedoTest, ARecordThatFailsItsChecksumIsDroppedAndTheOldSongOpens) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    const Case cases[] = {
        {"intact: the table is simply the old one", [](Bytes&) {}},
        {"a byte changed", [](Bytes& b) { b[b.size() / 2] ^= 0x10; }},
        {"cut short", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportEndingAtTheTableWrite(std::nullopt);
        const std::string name = RecordName();
        Bytes record = ReadStateFile(name);
        c.change(record);
        WriteStateFile(name, record);

        int32_t error = 0;
        ASSERT_TRUE(OpenSong(error)) << "error " << error;
        EXPECT_TRUE(card->ReadSongFiles().takeEvents == before.takeEvents) << "the table changed";
        EXPECT_EQ(RedoFiles(), std::vector<std::string>{});
    }
}

TEST_P(TableRedoTest, ACardChangedSinceKeepsItsTableAndTheRecordIsSetAside) {
    struct Case {
        const char* name;
        std::function<void(SongFiles&)> change;
        bool opens;
    };
    // Entry 40 is one that no import touches; its last field is carried.
    const size_t entry40Reserved = 96 + 64 * 8 + 40 * 32 + 28;
    const Case cases[] = {
        {"the recorder wrote the table anew",
         [&](SongFiles& f) {
             f.takeEvents = imported.takeEvents;
             f.takeEvents[entry40Reserved] = 0x77;
         },
         true},
        {"the file grew",
         [&](SongFiles& f) {
             f.takeEvents = imported.takeEvents;
             f.takeEvents.push_back(0);
         },
         true},
        // The torn table stays: it cannot be read.
        {"the take data was cut back", [&](SongFiles& f) { f.takeData = before.takeData; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportEndingAtTheTableWrite(int64_t(kSector - kTakeEventHeaderSize));
        SongFiles changed = card->ReadSongFiles();
        ASSERT_NE(changed.takeEvents, before.takeEvents);
        ASSERT_NE(changed.takeEvents, imported.takeEvents);
        const std::string record = RecordName();
        const Bytes recordBytes = ReadStateFile(record);
        c.change(changed);
        card->WriteSongFiles(changed);

        int32_t error = 0;
        EXPECT_EQ(OpenSong(error), c.opens) << "error " << error;
        EXPECT_TRUE(card->ReadSongFiles() == changed) << "the card was changed";
        const std::string aside = std::filesystem::path(record).stem().string() + ".1.aside";
        EXPECT_EQ(RedoFiles(), std::vector<std::string>{aside});
        EXPECT_EQ(ReadStateFile(aside), recordBytes);
        RemoveRedoFiles();
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, TableRedoTest, testing::ValuesIn(kSongs),
                         [](const testing::TestParamInfo<SongCase>& info) { return std::string(info.param.name); });

// Sets XDG_STATE_HOME for one test and puts the old value back.
class StateHome {
public:
    explicit StateHome(const std::string& value) {
        if (const char* old = std::getenv("XDG_STATE_HOME")) mOld = old;
        setenv("XDG_STATE_HOME", value.c_str(), 1);
    }
    ~StateHome() { setenv("XDG_STATE_HOME", mOld.c_str(), 1); }

private:
    std::string mOld;
};

TEST(TableRedoRecordTest, AnImportWhoseRecordCannotBeWrittenLeavesTheCardAsItWas) {
    FM::ResetTestSeams();
    ImportCard card;
    WavSpec wav;
    wav.samples = TestSignal(1, 3001 * 16);
    card.AddSource("in.wav", MakeWav(wav));
    const SongFiles before = card.ReadSongFiles();
    CConverterCore core;
    ASSERT_TRUE(card.Prepare(core, "in.wav", {3}));

    // A file where the state folder would be made.
    TempFolder home;
    home.WriteFile("state", "a file");
    StateHome state(home.HostPath("state"));
    EXPECT_FALSE(core.ImportWave());
    EXPECT_EQ(core.lastError, 7);
    EXPECT_TRUE(card.ReadSongFiles() == before);
    EXPECT_EQ(FM::OpenForkCount(), 0);
    CConverterCore reopened;
    EXPECT_TRUE(card.OpenSong(reopened));
}

TableRedoRecord SmallRecord() {
    TableRedoRecord record;
    record.song = {"CARD", ":Mesval:Qv0:SONG0001.QV0"};
    record.fileLength = 64 + 10;
    record.oldBytes = Bytes(10, 1);
    record.newBytes = Bytes(10, 2);
    return record;
}

// A record's bytes with its checksum made good again after a change.
Bytes Resealed(Bytes bytes) {
    bytes.resize(bytes.size() - 8);
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(hash >> (8 * i)));
    return bytes;
}

TEST(TableRedoRecordTest, ReadsBackOnlyAWholeRecordWithLengthsThatFit) {
    const Bytes good = EncodeRedoRecord(SmallRecord());
    TableRedoRecord read;
    ASSERT_TRUE(DecodeRedoRecord(good, read));
    EXPECT_EQ(read.song, SmallRecord().song);
    EXPECT_EQ(read.fileLength, 74u);
    EXPECT_EQ(read.oldBytes, SmallRecord().oldBytes);
    EXPECT_EQ(read.newBytes, SmallRecord().newBytes);

    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(DecodeRedoRecord(Bytes(good.begin(), good.begin() + long(n)), read)) << "cut to " << n;

    // Offsets in the small record: magic 0, volume name length 8, its
    // bytes 10, folder length 14, file length 40, region length 48.
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;  // little-endian
    };
    const Case cases[] = {
        {"another magic", 0, {'X'}},
        {"a name longer than the record", 8, {0xFF, 0xFF}},
        {"a folder longer than the record", 14, {0xFF, 0x7F}},
        {"a region longer than the record", 48, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"a region shorter than the bytes", 48, {9, 0, 0, 0}},
        {"a file too short for the region", 40, {73, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = good;
        std::copy(c.bytes.begin(), c.bytes.end(), changed.begin() + long(c.offset));
        EXPECT_FALSE(DecodeRedoRecord(Resealed(changed), read));
    }
    EXPECT_TRUE(DecodeRedoRecord(Resealed(good), read));
}

TEST(TableRedoRecordTest, ItsNameNeverComesFromTheCard) {
    const std::regex form("table-[0-9a-f]{16}\\.redo");
    const SongIdentity identities[] = {
        {"CARD", ":Mesval:Qv0:SONG0001.QV0"},
        {"CARD", ":Mesval:Qv0:SONG0002.QV0"},
        {"../../etc", ":../../x"},
        {"a/b:c", std::string("\0/..", 4)},
    };
    std::vector<std::string> names;
    for (const SongIdentity& identity : identities) {
        names.push_back(RedoRecordName(identity));
        EXPECT_TRUE(std::regex_match(names.back(), form)) << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace
