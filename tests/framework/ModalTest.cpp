/*
 * Tests modal dialogs, the closing of windows, alerts and simulated clicks. A main window and a
 * dialog come from text resources, and clicks, keys and close requests are sent to their real
 * widgets, so that the blocking of the window behind is tested where input arrives. The dialog's
 * answer is then fetched with DoDialog, which the program calls again and again until it gets a
 * message it wants. Alerts are answered by a responder and recorded, so no test waits for a
 * person.
 */
#include <QPushButton>

#include "FrameworkFixture.h"
#include "platform/framework/LStandardControls.h"

namespace {

const char* kMain = R"(
object wind
  pane id=0 width=200 height=100
  window title="Main"
{
  object push
    pane id=1 left=5 top=5 width=80 height=24
    control message=11
    text "Main button"
}
)";

const char* kDialog = R"(
object dlog
  pane id=0 width=200 height=100
  window title="Dialog" modal=1
{
  object push
    pane id=3 left=5 top=5 width=80 height=24
    control message=901
    text "Cancel"
}
)";

struct Recorder : LListener {
    std::vector<MessageT> got;
    void HandleMessage(MessageT m, void*) override { got.push_back(m); }
};

}  // namespace

class ModalTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        UResources::SetForTest("PPob", 700, kMain);
        UResources::SetForTest("PPob", 701, kDialog);
        // ^0 stands for the first text given to ParamText, ^1 for the second.
        UResources::SetForTest("ALRT", 2000, "text \"^0\"\nbutton \"OK\"\n");
        UResources::SetForTest("ALRT", 2001, "text \"^0\"\nbutton \"Overwrite\"\nbutton \"Cancel\"\n");
    }
};

TEST_F(ModalTest, DialogButtonAnswersTheHandlerOnceAndBlocksOtherWindows) {
    // Keys that reach the main window end up here (its Escape quits).
    struct KeyLog : LCommander {
        int keys = 0;
        // Counts the key and reports it as handled, whatever the count is.
        bool HandleKeyPress(const EventRecord&) override { return ++keys, true; }
    } app;
    LWindow* main = LWindow::CreateWindow(700, &app);
    main->Show();
    auto* mainButton = FindPaneByIDChecked<LPushButton>(main, 1);
    Recorder rec;
    mainButton->AddListener(&rec);
    {
        StDialogHandler handler(701, nullptr);
        handler.SetSleepTime(0);
        handler.GetDialog()->Show();
        auto* cancel = FindPaneByIDChecked<LPushButton>(handler.GetDialog(), 3);

        QtTest_::Click(mainButton->GetWidget());
        EXPECT_TRUE(rec.got.empty()) << "a click reached the window behind the dialog";
        QtTest_::Key(mainButton->GetWidget(), Qt::Key_Escape);
        QtTest_::Key(main->GetWidget(), Qt::Key_Escape);
        EXPECT_EQ(app.keys, 0) << "a key reached the window behind the dialog";
        QtTest_::Close(main->GetWidget());
        EXPECT_TRUE(main->GetWidget()->isVisible()) << "the window behind the dialog closed";

        QtTest_::Click(cancel->GetWidget());
        // The click came before this call, so the handler must keep the message until it is asked.
        // It hands it out once: the second call returns msg_Nothing.
        EXPECT_EQ(handler.DoDialog(), 901);
        EXPECT_EQ(handler.DoDialog(), msg_Nothing);

        // Escape and the window manager's close leave the dialog open.
        QtTest_::Key(handler.GetDialog()->GetWidget(), Qt::Key_Escape);
        QtTest_::Close(handler.GetDialog()->GetWidget());
        EXPECT_EQ(handler.DoDialog(), msg_Nothing);
        EXPECT_TRUE(handler.GetDialog()->GetWidget()->isVisible());
    }
    EXPECT_EQ(UEventLoop::TopModal(), nullptr);
    // The same click and key that were blocked above now arrive, which shows that the dialog was
    // what held them back and that its end releases the window.
    QtTest_::Click(mainButton->GetWidget());
    EXPECT_EQ(rec.got, std::vector<MessageT>{11});
    QtTest_::Key(main->GetWidget(), Qt::Key_Escape);
    EXPECT_EQ(app.keys, 1);
}

TEST_F(ModalTest, StepHookDrivesAModalLoop) {
    int steps = 0;
    StDialogHandler::SetStepHook([&](StDialogHandler& h) {
        // The hook runs once in each DoDialog. The third run clicks Cancel, and that same call
        // returns 901, so the loop ends with steps at 3.
        if (++steps == 3) FindPaneByIDChecked<LPushButton>(h.GetDialog(), 3)->Click();
    });
    StDialogHandler handler(701, nullptr);
    handler.SetSleepTime(1);
    MessageT m = msg_Nothing;
    while (m != 901) m = handler.DoDialog();
    EXPECT_EQ(steps, 3);
}

TEST_F(ModalTest, MissingDialogRaisesNilPointer) {
    // No destructor runs for an object whose constructor throws, so the constructor itself must
    // leave no modal window behind.
    EXPECT_THROW(StDialogHandler(799, nullptr), LException);
    EXPECT_EQ(UEventLoop::TopModal(), nullptr);
}

TEST_F(ModalTest, ClosingAPlainWindowDestroysItAfterTheEvent) {
    LWindow* main = LWindow::CreateWindow(700, nullptr);
    main->Show();
    QtTest_::Close(main->GetWidget());
    // Closing hides the window at once, but the object lives until events are processed. That is
    // why the window may still be asked for its widget here, but not after the next line.
    EXPECT_FALSE(main->GetWidget()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(LWindow::FrameworkWindows().empty());
}

TEST_F(ModalTest, AlertsPutParameterTextAndAreAnsweredByTheSeam) {
    // Answers with the number of the last button, counted from 1: 2 for alert 2001, which has two
    // buttons, and 1 for alert 2000.
    UModalAlerts::SetTestResponder([](const UModalAlerts::AlertRecord& a) { return int16_t(a.buttons.size()); });
    ParamText(LStr255("Take_01.wav already exists.\rDo you overwrite? ^1 <b>x</b>"), LStr255("!"), nullptr, nullptr);
    EXPECT_EQ(UModalAlerts::CautionAlert(2001), 2);
    ParamText(LStr255("No song."), nullptr, nullptr, nullptr);
    EXPECT_EQ(UModalAlerts::CautionAlert(2000), 1);
    const auto& alerts = UModalAlerts::RecordedAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].alertID, 2001);
    EXPECT_EQ(alerts[0].kind, UModalAlerts::Kind::Caution);
    // Put once, as plain text: the ^1 inside the parameter and the markup stay.
    EXPECT_EQ(alerts[0].text, "Take_01.wav already exists.\nDo you overwrite? ^1 <b>x</b>");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Overwrite", "Cancel"}));
    EXPECT_EQ(alerts[1].text, "No song.");
    EXPECT_THROW(UModalAlerts::CautionAlert(2999), LException);
}

TEST_F(ModalTest, SimulatedClickPressesReleasesAndBroadcastsOnlyWhenEnabledAndActive) {
    struct Tracked : LControl {
        using LControl::LControl;
        std::string log;
        void ShowPressed(bool inside) override { log += inside ? "P" : "U"; }
    };
    LWindow* main = LWindow::CreateWindow(700, nullptr);
    SPaneInfo info;
    info.width = 20;
    info.height = 20;
    info.superView = main;
    // 42 is the message the control sends when it is clicked.
    auto* control = new Tracked(info, 42, 0, 0, 0);
    Recorder rec;
    control->AddListener(&rec);
    main->Show();
    control->SimulateHotSpotClick(LControl::kControlButtonPart);
    EXPECT_EQ(control->log, "PU");
    EXPECT_EQ(rec.got, std::vector<MessageT>{42});
    control->Disable();
    control->SimulateHotSpotClick(LControl::kControlButtonPart);
    control->Enable();
    // The control is enabled again first, so that only the inactive window can be what stops the
    // third click.
    main->Deactivate();
    control->SimulateHotSpotClick(LControl::kControlButtonPart);
    EXPECT_EQ(rec.got.size(), 1u);
    // The two refused clicks didn't even show the control as pressed.
    EXPECT_EQ(control->log, "PU");
}
