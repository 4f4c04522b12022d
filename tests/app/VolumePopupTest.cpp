// The volume popup over declared folders only: what it lists, which volume
// it keeps chosen, and exactly when it announces a change.
#include <QComboBox>
#include <memory>

#include "AppFixture.h"
#include "support/TestVolume.h"

namespace {

// Keeps the messages in order of arrival, so a test can check their number as well as the last
// one.
struct Recorder : LListener {
    std::vector<MessageT> got;
    void HandleMessage(MessageT m, void*) override { got.push_back(m); }
};

// Without a capacity the option is left unset, which is different from 0: a volume of capacity 0
// does not get into the menu.
QVTest::TestVolume::Options Named(const char* name, std::optional<uint64_t> capacity = std::nullopt) {
    QVTest::TestVolume::Options options;
    options.name = name;
    options.capacity = capacity;
    return options;
}

}  // namespace

class VolumePopupTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Keeps the mounted volumes of the host out of the menu, so the expected lists hold on
        // every machine.
        FM::HideHostMountsForTest(true);
        UResources::SetForTest("PPob", 901,
                               "object wind\n pane id=0 width=400 height=60\n window title=\"Volumes\"\n{\n"
                               " object Vpop\n  pane id='Vpop' left=10 top=10 width=300 height=26\n"
                               "  control message='Vpop'\n  menu\n}\n");
    }
    void TearDown() override {
        // The responder is set on the class and not on one popup, so it would carry over into the
        // next test.
        LPopupButton::SetChoiceResponder({});
        AppTest::TearDown();
        FM::ResetTestSeams();
    }

    // The window with the popup, built after the volumes exist.
    CVolumePopup* Popup() {
        // The menu is filled while the window is built, so volumes declared later are not in it
        // yet. The recorder is attached afterwards and hears nothing of the first choice.
        window = LWindow::CreateWindow(901, nullptr);
        window->Show();
        auto* popup = FindPaneByIDChecked<CVolumePopup>(window, FourCharCode("Vpop"));
        popup->AddListener(&recorder);
        return popup;
    }
    static std::vector<QString> Items(CVolumePopup* popup) {
        std::vector<QString> items;
        // Menu items count from 1.
        for (int16_t i = 1; i <= CountMenuItems(popup->GetMacMenuH()); ++i)
            items.push_back(GetMenuItemText(popup->GetMacMenuH(), i));
        return items;
    }
    // A click on the popup whose menu the user answers with an item, or 0.
    void Click(CVolumePopup* popup, int16_t choice) {
        // Item 0 stands for a menu closed without a pick. The click still rebuilds the list, which
        // several tests use to refresh it.
        LPopupButton::SetChoiceResponder([choice](LPopupButton&) { return choice; });
        popup->ClickPopup();
    }

    Recorder recorder;
};

// "Empty" has capacity 0 and is left out, so the references must skip it as well and stay in step
// with the items.
TEST_F(VolumePopupTest, ListsTheVolumesWithASizeAndChoosesTheFirst) {
    QVTest::TestVolume card(Named("QV CARD"));
    QVTest::TestVolume empty(Named("Empty", 0));
    QVTest::TestVolume other(Named("Backup & <b>copy</b>"));
    CVolumePopup* popup = Popup();
    EXPECT_EQ(Items(popup), (std::vector<QString>{"QV CARD", "Backup & <b>copy</b>"}));
    EXPECT_EQ(popup->GetVolumeRefs(), (std::vector<FM::VolumeRef>{card.Ref(), other.Ref()}));
    EXPECT_EQ(popup->GetValue(), 1);
    EXPECT_EQ(popup->GetSelectedVolume(), card.Ref());
    EXPECT_TRUE(popup->IsRepeating());
    EXPECT_TRUE(recorder.got.empty());
    // What the user sees is the text as it is.
    auto* combo = static_cast<QComboBox*>(popup->GetWidget());
    ASSERT_EQ(combo->count(), 2);
    // Neither the ampersand nor the tags may be taken as a shortcut mark or as formatting.
    EXPECT_EQ(combo->itemText(1), "Backup & <b>copy</b>");
}

TEST_F(VolumePopupTest, SettingTheValueByProgramNeverBroadcasts) {
    QVTest::TestVolume a, b;
    CVolumePopup* popup = Popup();
    popup->SetValue(2);
    EXPECT_EQ(popup->GetSelectedVolume(), b.Ref());
    // 7 is beyond the two items and ends up as 2, the volume already chosen.
    popup->SetValue(7);  // kept within the items
    EXPECT_EQ(popup->GetSelectedVolume(), b.Ref());
    popup->SetValue(1);
    EXPECT_EQ(popup->GetSelectedVolume(), a.Ref());
    EXPECT_TRUE(recorder.got.empty());
}

// The steps build on each other: each starts from the choice the previous one left, and the
// broadcast counts are running totals.
TEST_F(VolumePopupTest, AClickBroadcastsOnlyWhenTheChosenVolumeChanged) {
    auto a = std::make_unique<QVTest::TestVolume>();
    QVTest::TestVolume b, c;
    CVolumePopup* popup = Popup();
    struct Step {
        const char* what;
        int16_t choice;
        FM::VolumeRef chosen;
        size_t broadcasts;
    } steps[] = {
        {"nothing picked", 0, a->Ref(), 0},
        {"the chosen one again", 1, a->Ref(), 0},
        {"another one", 3, c.Ref(), 1},
        {"back to the first", 1, a->Ref(), 2},
    };
    for (const Step& s : steps) {
        Click(popup, s.choice);
        EXPECT_EQ(popup->GetSelectedVolume(), s.chosen) << s.what;
        EXPECT_EQ(recorder.got.size(), s.broadcasts) << s.what;
    }
    // The value broadcast is the control message given in the layout.
    EXPECT_EQ(recorder.got.back(), MessageT(FourCharCode("Vpop")));

    // Another volume going away leaves the choice alone: the click is quiet.
    popup->SetValue(3);
    recorder.got.clear();
    // The click rebuilds the menu with two items, and the chosen volume moves from item 3 to item
    // 2. It is the volume that is compared and not the item number, so nothing is announced.
    a.reset();
    Click(popup, 0);
    EXPECT_EQ(Items(popup).size(), 2u);
    EXPECT_EQ(popup->GetSelectedVolume(), c.Ref());
    EXPECT_TRUE(recorder.got.empty());
}

// The pick is 0, yet the volume differs from the one before the click, because b is gone and the
// rebuild fell back to a. That is one change and one message; picking item 1 afterwards confirms a
// and adds none.
TEST_F(VolumePopupTest, AChoiceThatFellBackInTheRebuildIsAnnouncedOnceByTheClick) {
    QVTest::TestVolume a;
    auto b = std::make_unique<QVTest::TestVolume>();
    CVolumePopup* popup = Popup();
    popup->SetValue(2);
    b.reset();
    Click(popup, 0);
    EXPECT_EQ(popup->GetSelectedVolume(), a.Ref());
    EXPECT_EQ(recorder.got.size(), 1u);
    Click(popup, 1);
    EXPECT_EQ(recorder.got.size(), 1u);
}

TEST_F(VolumePopupTest, AChosenVolumeThatMovesInTheMenuStaysChosenQuietly) {
    auto a = std::make_unique<QVTest::TestVolume>();
    QVTest::TestVolume b, c;
    CVolumePopup* popup = Popup();
    popup->SetValue(3);
    a.reset();
    popup->RebuildVolumeMenu();
    // The item number follows the volume, from 3 to 2 once the first item is gone.
    EXPECT_EQ(popup->GetValue(), 2);
    EXPECT_EQ(popup->GetSelectedVolume(), c.Ref());
    // The periodic check must not take the new item number for a change either.
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(recorder.got.empty());
}

TEST_F(VolumePopupTest, ANewVolumeShowsAtTheNextClickAndTheChoiceStays) {
    QVTest::TestVolume a;
    CVolumePopup* popup = Popup();
    QVTest::TestVolume later(Named("Later"));
    // While the chosen volume is still mounted the check leaves the menu as it is, so the list
    // keeps its one item until the click.
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(Items(popup).size(), 1u);
    Click(popup, 0);
    EXPECT_EQ(Items(popup).back(), "Later");
    EXPECT_EQ(popup->GetSelectedVolume(), a.Ref());
    EXPECT_TRUE(recorder.got.empty());
}

// Each step changes the mounted volumes, lets the periodic check run once and compares the running
// total of messages. Losing b falls back to a with the first message, and losing a leaves
// reference 0 with the second. Further passes without a change must add nothing, or listeners
// would be told again and again.
TEST_F(VolumePopupTest, TheCheckFallsBackWithOneBroadcastAndGoesQuietWithNoVolume) {
    auto a = std::make_unique<QVTest::TestVolume>();
    auto b = std::make_unique<QVTest::TestVolume>();
    CVolumePopup* popup = Popup();
    popup->SetValue(2);
    struct Step {
        const char* what;
        std::function<void()> change;
        FM::VolumeRef chosen;
        size_t broadcasts;
    } steps[] = {
        {"still mounted", [] {}, b->Ref(), 0}, {"the chosen one ejected", [&] { b.reset(); }, a->Ref(), 1},
        {"next pass", [] {}, a->Ref(), 1},     {"the last one ejected", [&] { a.reset(); }, 0, 2},
        {"no volume, next pass", [] {}, 0, 2}, {"and the one after", [] {}, 0, 2},
    };
    for (const Step& s : steps) {
        s.change();
        LPeriodical::DevoteTimeToRepeaters();
        EXPECT_EQ(popup->GetSelectedVolume(), s.chosen) << s.what;
        EXPECT_EQ(recorder.got.size(), s.broadcasts) << s.what;
    }
    EXPECT_TRUE(Items(popup).empty());
    // With an empty menu the value is 0, below the first item.
    EXPECT_EQ(popup->GetValue(), 0);
    // A card put in while none is listed is taken up, and announced.
    QVTest::TestVolume inserted;
    // Going from no volume to the inserted one is a change too, and makes the third message.
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(popup->GetSelectedVolume(), inserted.Ref());
    EXPECT_EQ(recorder.got.size(), 3u);
}

TEST_F(VolumePopupTest, UnmountingTheChosenVolumeChoosesItemOneSilently) {
    QVTest::TestVolume a;
    auto b = std::make_unique<QVTest::TestVolume>();
    CVolumePopup* popup = Popup();
    popup->SetValue(2);
    // The reference is saved first, as it is needed to show that the volume is no longer known
    // after unmounting.
    FM::VolumeRef gone = b->Ref();
    popup->UnmountSelected();
    EXPECT_EQ(popup->GetSelectedVolume(), a.Ref());
    EXPECT_EQ(Items(popup).size(), 1u);
    EXPECT_EQ(FM::GetVolumeInfo(gone, *std::make_unique<FM::VolumeInfo>()), FM::nsvErr);
    // The following check finds a mounted and chosen, so it does not announce the change
    // belatedly.
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(recorder.got.empty());

    // A volume with an open file stays listed and chosen.
    a.Folder().WriteFile("open.bin", "x");
    FM::FSSpec spec;
    ASSERT_EQ(FM::MakeFSSpec(a.Ref(), FM::kRootFolderID, "open.bin", spec), FM::noErr);
    FM::ForkRef fork = 0;
    // The open fork keeps the volume busy, so the unmount fails and the choice has to stay.
    ASSERT_EQ(FM::OpenFork(spec, FM::kReadPermission, fork), FM::noErr);
    popup->UnmountSelected();
    EXPECT_EQ(popup->GetSelectedVolume(), a.Ref());
    // Once the fork is closed the same call succeeds and leaves no volume, which sets up the last
    // call with nothing chosen.
    EXPECT_EQ(FM::CloseFork(fork), FM::noErr);

    // Nothing chosen: nothing to do.
    popup->UnmountSelected();
    EXPECT_EQ(popup->GetSelectedVolume(), 0);
    popup->UnmountSelected();
    EXPECT_TRUE(recorder.got.empty());
}
