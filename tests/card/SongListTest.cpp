/*
 * Checks how a card's song folders become a numbered list, first by calling ReadSongList directly
 * and then through CConverterCore::OpenCard. The scan goes through the data folder, takes a number
 * from each qualifying folder name, and reads that folder's song information into the entry for
 * the number. One unreadable song empties the list and fails the scan, while folders that merely
 * do not qualify are passed over. OpenCard first checks that the volume is a card: if it is not,
 * the old list stays, but if the scan fails, the list is removed.
 */
#include "card/SongListScan.h"

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SongCardWriter.h"
#include "support/TestVolume.h"

namespace {

using namespace QVLib::QV;
using QVTest::Bytes;
using QVTest::SongFolderSpec;
using QVTest::SongInfoSpec;

// Cuts the blank padding from the stored name. For a name of blanks alone, find_last_not_of gives
// npos, npos + 1 wraps to 0 and the result is empty.
std::string SongName(const SongInfo& song) {
    std::string name(song.name.data(), song.name.size());
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

// The song's name tells the tests which folder or file an entry was read from, since the number
// alone cannot.
SongInfoSpec Named(const std::string& name, int row = 1) {
    SongInfoSpec spec;
    spec.modelRow = row;
    spec.songName = name;
    return spec;
}

// Scans a card into `list`, which outlives the single scan. Tests put an entry in it beforehand to
// see whether a failed scan clears it.
class SongListScan : public ::testing::Test {
protected:
    bool Scan() { return ReadSongList(CSongFolderName(0), vol.Ref(), QVTest::TestCard::kDataFolder, list); }
    // Returns the list's keys in their order and checks on the way that each record carries the
    // number it is filed under.
    std::vector<uint16_t> Numbers() const {
        std::vector<uint16_t> numbers;
        for (const auto& [number, song] : list) {
            EXPECT_EQ(song.songNumber, number);
            numbers.push_back(number);
        }
        return numbers;
    }

    QVTest::TestVolume vol;
    QVTest::TestCard card{vol};
    SongList list;
};

TEST_F(SongListScan, ListsSongsInNumberOrderWithTheirCodes) {
    card.AddSong(2, 0, 2, 4);
    card.AddSong(1, 1, 1, 3);
    ASSERT_TRUE(Scan());
    // The songs were added as 2, then 1, so this order comes from the list. The check must also
    // come before the lookups below, because list[n] would insert an empty record for a missing
    // song.
    ASSERT_EQ(Numbers(), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(list[1].modelIndex, 1);
    EXPECT_EQ(list[1].rateCode, 1);
    EXPECT_EQ(list[1].modeCode, 3);
    EXPECT_EQ(list[1].trackCount, 8);
    EXPECT_EQ(list[2].modelIndex, 0);
    EXPECT_EQ(list[2].rateCode, 2);
    EXPECT_EQ(list[2].modeCode, 4);
    EXPECT_EQ(list[2].trackCount, 4);
    EXPECT_EQ(list[2].vtrackCount, 8);
}

// A name needs the SONG prefix and the .QV0 suffix, in either case, and enough characters between
// them: SONG1.QV0 is too short. Other characters among the digits do not disqualify it, so
// SONG0005AB.QV0 counts as 5 and SONG0A12.QV0 as 12. The folder name sets the number.
TEST_F(SongListScan, QualifyingNames) {
    card.AddSong(1, Named("one"), SongFolderSpec::Named("SONGS"));
    card.AddSong(1, Named("one"), SongFolderSpec::Named("SONG1.QV0"));
    card.AddSong(3, Named("three"), SongFolderSpec::Named("SONG0003.QVX"));
    card.AddSong(8, Named("eight"), SongFolderSpec::Named("XSONG0008.QV0"));
    card.AddSong(5, Named("five"), SongFolderSpec::Named("SONG0005AB.QV0"));
    card.AddSong(12, Named("twelve"), SongFolderSpec::Named("SONG0A12.QV0"));
    card.AddSong(9, Named("nine"), SongFolderSpec::Named("Song0009.Qv0"));
    // A song folder without a song-information file, and a file named like a song folder.
    vol.Folder().MakeFolder(card.DataFolder() + "/SONG0010.QV0");
    // The contents are valid song information, so song 11 is missing from the list just because
    // its name belongs to a file, not a folder.
    vol.Folder().WriteFile(card.DataFolder() + "/SONG0011.QV0", QVTest::SongInfoBytes(Named("file")));
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Numbers(), (std::vector<uint16_t>{5, 9, 12}));
    EXPECT_EQ(SongName(list[5]), "five");
    EXPECT_EQ(SongName(list[9]), "nine");
    EXPECT_EQ(SongName(list[12]), "twelve");

    // Song 5's other files are looked for under the rebuilt folder name, which this card lacks.
    CTakeEventFile events(0);
    EXPECT_FALSE(events.Open(vol.Ref(), QVTest::TestCard::kDataFolder, 5, QVLib::CForkStream::kIn));
    EXPECT_EQ(events.path, ":Mesval:Qv0:SONG0005.QV0:TAKE_EVT.QV0");
}

TEST_F(SongListScan, LaterDuplicateWins) {
    // The volume lists names by their upper-case form, then by bytes.
    card.AddSong(7, Named("first"), SongFolderSpec::Named("SONG0007.QV0"));
    card.AddSong(7, Named("second"), SongFolderSpec::Named("SONG0007XY.QV0"));
    // In upper case the three names sort as SONG0007.QV0, SONG0007XY.QV0, SONG0007XZ.QV0, as the
    // dot comes before X. This folder is read last and replaces the entries of the other two.
    card.AddSong(7, Named("third"), SongFolderSpec::Named("song0007xz.qv0"));
    ASSERT_TRUE(Scan());
    ASSERT_EQ(Numbers(), (std::vector<uint16_t>{7}));
    EXPECT_EQ(SongName(list[7]), "third");
}

TEST_F(SongListScan, WhichSongInformationFileIsRead) {
    const std::string both = card.AddSong(1, Named("from INF2", 1));
    // With both files present SONGINF2.QV0 is read. SONGINFO.QV0 serves when it is the one there,
    // as for song 2.
    vol.Folder().WriteFile(both + "/SONGINFO.QV0", QVTest::SongInfoBytes(Named("from INFO", 0)));
    card.AddSong(2, Named("only INFO", 0));
    // The file names need not follow the model table: the model comes from the contents.
    card.AddSong(3, Named("row 0 in INF2", 0), SongFolderSpec::WithInfoFile("SONGINF2.QV0"));
    ASSERT_TRUE(Scan());
    ASSERT_EQ(Numbers(), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(SongName(list[1]), "from INF2");
    EXPECT_EQ(list[1].modelIndex, 1);
    EXPECT_EQ(SongName(list[2]), "only INFO");
    EXPECT_EQ(list[2].modelIndex, 0);
    EXPECT_EQ(list[3].modelIndex, 0);
    EXPECT_EQ(list[3].trackCount, 4);
}

// The three row 2 songs store the same model name. The scan has to look for the parameter file in
// each folder itself and pass the answer on to the reading of the song information.
TEST_F(SongListScan, ParameterFileAndSignatureRefineRowTwo) {
    card.AddSong(1, Named("pocket", 2), SongFolderSpec::WithParameterFile());
    SongInfoSpec signed440 = Named("signed", 2);
    signed440.signature2 = true;
    card.AddSong(2, signed440);
    card.AddSong(3, Named("plain", 2));
    card.AddSong(4, Named("unknown", 7));
    ASSERT_TRUE(Scan());
    EXPECT_EQ(list[1].modelIndex, 5);
    EXPECT_EQ(list[2].modelIndex, 3);
    EXPECT_EQ(list[3].modelIndex, 2);
    EXPECT_EQ(list[4].modelIndex, 7);
    EXPECT_EQ(list[4].trackCount, 0);
    EXPECT_EQ(list[4].rateCode, kInvalidCode);
}

TEST_F(SongListScan, LowerCaseCard) {
    QVTest::TestVolume lowerVol;
    QVTest::TestCard lower(lowerVol, QVTest::TestCard::Options::LowerCase());
    lower.AddSong(4, Named("quiet", 2), SongFolderSpec::WithParameterFile());
    lower.AddSong(6, Named("old", 0));
    // The scan runs on the lower-case volume and not on the fixture's own, but fills the fixture's
    // list so that Numbers can be used.
    ASSERT_TRUE(ReadSongList(CSongFolderName(0), lowerVol.Ref(), QVTest::TestCard::kDataFolder, list));
    ASSERT_EQ(Numbers(), (std::vector<uint16_t>{4, 6}));
    EXPECT_EQ(SongName(list[4]), "quiet");
    EXPECT_EQ(list[4].modelIndex, 5) << "songprm.qv1 is found in lower case too";
    EXPECT_EQ(list[6].modelIndex, 0);
}

// The scan stops adding at kMaxSongs instead of failing. Folders come in name order, so of 150
// songs the first hundred, 1 to 100, are kept.
TEST_F(SongListScan, AtMostOneHundredSongs) {
    for (uint16_t n = 1; n <= 150; ++n) card.AddSong(n);
    ASSERT_TRUE(Scan());
    ASSERT_EQ(list.size(), kMaxSongs);
    EXPECT_EQ(list.begin()->first, 1);
    EXPECT_EQ(list.rbegin()->first, 100);
}

TEST_F(SongListScan, OneUnreadableSongFailsTheWholeList) {
    card.AddSong(1);
    SongInfoSpec broken;
    // Ten bytes are too few for song information. Songs 1 and 3 can be read, and still neither may
    // stay in the list.
    broken.length = 10;
    card.AddSong(2, broken);
    card.AddSong(3);
    // An entry from before the scan, which must not survive the failure.
    list[99] = SongInfo{};
    EXPECT_FALSE(Scan());
    EXPECT_TRUE(list.empty());
}

TEST_F(SongListScan, NoSongFolderFailsButUnqualifiedOnesGiveAnEmptyList) {
    // Only the disk-information file.
    list[99] = SongInfo{};
    EXPECT_FALSE(Scan());
    EXPECT_TRUE(list.empty());

    // A name that begins with SONG and a digit but does not qualify.
    vol.Folder().MakeFolder(card.DataFolder() + "/SONG1.QV0");
    // Such a name is enough for the scan to count as successful, though it adds no song. The
    // caller can thus tell a card with an empty list from a failed scan.
    EXPECT_TRUE(Scan());
    EXPECT_TRUE(list.empty());

    // No data folder at all.
    EXPECT_FALSE(ReadSongList(CSongFolderName(0), vol.Ref(), "Missing:Qv0", list));
}

// OpenCard as the application drives it: the volume and folder set on the
// core, then the card opened and its list read in place.
class OpenCardTest : public ::testing::Test {
protected:
    // Has to run before OpenCard, which takes the place to scan from these two members.
    void Point(const QVTest::TestVolume& volume) {
        core.volume = volume.Ref();
        core.folder = QVTest::TestCard::kDataFolder;
    }
    CConverterCore core;
};

TEST_F(OpenCardTest, ListsTheCardsSongs) {
    QVTest::TestVolume vol;
    QVTest::TestCard card(vol);
    card.AddSong(3, 0, 1, 2);
    card.AddSong(1, 1, 0, 0);
    Point(vol);
    // A stale error, which a successful OpenCard has to replace with kErrNone.
    core.lastError = kErrReadSong;
    ASSERT_TRUE(core.OpenCard());
    EXPECT_EQ(core.lastError, kErrNone);
    EXPECT_EQ(core.formatCode, 0u);
    ASSERT_TRUE(core.songList);
    ASSERT_EQ(core.songList->size(), 2u);
    EXPECT_EQ(core.songList->begin()->first, 1);
    EXPECT_EQ(core.songList->at(3).trackCount, 4);
    EXPECT_EQ(core.songList->at(3).modeCode, 2);

    // Opening again replaces the list with a fresh scan.
    card.AddSong(2);
    // Song 2 was added after the first opening, so the count of 3 shows that the old list of two
    // was not used again.
    ASSERT_TRUE(core.OpenCard());
    EXPECT_EQ(core.songList->size(), 3u);
}

TEST_F(OpenCardTest, LowerCaseCardOnACaseSensitiveHost) {
    QVTest::TestVolume vol;
    QVTest::TestCard card(vol, QVTest::TestCard::Options::LowerCase());
    const std::string folder = card.AddSong(4, 0, 2, 1);
    // These checks concern the test card itself: if it held upper-case names, the opening below
    // would say nothing about finding lower-case ones.
    ASSERT_EQ(folder, "mesval/qv0/song0004.qv0");
    ASSERT_TRUE(vol.Folder().Exists(folder + "/songinfo.qv0"));
    ASSERT_FALSE(vol.Folder().Exists("Mesval"));
    Point(vol);
    ASSERT_TRUE(core.OpenCard());
    ASSERT_EQ(core.songList->size(), 1u);
    EXPECT_EQ(core.songList->at(4).modelIndex, 0);
    EXPECT_EQ(core.songList->at(4).rateCode, 2);
}

TEST_F(OpenCardTest, WriteProtectedCardIsListed) {
    QVTest::TestVolume vol(QVTest::TestVolume::Options{"", true, std::nullopt});
    QVTest::TestCard card(vol);
    card.AddSong(1);
    Point(vol);
    ASSERT_TRUE(core.OpenCard());
    EXPECT_EQ(core.lastError, kErrNone);
    EXPECT_EQ(core.songList->size(), 1u);
}

TEST_F(OpenCardTest, NoCardLeavesTheListAlone) {
    QVTest::TestVolume vol;
    // With these options OpenCard does not accept the volume as a card, although a song folder is
    // there.
    QVTest::TestCard card(vol, QVTest::TestCard::Options{false, false});
    card.AddSong(1);
    Point(vol);
    core.songList = std::make_unique<SongList>();
    (*core.songList)[9] = SongInfo{};
    EXPECT_FALSE(core.OpenCard());
    EXPECT_EQ(core.lastError, kErrNotCard);
    ASSERT_TRUE(core.songList);
    // The card check comes before the scan, so the entry from before is still there. A failed scan
    // would have removed the list.
    EXPECT_EQ(core.songList->count(9), 1u);
}

// Every case has a valid card whose scan fails, so the error must be kErrReadSongList and not
// kErrNotCard. Each case gets its own volume and core, so nothing carries over from the one
// before.
TEST_F(OpenCardTest, ScanFailureIsErrorFiveWithNoList) {
    struct Case {
        const char* what;
        void (*build)(QVTest::TestCard&);
    };
    const Case cases[] = {
        {"only the disk-information file", [](QVTest::TestCard&) {}},
        {"no name of SONG and a digit",
         [](QVTest::TestCard& card) { card.AddSong(1, SongInfoSpec{}, SongFolderSpec::Named("SONGX001.QV0")); }},
        {"one song-information file of 10 bytes",
         [](QVTest::TestCard& card) {
             card.AddSong(1);
             SongInfoSpec broken;
             broken.length = 10;
             card.AddSong(2, broken);
             card.AddSong(3);
         }},
    };
    for (const auto& c : cases) {
        QVTest::TestVolume vol;
        QVTest::TestCard card(vol);
        c.build(card);
        CConverterCore fresh;
        fresh.volume = vol.Ref();
        fresh.folder = QVTest::TestCard::kDataFolder;
        // A list is set beforehand, so the null pointer below shows that the failed scan removed
        // it.
        fresh.songList = std::make_unique<SongList>();
        EXPECT_FALSE(fresh.OpenCard()) << c.what;
        EXPECT_EQ(fresh.lastError, kErrReadSongList) << c.what;
        EXPECT_FALSE(fresh.songList) << c.what;
    }
}

TEST_F(OpenCardTest, EmptyListIsNoFailure) {
    QVTest::TestVolume vol;
    QVTest::TestCard card(vol);
    card.AddSong(1, SongInfoSpec{}, SongFolderSpec::Named("SONG1.QV0"));
    Point(vol);
    ASSERT_TRUE(core.OpenCard());
    EXPECT_EQ(core.lastError, kErrNone);
    // The list exists but has no songs, in contrast to the null pointer after a failed scan.
    // Callers have to tell these two states apart.
    ASSERT_TRUE(core.songList);
    EXPECT_TRUE(core.songList->empty());
}

}  // namespace
