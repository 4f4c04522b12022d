// The converter facade over a real core and test cards: the texts it
// builds, opening cards and songs, and the alerts it shows or keeps back.
#include <algorithm>

#include "AppCard.h"
#include "AppFixture.h"
#include "card/ErrorMessages.h"
#include "support/WaveFileWriter.h"

// Runs the facade's functions against a fresh core in each test, answering alerts with item 1
// unless the test sets its own responder. Most tests follow one path: WriteCardSongs puts songs on
// the card volume, OpenCardVolume reads the song list, SelectSong opens one song by its place in
// that list, and the checks then read the result through the facade or straight from
// gConverterCore. That core is global, so a list, song or error code left by one call is still
// there for the next one in the same test.
class FacadeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        CreateConverterCore();
        UModalAlerts::SetTestResponder([](const UModalAlerts::AlertRecord&) { return int16_t(1); });
    }
    void TearDown() override {
        DisposeConverterCore();
        AppTest::TearDown();
    }

    // Gives the texts in the order they were recorded, since the last clearing. A test that checks
    // a single step therefore calls ClearRecordedAlerts before it.
    static std::vector<QString> AlertTexts() {
        std::vector<QString> texts;
        for (const auto& a : UModalAlerts::RecordedAlerts()) texts.push_back(a.text);
        return texts;
    }
    // Menu items count from 1, so the loop includes the count itself; an empty menu gives an empty
    // list.
    static std::vector<QString> Items(MenuHandle menu) {
        std::vector<QString> items;
        for (int16_t i = 1; i <= CountMenuItems(menu); ++i) items.push_back(GetMenuItemText(menu, i));
        return items;
    }

    QVTest::TestVolume card;
};

// The values sit on both sides of each new comma, such as 999 and 1,000. 4,294,967,296 is 2^32,
// the first value that needs more than 32 bits, and UINT64_MAX gives the longest text: 20 digits
// and 6 commas.
TEST_F(FacadeTest, ByteCountsHaveCommasBetweenGroupsOfThree) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {4294967296, "4,294,967,296"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) {
        // Old text in the string shows that the result replaces it; it must come back both as the
        // return value and in the argument.
        LStr255 text = "old";
        EXPECT_EQ(FormatByteCount(c.value, text).ToString(), c.text);
        EXPECT_EQ(text.ToString(), c.text);
    }
}

TEST_F(FacadeTest, SongMenuItemsAreZeroFilledNumbersAndNamesCutAt12BytesOrAZero) {
    MenuRecord menu;
    // With no song list the menu must still be emptied, or the items of an earlier card would
    // stay.
    AppendMenu(&menu, LStr255("left over"));
    EXPECT_TRUE(Items(BuildSongMenu(&menu)).empty()) << "no song list";

    // The songs are written out of number order. The explicit length 9 keeps the zero byte inside
    // the second name, which a plain literal would end at.
    WriteCardSongs(card, {{.number = 7, .name = "Demo"},
                          {.number = 12, .name = std::string("ABCD\0EFGH", 9)},
                          {.number = 3, .name = "A name longer than twelve"},
                          {.number = 1234, .name = "Caf\xE9 & <b>"}});
    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    // A long name stops after 12 bytes, "Demo" shows with 8 spaces up to 12, and the name with a
    // zero ends there without spaces. Byte E9 becomes one accented character.
    EXPECT_EQ(Items(BuildSongMenu(&menu)),
              (std::vector<QString>{"0003: A name longe", "0007: Demo        ", "0012: ABCD",
                                    QString::fromUtf8("1234: Caf\xC3\xA9 & <b>  ")}));
    EXPECT_EQ(Items(BuildSongMenu(&menu)).size(), 4u) << "rebuilt, not appended";
}

TEST_F(FacadeTest, HundredSongsGiveHundredItemsInNumberOrder) {
    std::vector<CardSong> songs;
    // Numbers run from 300 down to 3 in steps of 3, so neither the order of writing nor a song's
    // place in the list can pass for its number.
    for (uint16_t n = 100; n >= 1; --n) songs.push_back({.number = uint16_t(n * 3)});
    WriteCardSongs(card, songs);
    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    MenuRecord menu;
    std::vector<QString> items = Items(BuildSongMenu(&menu));
    ASSERT_EQ(items.size(), 100u);
    EXPECT_TRUE(items.front().startsWith("0003: "));
    EXPECT_TRUE(items.back().startsWith("0300: "));
    // Four zero-filled digits make text order the same as number order, so comparing the strings
    // is enough.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
}

// Takes are given by slot, track × 8 + virtual track: 9 is track 1, virtual track 1, counted from
// 0, and 63 is the last slot of the last track.
TEST_F(FacadeTest, SelectSongTakesPlacesFromTheFirstAndSaysNoSongBeyond) {
    WriteCardSongs(card, {{.number = 2, .takes = {0, 9}}, {.number = 5, .takes = {63}}, {.number = 9}});
    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    struct Case {
        int32_t position;
        bool opened;
        // A negative position opens the first song. With three songs, position 3 is the first one
        // beyond the end.
        uint16_t song;
    } cases[] = {{-1, true, 2}, {0, true, 2}, {1, true, 5}, {2, true, 9}, {3, false, 0}, {100, false, 0}};
    for (const Case& c : cases) {
        UModalAlerts::ClearRecordedAlerts();
        EXPECT_EQ(SelectSong(c.position, true), c.opened) << c.position;
        if (c.opened) {
            EXPECT_EQ(gConverterCore->song->record.songNumber, c.song);
            EXPECT_TRUE(AlertTexts().empty());
        } else {
            EXPECT_EQ(AlertTexts(), std::vector<QString>{"No song."});
        }
    }
    // Flags of the song last opened: song 9 has no takes.
    ASSERT_TRUE(SelectSong(0, false));
    EXPECT_TRUE(TrackHasData(0));
    EXPECT_TRUE(TrackHasData(9));
    EXPECT_FALSE(TrackHasData(1));
    EXPECT_FALSE(TrackHasData(63));
    // Slots run from 0 to 63; the numbers just outside answer false.
    EXPECT_FALSE(TrackHasData(-1));
    EXPECT_FALSE(TrackHasData(64));
    // Opening another song replaces the flags and does not add to them: slot 0 goes off as slot 63
    // comes on.
    ASSERT_TRUE(SelectSong(1, false));
    EXPECT_FALSE(TrackHasData(0));
    EXPECT_TRUE(TrackHasData(63));
}

TEST_F(FacadeTest, NoSongListOrAnEmptyOneSaysNoSongOnlyWhenReporting) {
    UModalAlerts::ClearRecordedAlerts();
    EXPECT_FALSE(SelectSong(0, false));
    EXPECT_FALSE(SelectSong(0, true));
    // A list that exists but holds no songs is a different state from the null list above, and
    // must give the same answer.
    gConverterCore->songList = std::make_unique<QVLib::QV::SongList>();
    EXPECT_FALSE(SelectSong(0, false));
    EXPECT_FALSE(SelectSong(-1, true));
    // One text for each of the two reporting calls; the silent calls leave none.
    EXPECT_EQ(AlertTexts(), (std::vector<QString>{"No song.", "No song."}));
}

TEST_F(FacadeTest, AFailedSongKeepsTheFlagsOfThePreviousOne) {
    WriteCardSongs(card, {{.number = 1, .takes = {5}}, {.number = 2, .takes = {6}}});
    // Only the second song's take file is spoiled, so the card still opens and the failure comes
    // from SelectSong.
    card.Folder().WriteFile("Mesval/Qv0/SONG0002.QV0/TAKE_EVT.QV0", "broken");
    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    ASSERT_TRUE(SelectSong(0, false));
    UModalAlerts::ClearRecordedAlerts();
    EXPECT_FALSE(SelectSong(1, false));
    EXPECT_TRUE(AlertTexts().empty());
    // The silent call still leaves its error code in the core, where ShowLastError can find it.
    EXPECT_EQ(gConverterCore->lastError, QVLib::QV::kErrReadSong);
    // Slot 5 belongs to song 1 and slot 6 to song 2, so the flags may change only once a song has
    // been read successfully.
    EXPECT_TRUE(TrackHasData(5));
    EXPECT_FALSE(TrackHasData(6));
    EXPECT_FALSE(SelectSong(1, true));
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"Failed to read song."});
}

TEST_F(FacadeTest, ModelAndDataTypeOfTheOpenSong) {
    // Both strings start filled, to show that they are emptied when no song is open.
    LStr255 model = "x", type = "y";
    GetModelAndDataType(model, type);
    EXPECT_TRUE(model.IsEmpty());
    EXPECT_TRUE(type.IsEmpty());
    EXPECT_FALSE(IsSongLoaded());
    // Without a song the index is 7, one past the highest model row in the table below.
    EXPECT_EQ(GetModelIndex(), 7);
    EXPECT_EQ(GetTrackCount(), 0);

    struct Case {
        int modelRow;
        uint8_t modeCode;
        const char* model;
        const char* type;
        int32_t tracks;
    } cases[] = {
        {0, 0, "QV-110          ", "P16", 4}, {1, 1, "QV-220          ", "P08", 8},
        {3, 2, "QV-440          ", "P06", 8}, {4, 3, "QV-550          ", "P05", 8},
        {5, 4, "POCKETQV        ", "P04", 8}, {6, 0, "QV-66           ", "P16", 8},
    };
    std::vector<CardSong> songs;
    // Song numbers rise with the table, so position i in the number-ordered list opens case i.
    for (size_t i = 0; i < std::size(cases); ++i)
        songs.push_back({.number = uint16_t(i + 1), .modelRow = cases[i].modelRow, .modeCode = cases[i].modeCode});
    WriteCardSongs(card, songs);
    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(SelectSong(int32_t(i), false)) << i;
        GetModelAndDataType(model, type);
        // The model field holds 15 bytes of the card's text.
        EXPECT_EQ(model.ToString(), std::string(c.model).substr(0, 15));
        EXPECT_EQ(type.ToString(), c.type);
        EXPECT_EQ(GetModelIndex(), c.modelRow);
        EXPECT_EQ(GetTrackCount(), c.tracks);
    }
    // Values that stand for no data type give an empty name.
    for (uint8_t bits : {0, 1, 7, 12, 15, 17, 255}) EXPECT_EQ(DataTypeName(bits), "") << int(bits);
}

TEST_F(FacadeTest, AVolumeThatIsNoCardLeavesNoSongsAndIsShownOnlyWhenReporting) {
    WriteCardSongs(card, {{.number = 1}});
    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    ASSERT_TRUE(SelectSong(0, false));
    QVTest::TestVolume other;
    UModalAlerts::ClearRecordedAlerts();
    // The failed open must also drop the first card's list and song, so that nothing of the old
    // card is offered for a volume that is no card.
    EXPECT_FALSE(OpenCardVolume(other.Ref(), false));
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_EQ(gConverterCore->lastError, QVLib::QV::kErrNotCard);
    EXPECT_EQ(gConverterCore->songList, nullptr);
    EXPECT_FALSE(IsSongLoaded());
    EXPECT_EQ(gConverterCore->folder, "Mesval:Qv0");
    EXPECT_FALSE(OpenCardVolume(other.Ref(), true));
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"Not QV series memory card."});

    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    ASSERT_TRUE(SelectSong(0, false));
    // ForgetCard reaches the same empty state without an open that fails.
    ForgetCard();
    EXPECT_FALSE(IsSongLoaded());
    EXPECT_EQ(gConverterCore->songList, nullptr);
}

TEST_F(FacadeTest, ErrorAlertsShowTheFixedMessages) {
    // Code 0 means no error, and neither function shows an alert for it.
    gConverterCore->lastError = 0;
    ShowLastError();
    ShowErrorMessage(0);
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());

    gConverterCore->lastError = QVLib::QV::kErrNoFreeSpace;
    ShowLastError();
    ShowErrorMessage(QVLib::QV::kErrTooManyTakes);
    // A code without a message still shows an alert, with an empty text.
    ShowErrorMessage(99);
    // 300 characters are cut to 255, the most a string with a length byte can hold.
    ShowMessageAlert(std::string(300, 'm'));
    ASSERT_EQ(UModalAlerts::RecordedAlerts().size(), 4u);
    for (const auto& a : UModalAlerts::RecordedAlerts()) {
        EXPECT_EQ(a.alertID, kMessageAlertID);
        EXPECT_EQ(a.kind, UModalAlerts::Kind::Caution);
    }
    EXPECT_EQ(AlertTexts(), (std::vector<QString>{"No free space on save-destination card.",
                                                  "Excessive number of takes in track.", "", QString(255, 'm')}));

    UModalAlerts::ClearRecordedAlerts();
    UModalAlerts::SetTestResponder([](const UModalAlerts::AlertRecord&) { return int16_t(2); });
    // The responder's 2 must come back as the answer, and the carriage return in the question is
    // recorded as a newline.
    EXPECT_EQ(AskQuestionAlert("Untitled_01_01.wav already exists.\rDo you overwrite?"), 2);
    ASSERT_EQ(UModalAlerts::RecordedAlerts().size(), 1u);
    EXPECT_EQ(UModalAlerts::RecordedAlerts()[0].alertID, kQuestionAlertID);
    EXPECT_EQ(UModalAlerts::RecordedAlerts()[0].text, "Untitled_01_01.wav already exists.\nDo you overwrite?");
}

TEST_F(FacadeTest, FullPathsBeginWithTheVolumeName) {
    card.Folder().WriteFile("top.wav", "x");
    card.Folder().WriteFile("A/B c/deep.aif", "x");
    struct Case {
        const char* path;
        std::string full;
    } cases[] = {
        {"top.wav", card.Name() + ":top.wav"},
        {":A:B c:deep.aif", card.Name() + ":A:B c:deep.aif"},
        {":A:B c:new.aif", card.Name() + ":A:B c:new.aif"},  // a file about to be made
        {":A:B c", card.Name() + ":A:B c"},
    };
    for (const Case& c : cases) {
        FM::FSSpec spec;
        // Zero or a negative result passes here, because new.aif does not exist yet and its spec
        // is still wanted.
        ASSERT_LE(FM::MakeFSSpec(card.Ref(), FM::kRootFolderID, c.path, spec), FM::noErr);
        std::string path = "old";
        EXPECT_EQ(GetFullPath(spec, path), c.full);
        EXPECT_EQ(path, c.full);
    }

    // A folder the catalog no longer finds gives an empty path.
    FM::FSSpec deep;
    ASSERT_EQ(FM::MakeFSSpec(card.Ref(), FM::kRootFolderID, ":A:B c:deep.aif", deep), FM::noErr);
    FM::FSSpec parent = deep;
    // GetParentFolderSpec turns the spec it is given into that of its folder, so each step works
    // on a copy: deep.aif gives "B c", which gives "A", which lies in the root.
    ASSERT_EQ(GetParentFolderSpec(parent), FM::noErr);
    EXPECT_EQ(parent.name, "B c");
    FM::FSSpec grandParent = parent;
    ASSERT_EQ(GetParentFolderSpec(grandParent), FM::noErr);
    EXPECT_EQ(grandParent.name, "A");
    EXPECT_EQ(grandParent.parID, FM::kRootFolderID);
    // The spec made earlier still holds the ID of a folder that is now gone.
    ASSERT_TRUE(QVTest::RemoveTree(card.Folder().HostPath("A")));
    std::string path = "old";
    EXPECT_EQ(GetFullPath(deep, path), "");
    EXPECT_NE(GetParentFolderSpec(deep), FM::noErr);
}

TEST_F(FacadeTest, WaveFileSummaryForWavAndAiffAndNothingForOtherFiles) {
    // The open song's data type decides the converted size, so a song must be open before any
    // summary is asked for.
    WriteCardSongs(card, {{.number = 1, .rateCode = 1, .modeCode = 1}});
    ASSERT_TRUE(OpenCardVolume(card.Ref(), false));
    ASSERT_TRUE(SelectSong(0, false));
    QVTest::TestVolume source;
    WriteWaveFilesToDescribe(source.Folder());

    auto summarise = [&](const char* name, WaveFileSummary& s) {
        FM::FSSpec spec;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return one.
        EXPECT_EQ(FM::MakeFSSpec(source.Ref(), FM::kRootFolderID, name, spec), FM::noErr);
        return GetWaveFileInfo(spec, s);
    };
    WaveFileSummary s;
    ASSERT_TRUE(summarise("stereo.wav", s));
    EXPECT_EQ(s.formatName.ToString(), "Windows RIFF Wave");
    EXPECT_EQ(s.sampleRate, 44100u);
    EXPECT_EQ(s.channels, 2u);
    // 3000 blocks at 8 bits, 16384-byte clusters of 1024 blocks: 3 clusters a channel.
    EXPECT_EQ(s.convertSize, 2u * 3 * 16384);
    ASSERT_TRUE(summarise("mono.aif", s));
    EXPECT_EQ(s.formatName.ToString(), "Apple AIFF Wave");
    EXPECT_EQ(s.sampleRate, 32000u);
    EXPECT_EQ(s.channels, 1u);
    EXPECT_FALSE(summarise("notes.txt", s));
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());

    // This volume has no set capacity, so its free space depends on the machine and can only be
    // checked to be above zero.
    EXPECT_GT(GetVolumeFreeBytes(source.Ref()), 0u);
    QVTest::TestVolume::Options options;
    options.capacity = 5000;
    QVTest::TestVolume small(options);
    EXPECT_EQ(GetVolumeFreeBytes(small.Ref()), 5000u);
    EXPECT_EQ(GetVolumeFreeBytes(0), 0u);
}

TEST_F(FacadeTest, SelectedTracksReachTheCoreInOrder) {
    // An earlier selection shows that the new one replaces it; 63, 0, 8 must arrive unsorted, and
    // an empty list clears it.
    gConverterCore->selection = {1, 2, 3};
    SetSelectedTracks({63, 0, 8});
    EXPECT_EQ(gConverterCore->selection, (std::vector<uint8_t>{63, 0, 8}));
    SetSelectedTracks({});
    EXPECT_TRUE(gConverterCore->selection.empty());
}

TEST_F(FacadeTest, TheCoreIsMadeOnceAndWithoutItTheFacadeRaises) {
    QVLib::QV::CConverterCore* first = gConverterCore.get();
    CreateConverterCore();
    EXPECT_EQ(gConverterCore.get(), first);
    DisposeConverterCore();
    EXPECT_EQ(gConverterCore, nullptr);
    // Disposing twice is allowed, and TearDown does it once more after this test.
    DisposeConverterCore();
    EXPECT_THROW(IsSongLoaded(), LException);
    EXPECT_THROW(OpenCardVolume(card.Ref(), false), LException);
}
