// An import whose platform calls fail one at a time, or whose process is
// killed at any one of them, never leaves the card corrupt.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "support/ImportCard.h"
#include "support/RedoRecords.h"
#include "support/WaveFileWriter.h"

using namespace QVLib::QV;
using namespace QVTest;

namespace {

// A small import: 2002 blocks of a 32 kHz song at 8 bits into two virtual
// tracks, two clusters each, behind take data that already holds a take;
// the table spans more than one window of the fork stream.
struct Fixture {
    const char* name;
    bool takeData;
    size_t songInfoLength;        // 98: the file ends before its flag byte
    bool refusesGrowingTruncate;  // the card lies on a host such as a FUSE FAT driver
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

ImportSongSpec SpecFor(const Fixture& f) {
    ImportSongSpec spec;
    spec.rateCode = 2;
    spec.modeCode = 1;
    spec.songInfoLength = f.songInfoLength;
    TakeEventFileContent events = EmptyTakeEvents(64);
    if (f.takeData) AddTakes(events, 9, {{500, 1500, 0}});
    spec.takeEvents = events;
    if (!f.takeData) spec.takeData.reset();
    return spec;
}

constexpr Fixture kFixtures[] = {
    {"WithTakeData", true, kSongInfoBytes, false},
    {"NoTakeData", false, kSongInfoBytes, false},
    {"ShortSongInformation", true, 98, false},
    {"HostWithoutGrowingTruncate", true, 98, true},
};

const std::vector<uint8_t> kSelection = {0, 9};

bool Prepare(const ImportCard& card, CConverterCore& core) { return card.Prepare(core, "in.wav", kSelection); }

void AddSource(const ImportCard& card) {
    WavSpec wav;
    wav.sampleRate = 32000;
    wav.samples = TestSignal(1, 2001 * 16 + 3);
    card.AddSource("in.wav", MakeWav(wav));
}

// The files of the song's redo record on the computer: the record and any
// set aside.
std::string RedoFiles(const ImportCard& card) {
    std::string names;
    for (const std::string& name : RedoFilesOf(card.Card().Ref(), TestCard::kDataFolder, ImportCard::kSong))
        names += (names.empty() ? "" : " ") + name;
    return names;
}

// The song opens from the card, every take its table lists lies inside the
// take data, and nothing of a redo record of its table is left on the
// computer.
void ExpectSongIntact(const ImportCard& card) {
    CConverterCore reopened;
    ASSERT_TRUE(card.OpenSong(reopened)) << "error " << reopened.lastError;
    const SongFiles files = card.ReadSongFiles();
    EXPECT_EQ(TakesOutsideTakeData(*reopened.song, files.takeData ? files.takeData->size() : 0), "");
    EXPECT_EQ(RedoFiles(card), "");
}

class ImportFaultTest : public testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        FM::ResetTestSeams();
        TestVolume::Options options;
        options.refusesGrowingTruncate = GetParam().refusesGrowingTruncate;
        card = std::make_unique<ImportCard>(SpecFor(GetParam()), options);
        AddSource(*card);
        before = card->ReadSongFiles();

        // A clean run gives the calls to fail and the card after success.
        CConverterCore core;
        ASSERT_TRUE(Prepare(*card, core));
        FM::ResetCounters();
        ASSERT_TRUE(core.ImportWave()) << core.lastError;
        calls = FM::Counters();
        imported = card->ReadSongFiles();
        ASSERT_NE(imported, before);
        card->WriteSongFiles(before);
    }
    void TearDown() override {
        FM::ResetTestSeams();
        RemoveRedoFilesOf(card->Card().Ref(), TestCard::kDataFolder, ImportCard::kSong);
    }

    std::unique_ptr<ImportCard> card;
    SongFiles before;
    SongFiles imported;
    FM::CallCounters calls;
};

TEST_P(ImportFaultTest, EveryFailingCallLeavesTheSongAsItWas) {
    struct OpCase {
        FM::Op op;
        const char* name;
        int64_t partialBytes;
        bool alwaysReported;  // every such call of an import is a card write
    };
    const OpCase ops[] = {
        {FM::Op::Write, "write", -1, true},
        {FM::Op::Write, "write torn after 100 bytes", 100, true},
        // Where a card's sector ends, counted from the take-event table's region.
        {FM::Op::Write, "write torn at a sector's end", 512 - 64, true},
        {FM::Op::SetSize, "set-size", -1, true},
        {FM::Op::Sync, "sync", -1, true},
        // Closing what was only read loses nothing, and may fail unnoticed.
        {FM::Op::Close, "close", -1, false},
    };
    for (const OpCase& c : ops) {
        const uint64_t count = calls[c.op];
        EXPECT_GT(count, 0u) << c.name;
        for (uint64_t n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(c.name) + " call " + std::to_string(n) + " of " + std::to_string(count));
            card->WriteSongFiles(before);
            CConverterCore core;
            ASSERT_TRUE(Prepare(*card, core));
            FM::FailNthCall(c.op, n, FM::ioErr, c.partialBytes);
            const bool ok = core.ImportWave();
            FM::ResetTestSeams();

            ASSERT_EQ(FM::OpenForkCount(), 0);
            // The failure path removes the record of a save that failed once
            // the old song is back; it sets nothing aside.
            EXPECT_EQ(RedoFiles(*card), "");
            const SongFiles after = card->ReadSongFiles();
            if (ok) {
                EXPECT_FALSE(c.alwaysReported) << "a failed card write was reported as success";
                EXPECT_TRUE(after == imported) << "a success left another card than a clean run";
            } else {
                EXPECT_NE(core.lastError, 0);
                EXPECT_TRUE(after.songInfo == before.songInfo) << "song-information file changed";
                EXPECT_TRUE(after.takeEvents == before.takeEvents) << "take-event file changed";
                EXPECT_TRUE(after.takeData == before.takeData) << "take data changed";
            }
            ExpectSongIntact(*card);
        }
    }
}

// Starting the take data's write-back early is only a hint: where it fails,
// the final sync still puts the takes on the card, and the import is a clean
// one.
TEST_P(ImportFaultTest, AWriteBackThatCannotStartChangesNothing) {
    const uint64_t count = calls[FM::Op::WriteBack];
    EXPECT_GT(count, 0u) << "the import started no write-back";
    for (uint64_t n = 1; n <= count; ++n) {
        SCOPED_TRACE("write-back call " + std::to_string(n) + " of " + std::to_string(count));
        card->WriteSongFiles(before);
        CConverterCore core;
        ASSERT_TRUE(Prepare(*card, core));
        FM::FailNthCall(FM::Op::WriteBack, n, FM::ioErr);
        EXPECT_TRUE(core.ImportWave()) << core.lastError;
        FM::ResetTestSeams();
        EXPECT_TRUE(card->ReadSongFiles() == imported);
        ExpectSongIntact(*card);
    }
}

// A table write torn at a sector's end whose write back fails too: the
// record stays, and opening the song finishes the save that it records.
TEST_P(ImportFaultTest, ATornSaveThatCannotBePutBackIsFinishedByTheNextOpen) {
    // The table's one write is the import's last.
    const uint64_t tableWrite = calls[FM::Op::Write];
    CConverterCore core;
    ASSERT_TRUE(Prepare(*card, core));
    FM::FailNthCall(FM::Op::Write, tableWrite, FM::ioErr, 512 - 64);
    FM::FailNthCall(FM::Op::Write, tableWrite + 1, FM::ioErr);
    EXPECT_FALSE(core.ImportWave());
    FM::ResetTestSeams();
    EXPECT_EQ(core.lastError, kErrWriteSong);
    const SongFiles torn = card->ReadSongFiles();
    ASSERT_TRUE(torn.takeEvents != before.takeEvents && torn.takeEvents != imported.takeEvents)
        << "the table write was not torn";
    EXPECT_TRUE(torn.takeData == imported.takeData) << "the takes of a table that may list them were cut away";
    const std::string record = RedoRecordOf(card->Card().Ref(), TestCard::kDataFolder, ImportCard::kSong);
    EXPECT_NE(record, "") << "the record that can mend the table is gone";
    EXPECT_EQ(RedoFiles(*card), record) << "a record was set aside";

    ExpectSongIntact(*card);
    EXPECT_TRUE(card->ReadSongFiles().takeEvents == imported.takeEvents) << "the open did not finish the save";
}

// The table's one write is what makes "old or new" hold: a single write(2)
// is not torn by SIGKILL on a local Linux filesystem.
TEST_P(ImportFaultTest, AKilledImportLeavesTheOldSongOrTheNew) {
    const uint64_t total = calls.total;
    ASSERT_GT(total, 0u);
    int sawOld = 0;
    int sawNew = 0;
    for (uint64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n) + " of " + std::to_string(total));
        card->WriteSongFiles(before);
        CConverterCore core;
        ASSERT_TRUE(Prepare(*card, core));

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FM::ResetCounters();
            FM::AtCallNumber(n, [] { raise(SIGKILL); });
            core.ImportWave();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the import ended before its call " << n;

        const SongFiles after = card->ReadSongFiles();
        const bool oldTable = after.takeEvents == before.takeEvents;
        const bool newTable = after.takeEvents == imported.takeEvents;
        EXPECT_TRUE(oldTable || newTable) << "the take-event file is neither the old one nor the new";
        EXPECT_TRUE(after.songInfo == before.songInfo || after.songInfo == imported.songInfo);
        // A new table only once the new takes' blocks are all in place.
        if (newTable) {
            EXPECT_TRUE(after.takeData == imported.takeData) << "the new table came before its takes";
        }
        sawOld += oldTable;
        sawNew += newTable;
        ExpectSongIntact(*card);
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

INSTANTIATE_TEST_SUITE_P(Cards, ImportFaultTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
