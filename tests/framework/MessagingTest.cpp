/*
 * Tests how messages, commands and exceptions travel through the framework: from broadcasters to
 * listeners, from commanders to their superiors, and from program code to the event loop. Most
 * window tests build the same small window from resource 600, find its popup or button by pane id
 * and operate the real Qt widget behind it. Recorder keeps the messages in the order they arrive
 * and can run a test's own action in the middle of a broadcast.
 */
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>
#include <memory>
#include <vector>

#include "FrameworkFixture.h"
#include "platform/framework/LPeriodical.h"
#include "platform/framework/LStandardControls.h"

namespace {

struct Recorder : LListener {
    std::vector<MessageT> got;
    std::function<void(MessageT)> onMessage;
    void HandleMessage(MessageT m, void*) override {
        // Recorded before the action runs, so the message is kept even if the action throws or
        // destroys the broadcaster.
        got.push_back(m);
        if (onMessage) onMessage(m);
    }
};

// The tests rely on these numbers: pane 1 is the popup and sends 77, pane 2 is the button and
// sends 88.
const char* kPopupWindow = R"(
object wind
  pane id=0 width=200 height=100
  window title="Popup"
{
  object popb
    pane id=1 left=5 top=5 width=120 height=24
    control message=77 value=1 min=1 max=2
    menu "One" "Two"
  object push
    pane id=2 left=5 top=40 width=80 height=24
    control message=88
    text "Go"
}
)";

}  // namespace

class MessagingTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        UResources::SetForTest("PPob", 600, kPopupWindow);
    }
    void TearDown() override {
        // The responder is shared by all popups and may refer to local variables of the test that
        // set it.
        LPopupButton::SetChoiceResponder({});
        FrameworkTest::TearDown();
    }
};

TEST_F(MessagingTest, ListenerIsAddedOnceAndLeavesWhenDestroyed) {
    LBroadcaster b;
    auto r = std::make_unique<Recorder>();
    b.AddListener(r.get());
    // Adding the same listener again has no effect: one broadcast gives {1} and not {1, 1}.
    b.AddListener(r.get());
    b.BroadcastMessage(1);
    EXPECT_EQ(r->got, std::vector<MessageT>{1});
    r.reset();
    EXPECT_EQ(b.CountListeners(), 0u);
    b.BroadcastMessage(2);  // must not reach the destroyed listener

    auto owner = std::make_unique<LBroadcaster>();
    // Outlives the broadcaster. Its own destructor runs at the end of the test and must not reach
    // back to the destroyed owner.
    Recorder survivor;
    owner->AddListener(&survivor);
    owner.reset();  // the listener's list forgets the broadcaster
}

TEST_F(MessagingTest, ListenersRemovedOrDestroyedDuringABroadcastAreSkipped) {
    auto b = std::make_unique<LBroadcaster>();
    Recorder first, second, third;
    // The first listener takes out the second before its turn has come. The broadcast must notice
    // this and still go on to the third.
    first.onMessage = [&](MessageT) { b->RemoveListener(&second); };
    b->AddListener(&first);
    b->AddListener(&second);
    b->AddListener(&third);
    b->BroadcastMessage(5);
    EXPECT_TRUE(second.got.empty());
    EXPECT_EQ(third.got, std::vector<MessageT>{5});

    // This destroys the object whose BroadcastMessage is still running. The loop may not touch it
    // afterwards, and the third listener, which is next, doesn't get the 6.
    first.onMessage = [&](MessageT) { b.reset(); };
    b->BroadcastMessage(6);  // the broadcaster goes away in the middle
    EXPECT_EQ(third.got, std::vector<MessageT>{5});
}

TEST_F(MessagingTest, PopupBroadcastsEveryUserChoiceAndNeverAProgramSetValue) {
    LWindow* w = LWindow::CreateWindow(600, nullptr);
    auto* popup = FindPaneByIDChecked<LPopupButton>(w, 1);
    Recorder rec;
    popup->AddListener(&rec);

    popup->SetValue(2);
    EXPECT_EQ(popup->GetValue(), 2);
    EXPECT_TRUE(rec.got.empty());

    int16_t answer = 2;  // the item already chosen
    // Takes `answer` by reference, so each later assignment decides what the next opening of the
    // menu returns.
    LPopupButton::SetChoiceResponder([&](LPopupButton&) { return answer; });
    QtTest_::Press(popup->GetWidget(), QPoint(10, 10));  // a real click opens the menu
    EXPECT_EQ(rec.got, std::vector<MessageT>{77});
    answer = 1;
    popup->ClickPopup();
    EXPECT_EQ(popup->GetValue(), 1);
    answer = 0;  // dismissed without a choice
    popup->ClickPopup();
    // Answer 2 repeated the current value and still sent 77, answer 1 changed the value and sent
    // the second 77, and answer 0 sent nothing and left the value at 1.
    EXPECT_EQ(rec.got, (std::vector<MessageT>{77, 77}));
    EXPECT_EQ(popup->GetValue(), 1);
}

TEST_F(MessagingTest, PopupMenuEditsKeepTheWidgetAndRangeInStep) {
    LWindow* w = LWindow::CreateWindow(600, nullptr);
    auto* popup = FindPaneByIDChecked<LPopupButton>(w, 1);
    MenuHandle menu = popup->GetMacMenuH();
    while (CountMenuItems(menu) > 0) DeleteMenuItem(menu, 1);
    popup->SetMenuMinMax();
    // An empty menu has no item to stand on, so the value becomes 0, as item numbers start at 1.
    EXPECT_EQ(popup->GetValue(), 0);
    AppendMenu(menu, LStr255("x"));
    SetMenuItemText(menu, 1, LStr255("0007: Caf\xE9"));  // names on the card are Latin-1
    // The euro sign doesn't exist in Latin-1, so this item has to be given as a QString.
    AppendMenuItemText(menu, QString::fromUtf8("Volume \xE2\x82\xAC"));
    popup->SetMenuMinMax();
    popup->SetValue(1);
    auto* combo = static_cast<QComboBox*>(popup->GetWidget());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("0007: Caf\xC3\xA9"));
    EXPECT_EQ(GetMenuItemText(menu, 2), QString::fromUtf8("Volume \xE2\x82\xAC"));
    popup->SetValue(9);
    // The menu has two items, so 9 is brought down to the maximum, 2.
    EXPECT_EQ(popup->GetValue(), 2);
}

TEST_F(MessagingTest, ExceptionsFromTheProgramStopAtTheEventLoop) {
    LWindow* w = LWindow::CreateWindow(600, nullptr);
    w->Show();
    auto* push = FindPaneByIDChecked<LPushButton>(w, 2);
    Recorder rec;
    // Runs inside Qt's handling of the click. The exception must be stopped before it passes
    // through Qt, and so it ends up in `caught`.
    rec.onMessage = [](MessageT) { Throw_(err_NilPointer); };
    push->AddListener(&rec);
    QtTest_::Click(push->GetWidget());
    EXPECT_EQ(rec.got, std::vector<MessageT>{88});
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0], "framework exception 'nilP'");

    struct Thrower : LPeriodical {
        int calls = 0;
        void SpendTime() override {
            ++calls;
            throw std::runtime_error("periodic");
        }
    } task;
    task.StartRepeating();
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(task.calls, 1);
    // The entry of the button's listener is still in the list, so the new one is at the back.
    EXPECT_EQ(caught.back(), "periodic");
}

TEST_F(MessagingTest, PeriodicTasksRunOnARealIntervalAndStop) {
    struct Counter : LPeriodical {
        int calls = 0;
        void SpendTime() override { ++calls; }
    } task;
    EXPECT_GT(task.GetInterval(), 0);
    task.SetInterval(0);
    EXPECT_GE(task.GetInterval(), 1);  // never a busy timer
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(task.calls, 0);
    task.StartRepeating();
    // Starting twice must not enter the task twice: one pass gives one call, and one StopRepeating
    // is enough to end it.
    task.StartRepeating();
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(task.calls, 1);
    task.StopRepeating();
    LPeriodical::DevoteTimeToRepeaters();
    EXPECT_EQ(task.calls, 1);
    EXPECT_FALSE(task.IsRepeating());
}

TEST_F(MessagingTest, CommandsTravelUpTheChain) {
    struct Cmd : LCommander {
        using LCommander::LCommander;
        std::vector<CommandT> got;
        bool ObeyCommand(CommandT c, void* p) override {
            if (c == 7) {
                got.push_back(c);
                return true;
            }
            // The base class hands the command on to the superior. Command 8 passes through here
            // too and comes back false, because nobody above takes it.
            return LCommander::ObeyCommand(c, p);
        }
    };
    Cmd top;
    auto middle = std::make_unique<LCommander>(&top);
    LCommander bottom(middle.get());
    EXPECT_TRUE(bottom.ProcessCommand(7));
    EXPECT_FALSE(bottom.ProcessCommand(8));
    EXPECT_EQ(top.got, std::vector<CommandT>{7});
    // The destroyed commander must clear the link held by its subordinate, or the next
    // ProcessCommand would follow a dangling pointer.
    middle.reset();
    EXPECT_EQ(bottom.GetSuperCommander(), nullptr);
}

TEST_F(MessagingTest, TickCountIsMonotonicAndReplaceable) {
    uint32_t a = TickCount();
    uint32_t b = TickCount();
    EXPECT_LE(a, b);
    SetTickCountSource([] { return 4711u; });
    EXPECT_EQ(TickCount(), 4711u);
    SetTickCountSource({});
    // An empty source brings the real clock back, which can't be behind the earlier reading b.
    EXPECT_GE(TickCount(), b);
}

TEST_F(MessagingTest, MenuBarItemsSendTheirCommandsAlongTheChain) {
    struct App : LCommander {
        std::vector<CommandT> got;
        bool ObeyCommand(CommandT c, void*) override {
            got.push_back(c);
            return true;
        }
    } app;
    UResources::SetForTest("MBAR", 128,
                           "menu \"File\"\n  item \"Quit\" command=10 shortcut=\"Ctrl+Q\"\n"
                           "menu \"Help\"   # the about box\n  item \"About\" command=1\n");
    // The application is the window's superior, so commands from the menu bar reach it through the
    // window.
    LWindow* w = LWindow::CreateWindow(600, &app);
    w->InstallMenuBar(128);
    auto* bar = w->GetWidget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    bar->actions()[1]->menu()->actions()[0]->trigger();
    bar->actions()[0]->menu()->actions()[0]->trigger();
    // About is triggered first although it stands in the second menu, so the order shows that each
    // item sends its own command.
    EXPECT_EQ(app.got, (std::vector<CommandT>{cmd_About, cmd_Quit}));

    UResources::SetForTest("MBAR", 129, "menu \"File\"\n  item Quit\n");
    // The item title lacks its quotes. The resource is refused as a whole and the bar already
    // installed stays the only one; number 130 was never registered and throws as well.
    EXPECT_THROW(w->InstallMenuBar(129), LException);
    EXPECT_EQ(w->GetWidget()->findChildren<QMenuBar*>().size(), 1);
    EXPECT_THROW(w->InstallMenuBar(130), LException);
}

TEST_F(MessagingTest, ButtonTitlesShowAmpersandsAsTheyAre) {
    LWindow* w = LWindow::CreateWindow(600, nullptr);
    auto* push = FindPaneByIDChecked<LPushButton>(w, 2);
    push->SetDescriptorText("Save & Exit");
    // Qt takes a single ampersand in a button text as the mark of a shortcut key and shows a
    // doubled one as one character. The descriptor gives back the text without the doubling.
    EXPECT_EQ(static_cast<QPushButton*>(push->GetWidget())->text(), "Save && Exit");
    EXPECT_EQ(push->GetDescriptorText(), "Save & Exit");
}

TEST_F(MessagingTest, WindowTitleShowsAsTyped) {
    LWindow* w = LWindow::CreateWindow(600, nullptr);
    w->Show();
    ASSERT_NE(w->GetWidget()->windowHandle(), nullptr);
    // A typed export name may hold what Qt would take for its modified mark.
    w->SetDescriptorText("Take[*]_01_01.wav exporting...");
    // Qt replaces [*] when it makes the native title from the widget's title, so the check reads
    // the native window, which exists only once the window has been shown.
    EXPECT_EQ(w->GetWidget()->windowHandle()->title(), "Take[*]_01_01.wav exporting...");
    EXPECT_EQ(w->GetDescriptorText(), "Take[*]_01_01.wav exporting...");
}
