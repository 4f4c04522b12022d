// Loading and saving a song's take-event table on a card.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>

#include "card/CardFormat.h"
#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/TakeEventTable.h"
#include "fileaccess/ByteOrderStream.h"
#include "platform/filemanager/FileManager.h"
#include "support/RedoRecords.h"
#include "support/SongCardWriter.h"
#include "support/TakeEventWriter.h"
#include "support/TestVolume.h"

namespace QVLib::QV {
namespace {

using QVTest::AddTakes;
using QVTest::Bytes;
using QVTest::EmptyTakeEvents;
using QVTest::LinkEntries;
using QVTest::TakeEventFileContent;

constexpr const char* kSongRel = "Mesval/Qv0/SONG0001.QV0";
constexpr size_t kFlagByte = 120;  // of "SONGINF2.QV0"

SongInfo Record() {
    SongInfo record;
    record.songNumber = 1;
    record.modelIndex = 1;
    record.rateCode = 1;
    record.modeCode = 2;
    record.trackCount = 8;
    record.vtrackCount = 8;
    return record;
}

// A file whose every carried field holds something: header bytes, list
// heads' fourth fields, reserved entry fields, lists 2 and 3, trailing
// bytes.
TakeEventFileContent RichContent() {
    // The twenty entries are shared out without overlap: 0 and 1 in virtual track list 0, 2 in
    // list 9, 3 in list 63, 4 to 15 in the free list, 16 and 17 in lists[0], 18 in lists[2] and 19
    // in lists[3]. The refusal cases below build on these numbers, so a change here must be
    // carried over to them.
    TakeEventFileContent c = EmptyTakeEvents(20);
    for (size_t i = 0; i < c.rawHeader.size(); ++i) c.rawHeader[i] = uint8_t(0x30 + i);
    c.clusterSize = 0x4000;
    c.header56 = 0x01020304;
    c.header60 = 0xCAFEBABE;
    AddTakes(c, 0, {{0, 3000, 1, 0, 0, 2}, {3000, 200, 60, 5, 0x20, 2}});
    AddTakes(c, 9, {{500, 1000, 80, 0, 0, 2, 3}});
    AddTakes(c, 63, {{10, 10, 90}});
    // Entries 0 to 3 are in virtual tracks; share out the rest.
    std::vector<uint16_t> free;
    for (uint16_t i = 4; i < 16; ++i) free.push_back(i);
    LinkEntries(c, c.lists[1], free);
    LinkEntries(c, c.lists[0], {16, 17});
    LinkEntries(c, c.lists[2], {18});
    LinkEntries(c, c.lists[3], {19});
    c.entries[16].flags = 0xa0;
    c.entries[17].group = 9;
    // Each entry gets its own reserved values, so that one lost, zeroed or moved to another entry
    // shows up in a comparison.
    for (uint16_t i = 0; i < 20; ++i) {
        c.entries[i].reserved = uint16_t(0x1100 + i);
        c.entries[i].reserved2 = 0xDEAD0000u + i;
    }
    for (size_t k = 0; k < 4; ++k) c.lists[k].reserved = uint16_t(0x700 + k);
    for (size_t s = 0; s < c.trackLists.size(); ++s) c.trackLists[s].reserved = uint16_t(0x800 + s);
    c.trailing = {1, 2, 3, 4, 5, 0xFF};
    return c;
}

class TakeEventFileTest : public testing::Test {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override { FM::ResetTestSeams(); }

    // Copies nothing ahead of time: the table is built from `record` as it stands at the call, so
    // a test that wants other codes has to set them first.
    CTakeEventTable Table() const { return CTakeEventTable(volume.Ref(), "Mesval:Qv0", record, 0); }
    std::vector<std::string> RedoFiles() const { return QVTest::RedoFilesOf(volume.Ref(), "Mesval:Qv0", 1); }
    std::string Rel(const char* name) const { return std::string(kSongRel) + "/" + name; }
    void Write(const TakeEventFileContent& content) {
        QVTest::WriteTakeEventFile(volume.Folder().HostPath(kSongRel), content);
    }
    Bytes OnCard(const char* name = "TAKE_EVT.QV0") const { return volume.Folder().ReadFile(Rel(name)); }
    // A song-information file of 128 bytes, its flag byte 1.
    void WriteSongInfo() {
        // The filler differs from both flag values, so a stray write to any other byte is noticed.
        Bytes bytes(128, 0x5A);
        bytes[kFlagByte] = 1;
        volume.Folder().WriteFile(Rel("SONGINF2.QV0"), bytes);
    }

    // Opening song 1 through the core, on a card listing it with these
    // codes, fails with "Failed to read song.".
    void ExpectSongUnreadable(uint8_t rateCode, uint8_t modeCode) {
        QVTest::TestCard card(volume);
        card.AddSong(1, 1, rateCode, modeCode);
        CConverterCore core;
        core.volume = volume.Ref();
        core.folder = QVTest::TestCard::kDataFolder;
        // The card has to open without error, so that the failure below belongs to the song alone.
        ASSERT_TRUE(core.OpenCard());
        EXPECT_FALSE(core.OpenSong(1));
        EXPECT_EQ(core.lastError, kErrReadSong);
        EXPECT_EQ(core.song, nullptr);
    }

    QVTest::TestVolume volume;
    SongInfo record = Record();
};

TEST_F(TakeEventFileTest, LoadReadsTheTableAsTheFileHoldsIt) {
    TakeEventFileContent c = RichContent();
    c.trackCount = 4;  // the file's counts replace the record's
    // 4 tracks of 8 virtual tracks make 32 lists. List 63 falls away and its entry 3 is then in no
    // list, which Load accepts.
    c.trackLists.resize(32);
    c.trackLists[5] = {3, 3, 0, 0};  // count 0: empty although it names an entry
    Write(c);

    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());

    EXPECT_EQ(table.trackCount, 4);
    EXPECT_EQ(table.vtrackCount, 8);
    EXPECT_EQ(table.record.trackCount, 8);
    EXPECT_EQ(table.clusterSize, 0x4000u);
    EXPECT_EQ(table.eventCount, 20);
    // Load does not derive the counter from the entries, although entry 17 carries group 9.
    EXPECT_EQ(table.groupCounter, 0);
    ASSERT_EQ(table.trackLists.size(), 32u);
    EXPECT_EQ(table.trackLists, c.trackLists);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(table.lists[k], c.lists[k]) << k;
    EXPECT_EQ(table.events, c.entries);
    std::bitset<64> used;
    // Only lists 0 and 9 are in use: list 5 has a count of 0 and list 63 lies beyond the 32 that
    // were loaded.
    used.set(0).set(9);
    EXPECT_EQ(table.usedTracks, used);
    EXPECT_EQ(table.GetExtent(0), (BlockRange{0, 3000}));
    EXPECT_EQ(FM::OpenForkCount(), 0);
}

TEST_F(TakeEventFileTest, AFileWithoutEntriesGivesAnEmptyPool) {
    Write(EmptyTakeEvents(0));
    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());
    EXPECT_TRUE(table.events.empty());
    // With no entries to give away, the free list has to name none; index 0 would already be past
    // the pool.
    EXPECT_EQ(table.lists[kFreeList], (TakeListHead{kNoEntry, kNoEntry, 0, 0}));
    EXPECT_TRUE(table.usedTracks.none());
}

TEST_F(TakeEventFileTest, SavingAnUnchangedTableRewritesTheSameBytes) {
    Write(RichContent());
    const Bytes before = OnCard();
    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());

    // The argument is a set of bits: 2 writes the table, 1 clears the flag byte in the
    // song-information file, and 3 does both. With 2 alone no song-information file is needed, and
    // this test has none.
    ASSERT_TRUE(table.Save(2));

    EXPECT_EQ(OnCard(), before);
    CTakeEventTable again = Table();
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.events, table.events);
    EXPECT_EQ(again.trackLists, table.trackLists);
    EXPECT_EQ(FM::OpenForkCount(), 0);
}

TEST_F(TakeEventFileTest, SavingAddedTakesKeepsTheHeaderTheLengthAndTheTrailingBytes) {
    Write(RichContent());
    WriteSongInfo();
    const Bytes before = OnCard();
    const Bytes infoBefore = OnCard("SONGINF2.QV0");
    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());
    table.groupCounter = 10;
    TakeEntry take;
    take.track = 0;
    take.vtrack = 0;
    // The new take covers 100 to 5100 and so overlaps both takes already in list 0, which makes
    // AddEvent change more than one entry.
    take.position = 100;
    take.length = 5000;
    take.take = 123;
    ASSERT_TRUE(table.AddEvent(take));

    ASSERT_TRUE(table.Save(3));

    const Bytes after = OnCard();
    // Added takes use entries from the pool of 20, so the file cannot grow.
    ASSERT_EQ(after.size(), before.size());
    // The 64 header bytes stay as they were, even though groupCounter was set to 10 above.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 64, after.begin()));
    EXPECT_TRUE(std::equal(before.end() - 6, before.end(), after.end() - 6));
    EXPECT_NE(after, before);
    CTakeEventTable reloaded = Table();
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.events, table.events);
    EXPECT_EQ(reloaded.trackLists, table.trackLists);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(reloaded.lists[k], table.lists[k]) << k;

    Bytes info = OnCard("SONGINF2.QV0");
    EXPECT_EQ(info[kFlagByte], 0);
    // Putting the flag back lets one comparison prove that no other byte changed.
    info[kFlagByte] = 1;
    EXPECT_EQ(info, infoBefore);
}

TEST_F(TakeEventFileTest, SaveClearsTheFlagByteOfTheSongsModel) {
    // Model index 0 keeps its flag at byte 113 of "SONGINFO.QV0".
    record.modelIndex = 0;
    // The record now says 4 tracks while the file says 8; the counts that matter are the file's.
    record.trackCount = 4;
    Write(RichContent());
    Bytes info(128, 0x5A);
    volume.Folder().WriteFile(Rel("SONGINFO.QV0"), info);
    const Bytes events = OnCard();
    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());

    ASSERT_TRUE(table.Save(1));

    // The byte held the filler 0x5A, so a 0 here can only come from the save.
    info[113] = 0;
    EXPECT_EQ(OnCard("SONGINFO.QV0"), info);
    EXPECT_EQ(OnCard(), events);
    EXPECT_FALSE(volume.Folder().Exists(Rel("SONGINF2.QV0")));
}

// ---------------------------------------------------------------- refusals

struct RefusedCase {
    const char* name;
    std::function<void(TakeEventFileContent&)> damage;
};

TEST_F(TakeEventFileTest, LoadRefusesATableItCannotUseSafely) {
    // Apart from the last, where the file ends early, the cases give Load a file of full length
    // whose contents are wrong.
    const RefusedCase cases[] = {
        {"seven virtual tracks", [](auto& c) { c.vtrackCount = 7; }},
        {"nine virtual tracks", [](auto& c) { c.vtrackCount = 9; }},
        {"no tracks", [](auto& c) { c.trackCount = 0; }},
        {"nine tracks",
         [](auto& c) {
             c.trackCount = 9;
             // 9 tracks of 8 lists make 72, so the file agrees with its own header and only the
             // track count itself can be refused.
             c.trackLists.resize(72);
         }},
        {"cluster size 63", [](auto& c) { c.clusterSize = 63; }},
        {"cluster size 65536", [](auto& c) { c.clusterSize = 65536; }},
        {"cluster size 0", [](auto& c) { c.clusterSize = 0; }},
        {"list head first past the pool", [](auto& c) { c.lists[1].first = 20; }},
        {"list head last past the pool", [](auto& c) { c.trackLists[9].last = 0x8000; }},
        {"empty list naming an entry past the pool",
         [](auto& c) {
             // Indexes are checked even when the count is 0. An empty list may name an entry
             // inside the pool, as list 5 does in the load test, but not one outside it.
             c.lists[3] = {25, 25, 0, 0};
         }},
        {"prev past the pool", [](auto& c) { c.entries[5].prev = 20; }},
        {"next past the pool in a listed entry", [](auto& c) { c.entries[15].next = 21; }},
        {"count above the walk", [](auto& c) { c.trackLists[0].count = 3; }},
        {"count below the walk", [](auto& c) { c.lists[1].count = 11; }},
        {"count above the pool", [](auto& c) { c.lists[1].count = 40; }},
        {"last is not where the walk ends", [](auto& c) { c.trackLists[0].last = 0; }},
        {"a cycle", [](auto& c) { c.entries[15].next = 4; }},
        {"a cycle behind a large count",
         [](auto& c) {
             // Here the count would allow 65535 steps round the loop, so the count alone cannot be
             // trusted to limit the walk.
             c.entries[15].next = 4;
             c.lists[1].count = 0xFFFF;
         }},
        {"a list running into another", [](auto& c) { c.entries[19].next = 4; }},
        {"list 3 holding the free list's tail",
         [](auto& c) {
             // Taken alone this list is sound: one entry, which is also its end. It is refused
             // because entry 15 already belongs to the free list.
             c.lists[3] = {15, 15, 1, 0};
         }},
        {"a virtual track sharing the free list's tail",
         [](auto& c) {
             // The walk 2, 15 agrees with both the count and the last entry, so again only the
             // shared entry gives it away.
             c.entries[2].next = 15;
             c.trackLists[9] = {2, 15, 2, 0};
         }},
        {"one file entry fewer than the header says",
         [](auto& c) {
             // The header goes on saying 20 while the file holds 19 entries; the trailing bytes go
             // too, so that nothing follows the last one.
             c.entries.pop_back();
             c.trailing.clear();
             c.eventCount = 20;
         }},
    };
    for (const RefusedCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        TakeEventFileContent c = RichContent();
        rc.damage(c);
        Write(c);
        CTakeEventTable table = Table();
        EXPECT_FALSE(table.Load());
        // The same refusal seen through the core: it has to end in an error message and no song,
        // not in a half-loaded one.
        ExpectSongUnreadable(record.rateCode, record.modeCode);
        EXPECT_EQ(FM::OpenForkCount(), 0);
    }
}

TEST_F(TakeEventFileTest, LoadRefusesShortFilesAndBadSongCodes) {
    const Bytes good = QVTest::TakeEventFileBytes(RichContent());
    struct Case {
        const char* name;
        size_t length;
        uint8_t rateCode, modeCode;
    };
    // The header and the four list heads take 96 bytes, the 64 virtual track lists 8 bytes each
    // and the 20 entries 32 bytes each, 1248 in all. The 6 trailing bytes of `good` are not part
    // of it.
    const size_t full = 96 + 64 * 8 + 20 * 32;
    const Case cases[] = {
        {"empty file", 0, 1, 2},
        {"header only", 63, 1, 2},
        {"cut in the list heads", 100, 1, 2},
        {"last entry one byte short", full - 1, 1, 2},
        {"recording mode 5", good.size(), 1, 5},
        {"sample rate 3", good.size(), 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        volume.Folder().WriteFile(Rel("TAKE_EVT.QV0"), Bytes(good.begin(), good.begin() + c.length));
        record.rateCode = c.rateCode;
        record.modeCode = c.modeCode;
        CTakeEventTable table = Table();
        EXPECT_FALSE(table.Load());
        ExpectSongUnreadable(c.rateCode, c.modeCode);
    }
    record = Record();
    volume.Folder().WriteFile(Rel("TAKE_EVT.QV0"), Bytes(good.begin(), good.begin() + full));
    EXPECT_TRUE(Table().Load()) << "a file of exactly the table's length";
}

TEST_F(TakeEventFileTest, LoadFailsWithoutTheFile) {
    CTakeEventTable table = Table();
    // At this point even the song folder is missing; the second attempt below has the folder but
    // no file.
    EXPECT_FALSE(table.Load());
    volume.Folder().MakeFolder(kSongRel);
    EXPECT_FALSE(table.Load());
    EXPECT_FALSE(volume.Folder().Exists(Rel("TAKE_EVT.QV0")));
}

// ---------------------------------------------------------------- save failures

TEST_F(TakeEventFileTest, SaveNeverCreatesAMissingFile) {
    Write(RichContent());
    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());

    // No song-information file: nothing is written at all.
    const Bytes events = OnCard();
    // Asked for both parts, Save must find the song-information file missing before it touches the
    // table, or the two would disagree.
    EXPECT_FALSE(table.Save(3));
    EXPECT_FALSE(volume.Folder().Exists(Rel("SONGINF2.QV0")));
    EXPECT_EQ(OnCard(), events);

    // No take-event file.
    WriteSongInfo();
    ASSERT_EQ(std::remove(volume.Folder().HostPath(Rel("TAKE_EVT.QV0")).c_str()), 0);
    EXPECT_FALSE(table.Save(2));
    EXPECT_FALSE(volume.Folder().Exists(Rel("TAKE_EVT.QV0")));

    // A model without a song-information file.
    Write(RichContent());
    // Changed in the loaded table, since Save picks the song-information file by the table's own
    // record.
    table.record.modelIndex = 7;
    EXPECT_FALSE(table.Save(1));
    EXPECT_EQ(FM::OpenForkCount(), 0);
}

TEST_F(TakeEventFileTest, SaveRefusesAFileThatNoLongerHoldsTheTablesLayout) {
    Write(RichContent());
    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());
    // The file is swapped while the table keeps its old layout of 8 tracks and 20 entries. Writing
    // the table over it would overrun or misplace lists and entries, so Save has to compare the
    // layouts first.
    const std::function<void(TakeEventFileContent&)> changes[] = {
        [](auto& c) {
            c.entries.resize(21);
            c.eventCount = 21;
        },
        [](auto& c) { c.trackCount = 4; },
        [](auto& c) {
            c.trailing.clear();
            c.entries.pop_back();
            c.eventCount = 20;
        },
    };
    for (const auto& change : changes) {
        TakeEventFileContent c = RichContent();
        change(c);
        Write(c);
        const Bytes before = OnCard();
        EXPECT_FALSE(table.Save(2));
        EXPECT_EQ(OnCard(), before);
    }
}

TEST_F(TakeEventFileTest, SaveWritesTheTableInOneWrite) {
    // Larger than the stream's window: a killed process must find the old
    // table or the new one, never a mix of both.
    TakeEventFileContent c = EmptyTakeEvents(400);
    // 400 entries make a table of 96 + 512 + 12800 = 13408 bytes.
    AddTakes(c, 3, {{0, 100}, {200, 100}});
    Write(c);
    CTakeEventTable table = Table();
    ASSERT_TRUE(table.Load());
    TakeEntry take;
    take.vtrack = 3;
    take.length = 50;
    ASSERT_TRUE(table.AddEvent(take));
    // Leaves out the calls made by Load, so the count below is that of the save alone.
    FM::ResetCounters();

    ASSERT_TRUE(table.Save(2));

    // One for the redo record on the computer, one for the table.
    EXPECT_EQ(FM::Counters()[FM::Op::Write], 2u);
    // The redo record has done its work once the table is written, and a successful save removes
    // it.
    EXPECT_EQ(RedoFiles(), std::vector<std::string>{});
    CTakeEventTable reloaded = Table();
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.events, table.events);
}

TEST_F(TakeEventFileTest, SaveReportsAFailedWriteOrClose) {
    struct Case {
        const char* name;
        FM::Op op;
        bool last;  // the table's call, the save's last of its kind; else the first, the redo record's
        // -1 fails the call with nothing written; 100 lets that many bytes through before the
        // failure.
        int64_t partialBytes;
        bool fileUnchanged;
    };
    const Case cases[] = {
        {"redo record write", FM::Op::Write, false, -1, true},
        {"redo record written in part", FM::Op::Write, false, 100, true},
        {"write", FM::Op::Write, true, -1, true},
        {"short write", FM::Op::Write, true, 100, false},
        {"close", FM::Op::Close, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(RichContent());
        const Bytes before = OnCard();
        CTakeEventTable table = Table();
        ASSERT_TRUE(table.Load());
        table.lists[2].reserved = 0x4242;  // something to write
        FM::ResetTestSeams();
        // A trial run on a copy shows how many calls of this kind a whole save makes. The last of
        // them is the table's own, and its number is then used to arm the failure. The file is
        // written anew afterwards, since the trial has changed it.
        ASSERT_TRUE(CTakeEventTable(table).Save(2));
        const uint64_t calls = FM::Counters()[c.op];
        Write(RichContent());
        FM::ResetTestSeams();
        FM::FailNthCall(c.op, c.last ? calls : 1, FM::ioErr, c.partialBytes);
        EXPECT_FALSE(table.Save(2));
        FM::ResetTestSeams();
        EXPECT_EQ(FM::OpenForkCount(), 0);
        // No buffered byte reaches the file after a failed write.
        if (c.fileUnchanged) {
            EXPECT_EQ(OnCard(), before);
        }
        // The table is written over the old one in place, so even a write that stops after 100
        // bytes leaves the length alone.
        EXPECT_EQ(OnCard().size(), before.size());
        // A record is left only where the table may be torn.
        if (!c.last) {
            EXPECT_EQ(RedoFiles(), std::vector<std::string>{});
        }
        // A record left by a torn table would otherwise still be there in the next case, which may
        // expect none.
        QVTest::RemoveRedoFilesOf(volume.Ref(), "Mesval:Qv0", 1);
    }
}

TEST(TakeEventFileReadOnly, SaveFailsOnAWriteProtectedCard) {
    QVTest::TestVolume volume({.name = "", .readOnly = true, .capacity = std::nullopt});
    // The file is placed through the host path, because the volume itself refuses writes.
    QVTest::WriteTakeEventFile(volume.Folder().HostPath(kSongRel), RichContent());
    CTakeEventTable table(volume.Ref(), "Mesval:Qv0", Record(), 0);
    ASSERT_TRUE(table.Load());
    const Bytes before = volume.Folder().ReadFile(std::string(kSongRel) + "/TAKE_EVT.QV0");
    EXPECT_FALSE(table.Save(2));
    EXPECT_EQ(volume.Folder().ReadFile(std::string(kSongRel) + "/TAKE_EVT.QV0"), before);
}

// The record writers lay a list head and an entry out as the file holds them,
// little-endian in field order, on a stream and into the save's buffer
// alike, and the readers take them back.
TEST(TakeEventRecords, WrittenInFieldOrderAndReadBack) {
    QVTest::TestVolume vol;
    // No two bytes of the head are alike, and the same holds within the entry, so swapped fields
    // or a wrong byte order cannot go unnoticed.
    const TakeListHead head{.first = 0x0102, .last = 0x0304, .count = 0x0506, .reserved = 0x0708};
    const TakeEntry entry{.track = 1,
                          .vtrack = 2,
                          .flags = 3,
                          .modeCode = 4,
                          .group = 0x0506,
                          .prev = 0x0708,
                          .next = 0x090A,
                          .reserved = 0x0B0C,
                          .take = 0x10111213,
                          .offset = 0x14151617,
                          .position = 0x18191A1B,
                          .length = 0x1C1D1E1F,
                          .reserved2 = 0x20212223};
    {
        CByteOrderStream out(CByteOrderStream::kLittleEndian);
        ASSERT_EQ(
            out.stream.Open(vol.Ref(), ":REC", CForkStream::kOut | CForkStream::kBinary, kCardFileType, kCardCreator),
            CForkStream::kOpened);
        EXPECT_TRUE(WriteTakeListHead(head, out));
        EXPECT_TRUE(WriteTakeEntry(entry, out));
        out.stream.Close();
    }
    // 8 bytes for the head and 32 for the entry; 0x0102, for instance, is stored as 02 01.
    const Bytes expected = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07,                          // head
                            1,    2,    3,    4,    0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B,  // entry
                            0x13, 0x12, 0x11, 0x10, 0x17, 0x16, 0x15, 0x14, 0x1B, 0x1A, 0x19, 0x18,
                            0x1F, 0x1E, 0x1D, 0x1C, 0x23, 0x22, 0x21, 0x20};
    EXPECT_EQ(vol.Folder().ReadFile("REC"), expected);
    Bytes buffer;
    // These overloads append to the buffer, so the entry follows the head just as it does in the
    // file.
    WriteTakeListHead(head, buffer);
    WriteTakeEntry(entry, buffer);
    EXPECT_EQ(buffer, expected);

    CByteOrderStream in(CByteOrderStream::kLittleEndian);
    ASSERT_EQ(in.stream.Open(vol.Ref(), ":REC", CForkStream::kIn, kCardFileType, kCardCreator), CForkStream::kOpened);
    TakeListHead readHead;
    TakeEntry readEntry;
    EXPECT_TRUE(ReadTakeListHead(readHead, in));
    EXPECT_TRUE(ReadTakeEntry(readEntry, in));
    EXPECT_EQ(readHead, head);
    EXPECT_EQ(readEntry, entry);
    // A further record is not there.
    EXPECT_FALSE(ReadTakeListHead(readHead, in));
    in.stream.Close();
}

}  // namespace
}  // namespace QVLib::QV
