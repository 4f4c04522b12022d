// The main window on test cards, clicked as a user clicks it: the selection
// rules of both modes, links and their borders, what is enabled for which
// song, song and volume changes, the alerts by cause, keys and closing.
#include <QComboBox>

#include "WindowFixture.h"

namespace {

// Song 1, a QV-550: data on (0,0), (1,0), (0,3), (4,1), (5,1), (6,0), (7,7).
CardSong Song550() { return {.number = 1, .modelRow = 4, .name = "Five fifty", .takes = {0, 8, 3, 33, 41, 48, 63}}; }
// Song 2, a four-track QV-110: data on (0,0) and (1,1).
CardSong Song110() { return {.number = 2, .modelRow = 0, .modeCode = 1, .name = "One ten", .takes = {0, 9}}; }
// Song 3, a POCKETQV whose table has 8 tracks: data on (0,0) and (5,0).
CardSong SongPocket() { return {.number = 3, .modelRow = 5, .modeCode = 4, .name = "Pocket", .takes = {0, 40}}; }

}  // namespace

// The expected strings read as follows. Matrix() gives one row per virtual track, with the eight
// tracks from left to right in four pairs: '.' is a button without data, 'd' one with data, 's'
// and 'D' the same two when selected, '-' a disabled one, and '=' between partners is their lit
// border. Links() gives one letter per pair, 'L' linked or 'U' not, in lower case while the link
// button is disabled. Track, virtual track and pair numbers count from 0.
class MainWindowTest : public WindowTest {
protected:
    // A card with the three songs, the only volume, opened at start-up.
    void OpenCard(std::vector<CardSong> songs = {Song550(), Song110(), SongPocket()}) {
        // The songs must be on the card before Open(), because start-up reads the first volume
        // right away. A test that has to break a file in between sets up its own volume.
        card = std::make_unique<QVTest::TestVolume>();
        WriteCardSongs(*card, songs);
        Open();
    }

    // Held by pointer so that a test can end the volume's life while the window is still open,
    // which is how an ejected card is played.
    std::unique_ptr<QVTest::TestVolume> card;
};

TEST_F(MainWindowTest, StartUpOpensTheFirstVolumeAndSongSilently) {
    OpenCard();
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    EXPECT_EQ(main->GetVolumePopup()->GetSelectedVolume(), card->Ref());
    EXPECT_EQ(CountMenuItems(Songs()->GetMacMenuH()), 3);
    EXPECT_EQ(Songs()->GetValue(), 1);
    EXPECT_TRUE(Songs()->IsEnabled());
    EXPECT_EQ(Pane<LPane>("Pdct")->GetDescriptorText(), "QV-550         ");
    EXPECT_EQ(Pane<LPane>("Dtyp")->GetDescriptorText(), "P16");
    EXPECT_EQ(main->GetMode(), 1);
    EXPECT_EQ(Pane<CPicButton>("Save")->GetPictureID(), 2031);
    EXPECT_EQ(Pane<CPicButton>("Load")->GetPictureID(), 2032);
    EXPECT_TRUE(Pane<LPane>("Sall")->IsEnabled());
    EXPECT_FALSE(Pane<LPane>("Conv")->IsEnabled());
    EXPECT_EQ(Links(), "UULL");
    // A take's index is track x 8 + virtual track. Take 33 is 4 x 8 + 1, so it appears in row 1
    // under the fifth track; take 63 is 7 x 8 + 7, the last button of the last row.
    EXPECT_EQ(Matrix(),
              (std::vector<std::string>{"d d|. .|. .|d .", ". .|. .|d d|. .", ". .|. .|. .|. .", "d .|. .|. .|. .",
                                        ". .|. .|. .|. .", ". .|. .|. .|. .", ". .|. .|. .|. .", ". .|. .|. .|. d"}));
}

TEST_F(MainWindowTest, ExportSelectionFollowsDataAndLinks) {
    OpenCard();
    // One window runs through the steps in order, so an expectation includes the selections and
    // links left by the steps before it. Moving or inserting a step changes what the later ones
    // must expect. Just the row named in the step is compared.
    struct Step {
        const char* what;
        std::function<void()> act;
        int row;
        const char* matrixRow;
        const char* links;
        bool convert;
    } steps[] = {
        {"a button without data", [&] { ClickTrack(1, 3); }, 3, "d .|. .|. .|. .", "UULL", false},
        {"link pair 0", [&] { ClickLink(0); }, 3, "d .|. .|. .|. .", "LULL", false},
        {"linked: the partner without data comes too", [&] { ClickTrack(0, 3); }, 3, "D=s|. .|. .|. .", "LULL", true},
        {"unlinking drops the partner without data", [&] { ClickLink(0); }, 3, "D .|. .|. .|. .", "UULL", true},
        {"deselect", [&] { ClickTrack(0, 3); }, 3, "d .|. .|. .|. .", "UULL", false},
        {"a linked pair with data", [&] { ClickTrack(4, 1); }, 1, ". .|. .|D=D|. .", "UULL", true},
        {"its partner deselects both", [&] { ClickTrack(5, 1); }, 1, ". .|. .|d d|. .", "UULL", false},
        {"data on one side only", [&] { ClickTrack(6, 0); }, 0, "d d|. .|. .|D=s", "UULL", true},
        {"no-data partner clicked: nothing", [&] { ClickTrack(7, 0); }, 0, "d d|. .|. .|D=s", "UULL", true},
        {"unlinked pair, mono", [&] { ClickTrack(1, 0); }, 0, "d D|. .|. .|D=s", "UULL", true},
        {"linking completes rows with data", [&] { ClickLink(0); }, 0, "D=D|. .|. .|D=s", "LULL", true},
    };
    // In export mode a partner without data is selected through its linked neighbour and not by
    // its own click, so unlinking drops it. A linked partner with data is an equal: a click on
    // either side selects or deselects both.
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Matrix()[size_t(s.row)], s.matrixRow) << s.what;
        EXPECT_EQ(Links(), s.links) << s.what;
        EXPECT_EQ(Pane<LPane>("Conv")->IsEnabled(), s.convert) << s.what;
    }
    std::vector<int32_t> selected;
    main->GetSelectedTracks(selected);
    // Row 0 gives 0 and 1 x 8 = 8 from the first pair, then 6 x 8 = 48 and 7 x 8 = 56. Index 56
    // has no data but is reported, because it is selected along with its neighbour.
    EXPECT_EQ(selected, (std::vector<int32_t>{0, 8, 48, 56}));
}

TEST_F(MainWindowTest, ImportSelectionIsOneButtonOrThePairOfOneRow) {
    OpenCard();
    Click(Pane<LPane>("Load"));
    ASSERT_EQ(main->GetMode(), 0);
    EXPECT_EQ(Links(), "uull") << "disabled, their states kept";
    EXPECT_FALSE(Pane<LPane>("Sall")->IsEnabled());
    EXPECT_EQ(Pane<CPicButton>("Load")->GetPictureID(), 2033);
    EXPECT_EQ(Pane<CPicButton>("Save")->GetPictureID(), 2030);
    // A click on the partner in the same row adds to the selection; a click elsewhere replaces it.
    // Tracks 1 and 2 are neighbours but belong to different pairs, so (2,5) after (1,5) leaves one
    // button. (3,6) after (2,5) also leaves one, since the row differs. A second click on the same
    // button clears it. Buttons without data can be chosen here, unlike in export.
    struct Step {
        int t, v;
        const char* row5;
        const char* row6;
    } steps[] = {
        {3, 5, ". .|. s|. .|. .", ". .|. .|. .|. ."},
        {2, 5, ". .|s s|. .|. .", ". .|. .|. .|. ."},  // the pair, borders dark
        {1, 5, ". s|. .|. .|. .", ". .|. .|. .|. ."},
        {2, 5, ". .|s .|. .|. .", ". .|. .|. .|. ."},
        {3, 6, ". .|. .|. .|. .", ". .|. s|. .|. ."},
        {3, 6, ". .|. .|. .|. .", ". .|. .|. .|. ."},
    };
    for (const Step& s : steps) {
        ClickTrack(s.t, s.v);
        EXPECT_EQ(Matrix()[5], s.row5) << s.t << "," << s.v;
        EXPECT_EQ(Matrix()[6], s.row6) << s.t << "," << s.v;
    }
    EXPECT_FALSE(Pane<LPane>("Conv")->IsEnabled());

    // Linked pairs with data: still one virtual track per track.
    ClickTrack(4, 1);
    // Pair 2 is still linked, but in import mode the link has no effect: the partner needs this
    // click of its own, and the border stays dark, hence 'D D' and not 'D=D'.
    ClickTrack(5, 1);
    EXPECT_EQ(Matrix()[1], ". .|. .|D D|. .");
    EXPECT_TRUE(Pane<LPane>("Conv")->IsEnabled());

    // Back to export: the selection is gone, the links are as they were,
    // and borders light again only with a new selection.
    Click(Pane<LPane>("Save"));
    EXPECT_EQ(main->GetMode(), 1);
    EXPECT_EQ(Links(), "UULL");
    EXPECT_EQ(Matrix()[1], ". .|. .|d d|. .");
    EXPECT_FALSE(Pane<LPane>("Conv")->IsEnabled());
    ClickTrack(4, 1);
    EXPECT_EQ(Matrix()[1], ". .|. .|D=D|. .");
    // Export again while in export mode changes nothing.
    Click(Pane<LPane>("Save"));
    EXPECT_EQ(Matrix()[1], ". .|. .|D=D|. .");
}

TEST_F(MainWindowTest, SelectAllTakesEnabledButtonsWithDataAndTheirOfferedPartners) {
    OpenCard();
    Click(Pane<LPane>("Sall"));
    // In row 0 the first pair is unlinked and has data on both sides, so its buttons are taken
    // singly, while track 6 brings its empty partner through the link. In row 7 the data is on the
    // right and the left side comes along. Track 0 in row 3 stays alone, as pair 0 is unlinked.
    EXPECT_EQ(Matrix(),
              (std::vector<std::string>{"D D|. .|. .|D=s", ". .|. .|D=D|. .", ". .|. .|. .|. .", "D .|. .|. .|. .",
                                        ". .|. .|. .|. .", ". .|. .|. .|. .", ". .|. .|. .|. .", ". .|. .|. .|s=D"}));
    EXPECT_TRUE(Pane<LPane>("Conv")->IsEnabled());

    // The POCKETQV offers tracks 1-4 only: its data on track 6 stays out.
    Choose(Songs(), 3);
    EXPECT_EQ(Links(), "UUuu");
    Click(Pane<LPane>("Sall"));
    // Take 40 is 5 x 8 + 0, on a button this model disables, so it shows as '-' and the list below
    // holds index 0 alone.
    EXPECT_EQ(Matrix()[0], "D .|. .|- -|- -");
    std::vector<int32_t> selected;
    main->GetSelectedTracks(selected);
    EXPECT_EQ(selected, std::vector<int32_t>{0});
}

TEST_F(MainWindowTest, EnablingAndDefaultLinksFollowTheModelAndTrackCount) {
    // A link button is enabled when both tracks of its pair are offered: with three tracks pair 1
    // has just its first half and reads 'u', while pair 0 stays 'U'. The default link follows the
    // model even where the pair is off, so a QV-330 with four tracks gives 'l' for pair 3.
    struct Case {
        int modelRow;
        uint8_t tracks;
        const char* row0;
        const char* links;
    } cases[] = {
        {0, 4, ". .|. .|- -|- -", "UUuu"},  // QV-110
        {1, 8, ". .|. .|. .|. .", "UUUU"},  // QV-220
        {2, 8, ". .|. .|. .|. .", "UUUL"},  // QV-330: tracks 7 and 8
        {3, 8, ". .|. .|. .|. .", "UULL"},  // QV-440: tracks 5 to 8
        {4, 8, ". .|. .|. .|. .", "UULL"},  // QV-550
        {5, 8, ". .|. .|- -|- -", "UUuu"},  // POCKETQV, whatever its count
        {6, 8, ". .|. .|. .|. .", "UUUU"},  // QV-66
        {2, 4, ". .|. .|- -|- -", "UUul"},  // a pair not offered is not enabled
        {1, 3, ". .|. -|- -|- -", "Uuuu"},
    };
    std::vector<CardSong> songs;
    for (size_t i = 0; i < std::size(cases); ++i)
        songs.push_back({.number = uint16_t(i + 1), .modelRow = cases[i].modelRow, .tracks = cases[i].tracks});
    OpenCard(songs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        Choose(Songs(), int16_t(i + 1));
        ASSERT_TRUE(IsSongLoaded()) << i;
        EXPECT_EQ(Matrix()[0], cases[i].row0) << "case " << i;
        EXPECT_EQ(Matrix()[7], cases[i].row0) << "case " << i;
        EXPECT_EQ(Links(), cases[i].links) << "case " << i;
    }
}

TEST_F(MainWindowTest, ChoosingASongAgainClearsTheSelectionAndRestoresTheLinks) {
    OpenCard();
    ClickLink(0);
    ClickLink(3);
    ClickTrack(0, 0);
    EXPECT_EQ(Links(), "LULU");
    EXPECT_EQ(Matrix()[0], "D=D|. .|. .|d .");
    // The popup already stands on 1. Choosing it again must still load the song anew and not be
    // dropped as no change.
    Choose(Songs(), 1);
    EXPECT_EQ(Links(), "UULL");
    EXPECT_EQ(Matrix()[0], "d d|. .|. .|d .");
    EXPECT_FALSE(Pane<LPane>("Conv")->IsEnabled());

    Choose(Songs(), 2);
    EXPECT_EQ(Pane<LPane>("Pdct")->GetDescriptorText(), "QV-110         ");
    EXPECT_EQ(Pane<LPane>("Dtyp")->GetDescriptorText(), "P08");
    EXPECT_EQ(Matrix()[1], ". d|. .|- -|- -");
    Choose(Songs(), 0);  // the menu closed without a choice
    EXPECT_EQ(Pane<LPane>("Dtyp")->GetDescriptorText(), "P08");
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
}

TEST_F(MainWindowTest, ASongThatFailsPutsThePopupBackToTheOpenSong) {
    QVTest::TestVolume volume;
    WriteCardSongs(volume, {Song550(), Song110(), SongPocket()});
    // Overwritten after the card is written and before the window opens, so song 2 is still in the
    // menu but fails when it is chosen.
    volume.Folder().WriteFile("Mesval/Qv0/SONG0002.QV0/TAKE_EVT.QV0", "broken");
    Open();
    Choose(Songs(), 3);
    ASSERT_EQ(Pane<LPane>("Dtyp")->GetDescriptorText(), "P04");
    Choose(Songs(), 2);
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"Failed to read song."});
    // A failed load must leave the earlier song whole. Popup, core, type field and matrix are
    // checked one by one, because a load that cleared them before reading would lose song 3.
    EXPECT_EQ(Songs()->GetValue(), 3);
    EXPECT_TRUE(IsSongLoaded());
    EXPECT_EQ(gConverterCore->song->record.songNumber, 3);
    EXPECT_EQ(Pane<LPane>("Dtyp")->GetDescriptorText(), "P04");
    EXPECT_EQ(Matrix()[0], "d .|. .|- -|- -");
}

TEST_F(MainWindowTest, AlertsByCause) {
    // Listed in this order: a card whose first song does not open, a volume
    // without a card, a spare card.
    QVTest::TestVolume cardVolume, plain;
    auto spare = std::make_unique<QVTest::TestVolume>();
    WriteCardSongs(cardVolume, {{.number = 1, .name = "Broken"}, Song110()});
    cardVolume.Folder().WriteFile("Mesval/Qv0/SONG0001.QV0/TAKE_EVT.QV0", "broken");
    WriteCardSongs(*spare, {Song110()});
    Open();
    CVolumePopup* volumes = main->GetVolumePopup();
    struct Step {
        const char* cause;
        std::function<void()> act;
        std::vector<QString> alerts;
    } steps[] = {
        {"start-up, on a first song that fails", [] {}, {}},
        {"the user chooses a song", [&] { Choose(Songs(), 2); }, {}},
        {"the user chooses a song that fails", [&] { Choose(Songs(), 1); }, {"Failed to read song."}},
        {"the user chooses a volume without a card", [&] { Choose(volumes, 2); }, {"Not QV series memory card."}},
        {"the user chooses the spare card", [&] { Choose(volumes, 3); }, {}},
        {"the chosen card is ejected: the fallback reports",
         [&] {
             // The window learns of the loss when the repeaters get their time, not from the
             // removal itself. With its chosen volume gone, the popup falls back to the first one,
             // whose first song is the broken one, and that failure is reported.
             spare.reset();
             LPeriodical::DevoteTimeToRepeaters();
         },
         {"Failed to read song."}},
        {"the user chooses the volume without a card again",
         [&] { Choose(volumes, 2); },
         {"Not QV series memory card."}},
        {"the Eject button: silent", [&] { Click(Pane<LPane>("Unmt")); }, {}},
    };
    for (const Step& s : steps) {
        UModalAlerts::ClearRecordedAlerts();
        s.act();
        EXPECT_EQ(AlertTexts(), s.alerts) << s.cause;
    }
    // The spare and the volume without a card are both gone by now. The Eject button also led back
    // to the card with the broken first song, but without the alert that the lost volume raised.
    EXPECT_EQ(volumes->GetSelectedVolume(), cardVolume.Ref());
    EXPECT_EQ(CountMenuItems(volumes->GetMacMenuH()), 1);
}

TEST_F(MainWindowTest, AVolumeWithoutACardOrSongsLeavesEverythingOff) {
    QVTest::TestVolume plain, songless, real;
    // The braces matter: TestCard(songless); with parentheses would declare a new variable named
    // songless instead of setting up a card on the volume.
    QVTest::TestCard{songless};  // a card folder without a song folder
    songless.Folder().WriteFile("Mesval/Qv0/SONG9.txt", "not a song folder");
    WriteCardSongs(real, {Song550()});
    Open();
    auto expectAllOff = [&](const char* what) {
        EXPECT_EQ(CountMenuItems(Songs()->GetMacMenuH()), 0) << what;
        EXPECT_FALSE(Songs()->IsEnabled()) << what;
        for (const std::string& row : Matrix()) EXPECT_EQ(row, "- -|- -|- -|- -") << what;
        EXPECT_EQ(Links(), "uuuu") << what;
        EXPECT_FALSE(Pane<LPane>("Sall")->IsEnabled()) << what;
        EXPECT_FALSE(Pane<LPane>("Conv")->IsEnabled()) << what;
        EXPECT_EQ(Pane<LPane>("Pdct")->GetDescriptorText(), "") << what;
        EXPECT_EQ(Pane<LPane>("Dtyp")->GetDescriptorText(), "") << what;
    };
    expectAllOff("start-up");
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());

    // A loaded song and a selection come first, so that the next choice has something to turn off;
    // right after start-up the same checks would prove nothing new.
    Choose(main->GetVolumePopup(), 3);
    ClickTrack(0, 0);
    ASSERT_TRUE(Pane<LPane>("Conv")->IsEnabled());
    Choose(main->GetVolumePopup(), 2);
    expectAllOff("a card without songs");
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"No song."});
    UModalAlerts::ClearRecordedAlerts();
    Choose(main->GetVolumePopup(), 1);
    expectAllOff("no card");
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"Not QV series memory card."});
}

TEST_F(MainWindowTest, WithTheLastVolumeGoneNothingStaysLive) {
    OpenCard();
    ClickTrack(0, 0);
    ASSERT_TRUE(IsSongLoaded());
    card.reset();
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(main->GetVolumePopup()->GetSelectedVolume(), 0);
    EXPECT_FALSE(IsSongLoaded());
    EXPECT_EQ(gConverterCore->songList, nullptr);
    EXPECT_FALSE(Songs()->IsEnabled());
    EXPECT_EQ(Matrix()[0], "- -|- -|- -|- -");
    EXPECT_FALSE(Pane<LPane>("Conv")->IsEnabled());
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(UModalAlerts::RecordedAlerts().empty());
}

TEST_F(MainWindowTest, AVolumeThatGoesWhileAnAlertIsUpIsTakenUpAfterTheChange) {
    QVTest::TestVolume cardVolume;
    auto plain = std::make_unique<QVTest::TestVolume>();
    WriteCardSongs(cardVolume, {Song550()});
    Open();
    // While the alert of the chosen volume is up, that volume is ejected and
    // the event loop passes.
    UModalAlerts::SetTestResponder([&](const UModalAlerts::AlertRecord&) {
        // This runs inside the volume change, before Choose() returns, so the nested pass meets
        // the popup in the middle of its work. The fallback has to wait until the change is
        // finished.
        plain.reset();
        LPeriodical::DevoteTimeToRepeaters();
        return int16_t(1);
    });
    Choose(main->GetVolumePopup(), 2);
    EXPECT_EQ(AlertTexts(), std::vector<QString>{"Not QV series memory card."});
    EXPECT_FALSE(IsSongLoaded());
    EXPECT_FALSE(Songs()->IsEnabled());
    // The next pass falls back to the card, which opens.
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(main->GetVolumePopup()->GetSelectedVolume(), cardVolume.Ref());
    EXPECT_TRUE(IsSongLoaded());
    EXPECT_TRUE(Songs()->IsEnabled());
    EXPECT_EQ(CountMenuItems(Songs()->GetMacMenuH()), 1);
    EXPECT_EQ(Matrix()[0], "d d|. .|. .|d .");
    EXPECT_TRUE(main->GetVolumePopup()->IsRepeating());
}

TEST_F(MainWindowTest, CardTextsArePlainTextFromLatin1) {
    // Byte E9 must arrive as the UTF-8 pair C3 A9. The '<b>' and '&' must stay as typed, although
    // Qt can read such characters as rich text or as a shortcut mark.
    OpenCard({{.number = 1, .modelRow = 4, .name = "Caf\xE9 <b>&x", .modelName = "QV-550\xAE"}});
    auto* combo = static_cast<QComboBox*>(Songs()->GetWidget());
    ASSERT_EQ(combo->count(), 1);
    // The number has four digits and the name is padded to twelve characters. This name has ten,
    // with the accented letter counted as one, which leaves two blanks.
    EXPECT_EQ(combo->itemText(0), QString::fromUtf8("0001: Caf\xC3\xA9 <b>&x  "));
    EXPECT_EQ(Pane<LPane>("Pdct")->GetDescriptorText(), "QV-550\xC2\xAE        ");
}

TEST_F(MainWindowTest, EscapeQuitsThroughTheExitButtonAndOtherKeysStop) {
    Open();  // no card at all
    QtTest_::Key(main->GetWidget(), Qt::Key_A, "a");
    EXPECT_TRUE(commander.commands.empty());
    QtTest_::Key(main->GetWidget(), Qt::Key_Escape);
    EXPECT_EQ(commander.commands, std::vector<CommandT>{cmd_Quit});
    EXPECT_EQ(Matrix()[0], "- -|- -|- -|- -");
}

TEST_F(MainWindowTest, ClosingQuitsUnlessTheApplicationRefuses) {
    Open();
    commander.allowClose = false;
    // Both ways of closing ask the application first, and a refusal leaves neither a command nor
    // an event behind.
    QtTest_::Close(main->GetWidget());
    main->Close();
    EXPECT_TRUE(commander.commands.empty());
    EXPECT_TRUE(events.empty());

    commander.allowClose = true;
    QtTest_::Close(main->GetWidget());
    EXPECT_EQ(commander.commands, std::vector<CommandT>{cmd_Quit});
    EXPECT_EQ(events, (std::vector<std::pair<uint32_t, uint32_t>>{{FourCharCode("core"), FourCharCode("clos")}}));
    main->Close();
    EXPECT_EQ(commander.commands, (std::vector<CommandT>{cmd_Quit, cmd_Quit}));
    EXPECT_EQ(events.size(), 1u) << "Close sends no event";
    EXPECT_TRUE(main->GetWidget()->isVisible()) << "the quit command ends the program, not the window";
    Click(Pane<LPane>("Exit"));
    EXPECT_EQ(commander.commands.size(), 3u);
}
