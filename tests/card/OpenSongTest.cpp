// Opening a song of the card's list through the converter core.
#include <gtest/gtest.h>

#include <cstdio>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "support/SongCardWriter.h"
#include "support/TakeEventWriter.h"
#include "support/TestVolume.h"

namespace QVLib::QV {
namespace {

using QVTest::TakeEventFileContent;

// Fixture for the tests that need an opened card. MakeCard writes two songs, opens the card on
// `core` and keeps the songs' host paths, so that a test can damage or delete their files without
// the core knowing.
class OpenSongTest : public testing::Test {
protected:
    // A card with songs 1 and 2, each with a take-event file.
    void MakeCard(const QVTest::TestVolume& vol) {
        QVTest::TestCard card(vol);
        TakeEventFileContent c = QVTest::EmptyTakeEvents(10);
        QVTest::AddTakes(c, 12, {{100, 3000}});
        song1 = vol.Folder().HostPath(card.AddSong(1, 1, 1, 2));
        QVTest::WriteTakeEventFile(song1, c);
        song2 = vol.Folder().HostPath(card.AddSong(2, 0, 0, 0));
        QVTest::WriteTakeEventFile(song2, QVTest::EmptyTakeEvents(4, 4, 8));
        // OpenCard works from the core's volume and folder, so both are set first. It fills the
        // song list in which OpenSong looks up numbers.
        core.volume = vol.Ref();
        core.folder = QVTest::TestCard::kDataFolder;
        ASSERT_TRUE(core.OpenCard());
    }

    QVTest::TestVolume volume;
    CConverterCore core;
    std::string song1, song2;
};

TEST_F(OpenSongTest, OpensTheSongsTable) {
    MakeCard(volume);
    // A stale error, so that the 0 expected below shows that a successful OpenSong clears it.
    core.lastError = 99;

    ASSERT_TRUE(core.OpenSong(1));

    EXPECT_EQ(core.lastError, 0);
    ASSERT_NE(core.song, nullptr);
    EXPECT_EQ(core.song->record, core.songList->at(1));
    EXPECT_EQ(core.song->GetBitsPerSample(), 6);
    EXPECT_TRUE(core.song->IsTrackUsed(12));
    EXPECT_EQ(core.song->usedTracks.count(), 1u);
    // The take starts at block 100 and is 3000 blocks long, so the range ends at 100 + 3000 =
    // 3100, one past its last block.
    EXPECT_EQ(core.song->GetExtent(12), (BlockRange{100, 3100}));

    ASSERT_TRUE(core.OpenSong(2));
    EXPECT_EQ(core.song->record.songNumber, 2);
    EXPECT_EQ(core.song->trackCount, 4);
}

TEST_F(OpenSongTest, FailuresLeaveNoSong) {
    MakeCard(volume);
    struct Case {
        const char* name;
        uint16_t number;
        int32_t error;
    };
    // Song 2's take-event file is damaged, song 3 is not on the card.
    TakeEventFileContent damaged = QVTest::EmptyTakeEvents(4, 4, 8);
    damaged.entries[3].next = 0;
    QVTest::WriteTakeEventFile(song2, damaged);
    const Case cases[] = {
        {"not in the list", 3, kErrInvalidSongNumber},
        {"damaged take-event file", 2, kErrReadSong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Song 1 is opened again in each round, so the null song afterwards shows that the failed
        // call dropped it.
        ASSERT_TRUE(core.OpenSong(1));
        EXPECT_FALSE(core.OpenSong(c.number));
        EXPECT_EQ(core.lastError, c.error);
        EXPECT_EQ(core.song, nullptr);
    }

    // Song 1 is still in the list, so this failure comes from its missing take-event file and not
    // from its number.
    ASSERT_EQ(std::remove((song1 + "/TAKE_EVT.QV0").c_str()), 0);
    EXPECT_FALSE(core.OpenSong(1));
    EXPECT_EQ(core.lastError, kErrReadSong);

    // The file is still missing too, so the different error shows that the number is looked up
    // before the song's files are read.
    core.songList.reset();
    EXPECT_FALSE(core.OpenSong(1));
    EXPECT_EQ(core.lastError, kErrInvalidSongNumber);
}

TEST_F(OpenSongTest, WithoutACardThePreviousSongStaysOpen) {
    MakeCard(volume);
    ASSERT_TRUE(core.OpenSong(1));
    const std::string diskInfo = volume.Folder().HostPath("Mesval/Qv0/DISKINF2.QV0");
    // Without the disk-information file the card is no longer recognised. That check has to come
    // before the open song is given up, or song 1 would be gone below.
    ASSERT_EQ(std::remove(diskInfo.c_str()), 0);

    EXPECT_FALSE(core.OpenSong(2));

    EXPECT_EQ(core.lastError, kErrNotCard);
    ASSERT_NE(core.song, nullptr);
    EXPECT_EQ(core.song->record.songNumber, 1);
}

TEST(OpenSongReadOnly, AWriteProtectedCardOpensItsSongs) {
    QVTest::TestVolume volume({.name = "", .readOnly = true, .capacity = std::nullopt});
    QVTest::TestCard card(volume);
    QVTest::WriteTakeEventFile(volume.Folder().HostPath(card.AddSong(5)), QVTest::EmptyTakeEvents(3));
    CConverterCore core;
    core.volume = volume.Ref();
    core.folder = QVTest::TestCard::kDataFolder;
    ASSERT_TRUE(core.OpenCard());

    EXPECT_TRUE(core.OpenSong(5));
    EXPECT_EQ(core.lastError, 0);
    ASSERT_NE(core.song, nullptr);
    // Opening needs no write access but saving does, so Save has to report the failure.
    EXPECT_FALSE(core.song->Save(2)) << "the card cannot be written";
}

}  // namespace
}  // namespace QVLib::QV
