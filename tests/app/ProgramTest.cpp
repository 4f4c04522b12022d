// The application as a whole: the program started from outside on a card,
// its command line and start-up failures; in this process the application
// object, its menu bar and the about box.
#include <QMenuBar>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "AppCard.h"
#include "AppFixture.h"
#include "app/CConverterApp.h"
#include "app/ConverterMain.h"
#include "support/RunTool.h"

namespace {

using EnvChanges = std::vector<std::pair<const char*, std::optional<std::string>>>;

// Sets (or, with nullopt, removes) environment variables for one scope.
class ScopedEnv {
public:
    // The old value is copied into a string at once, since the pointer from getenv may not survive
    // the setenv that follows. A variable that was not set is saved as nullopt, which is not the
    // same as one set to an empty text. Name a variable once per scope: a second entry would save
    // the value just written, and restoring in list order would end on that.
    explicit ScopedEnv(const EnvChanges& changes) {
        for (auto& [name, value] : changes) {
            const char* old = std::getenv(name);
            mSaved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    // A variable that did not exist before is removed again, not left empty, so that the next test
    // finds the environment as it was.
    ~ScopedEnv() {
        for (auto& [name, value] : mSaved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

private:
    // Holds the name pointers as given, so the names must outlive the object, as string literals
    // do.
    EnvChanges mSaved;
};

}  // namespace

TEST(ProgramTest, TheProgramStartsOnACardAndEscapeQuitsIt) {
    QVTest::TestVolume card;
    WriteCardSongs(card, {{.number = 1, .modelRow = 4, .takes = {0, 9}}, {.number = 2, .modelRow = 5}});
    // The environment has to be changed before RunTool starts the program, because the key that
    // ends the run is handed over through it. The object must also live until the run is over.
    ScopedEnv env(EnvChanges{{"QV_TEST_KEYS", "Escape"}});
    QVTest::ToolResult run = QVTest::RunTool({QV_CONVERTER_EXE, card.Folder().Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST(ProgramTest, CommandLinesThatDoNotStartSayWhyInOneLine) {
    // Exit code 2 goes with a bad command line, 1 with a window that cannot open. The texts are
    // compared whole, so an extra line from Qt would fail a case. For "no display" three variables
    // are removed: WAYLAND_DISPLAY could offer another display, and QT_QPA_PLATFORM could name a
    // platform that needs none.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        EnvChanges env;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a folder that does not exist",
         {"/nonexistent/card"},
         {},
         2,
         "qv-converter: no such folder: /nonexistent/card\n"},
        {"an unknown option", {"--bogus"}, {}, 2, "qv-converter: unknown option --bogus (see --help)\n"},
        {"no display",
         {},
         {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         1,
         "qv-converter: cannot open a window: no display (DISPLAY is not set)\n"},
        {"a display that cannot be opened",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":987"}},
         1,
         "qv-converter: cannot open a window: could not connect to display :987\n"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so that the variables of one case are restored before the next
        // begins.
        ScopedEnv env(c.env);
        std::vector<std::string> argv = {QV_CONVERTER_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        QVTest::ToolResult run = QVTest::RunTool(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
    }
}

TEST(ProgramTest, HelpSaysInThreeLinesWhatTheCommandLineTakes) {
    QVTest::ToolResult run = QVTest::RunTool({QV_CONVERTER_EXE, "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
    // A backward search from position 0 can match at the very start alone, so this means "begins
    // with".
    EXPECT_EQ(run.out.rfind("Usage: qv-converter [FOLDER]...\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("the first is the card opened at start-up"), std::string::npos);
}

class ApplicationTest : public AppTest {
protected:
    void TearDown() override {
        AppTest::TearDown();
        // The core is global and CreateConverterCore() keeps one that exists, so without this a
        // later test in the process would go on with the core left by this one.
        DisposeConverterCore();
        FM::ResetTestSeams();
    }
    // Clicks the about box's button with a message, once it is shown.
    void ClickInAboutBox(std::vector<MessageT> messages) {
        // Call this before the box is shown, because showing it returns once the box is closed.
        // The hook owns a copy of the messages and uses up one per step: with {901, 900} the first
        // step clicks 901 and the second 900. The version text is noted before the check for an
        // empty list, so a step too many leaves an entry as well.
        StDialogHandler::SetStepHook([this, messages](StDialogHandler& h) mutable {
            versionShown.push_back(
                FindPaneByIDChecked<LPane>(h.GetDialog(), FourCharCode("VERS"))->GetDescriptorText());
            if (messages.empty()) return;
            MessageT m = messages.front();
            messages.erase(messages.begin());
            h.GetDialog()->ForEachPane([m](LPane& pane) {
                if (auto* b = dynamic_cast<LPushButton*>(&pane); b && b->GetValueMessage() == m) b->Click();
            });
        });
    }
    // Gets one entry per step of the box, so its length tells how many steps the box stayed open.
    std::vector<std::string> versionShown;
};

TEST_F(ApplicationTest, ABrokenWindowResourceEndsTheStartWithItsReason) {
    struct Case {
        const char* what;
        const char* type;
        ResIDT id;
        QByteArray text;
        std::string err;
    } cases[] = {
        {"a record the reader does not know", "PPob", 1000, "object Mwnd\n  pane id=0\n  bogus 1\n",
         "qv-converter: cannot start: resource 1000, line 3: unknown record 'bogus' (framework exception 'nilP')\n"},
        {"a window without the track group", "PPob", 1000,
         "object Mwnd\n  pane id=0 width=100 height=100\n  window title=\"x\"\n{\n  object Vpop\n"
         "    pane id='Vpop' width=10 height=10\n    control message='Vpop'\n    menu\n}\n",
         "qv-converter: cannot start: no pane 'Tgrp' (framework exception 'nilP')\n"},
        {"a menu bar line that cannot be read", "MBAR", 128, "menu \"File\"\nitem Quit\n",
         "qv-converter: cannot start: MBAR 128: cannot read the line \"item Quit\" (framework exception 'nilP')\n"},
    };
    for (const Case& c : cases) {
        // The broken text of the case before must go first: the 'MBAR' case needs the real window
        // 1000, or the start would stop at the window's fault and not reach the menu bar.
        UResources::ClearTestResources();
        UResources::SetForTest(c.type, c.id, c.text);
        std::ostringstream err;
        EXPECT_EQ(RunConverter({}, err), kExitCannotStart) << c.what;
        EXPECT_EQ(err.str(), c.err) << c.what;
        LWindow::DisposeAllWindows();
    }
}

TEST_F(ApplicationTest, TheMainWindowOpensWithItsMenuBarAndOneCore) {
    FM::HideHostMountsForTest(true);
    QVTest::TestVolume card;
    WriteCardSongs(card, {{.number = 1}});
    CConverterApp app;
    app.OpenMainWindow();
    // Kept for the comparison at the end, where a second CreateConverterCore() must leave this
    // object in place.
    QVLib::QV::CConverterCore* core = gConverterCore.get();
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(LWindow::FrameworkWindows().size(), 1u);
    auto* window = dynamic_cast<CMainWindow*>(LWindow::FrameworkWindows().front());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->GetWidget()->isVisible());
    EXPECT_EQ(window->GetSuperCommander(), &app);
    EXPECT_TRUE(IsSongLoaded());
    auto* bar = window->GetWidget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList items;
    for (QAction* menu : bar->actions())
        for (QAction* item : menu->menu()->actions()) items << item->text();
    EXPECT_EQ(items, (QStringList{"Quit", "About QV Converter"}));

    // The Exit button reaches the application's quit command.
    FindPaneByIDChecked<LPushButton>(window, FourCharCode("Exit"))->Click();
    EXPECT_TRUE(app.IsQuitting());
    CreateConverterCore();
    EXPECT_EQ(gConverterCore.get(), core);
}

TEST_F(ApplicationTest, TheAboutBoxShowsTheVersionAfterItsTextAndClosesOnlyOnOK) {
    CConverterApp app;
    ClickInAboutBox({901, 900});
    UResources::SetForTest("PPob", 1002,
                           "object dlog\n  pane id=0 width=200 height=100\n  window modal=1\n{\n"
                           "  object stxt\n    pane id='VERS' width=180 height=20\n    text \"Version \"\n"
                           "  object push\n    pane id=1 top=40 width=80 height=24\n    control message=901\n"
                           "    text \"Other\"\n"
                           "  object push\n    pane id=2 top=70 width=80 height=24\n    control message=900\n"
                           "    text \"OK\"\n}\n");
    app.ProcessCommand(cmd_About);
    // The button with another message left the box open for a further step.
    EXPECT_EQ(versionShown, (std::vector<std::string>(2, "Version " QV_PROJECT_VERSION)));
    EXPECT_EQ(UEventLoop::TopModal(), nullptr) << "closed";

    // Built afresh each time: the version once, not twice.
    versionShown.clear();
    ClickInAboutBox({900});
    app.ProcessCommand(cmd_About);
    EXPECT_EQ(versionShown, std::vector<std::string>{"Version " QV_PROJECT_VERSION});
}

TEST_F(ApplicationTest, TheRealAboutBoxAndItsFaults) {
    CConverterApp app;
    ClickInAboutBox({900});
    app.ShowAboutBox();
    ASSERT_EQ(versionShown.size(), 1u);
    EXPECT_EQ(versionShown[0], "Version " QV_PROJECT_VERSION);

    // An empty text shows the version alone; a bundle without the key, or
    // a box without 'VERS', raises.
    auto* dialog = LWindow::CreateWindow(CConverterApp::kAboutBoxID, nullptr);
    // The box is created but not run, so SetVersionText can be called on it directly. It puts the
    // version after the text already there, which is why an empty text yields the version alone.
    FindPaneByIDChecked<LPane>(dialog, FourCharCode("VERS"))->SetDescriptorText("");
    CConverterApp::SetVersionText(dialog);
    EXPECT_EQ(FindPaneByIDChecked<LPane>(dialog, FourCharCode("VERS"))->GetDescriptorText(), QV_PROJECT_VERSION);
    // This property list has a name but no version. The box made above still has its 'VERS' pane,
    // so the throw comes from the missing key.
    UResources::SetForTest("plst", 0, "CFBundleName=QV Converter\n");
    EXPECT_THROW(CConverterApp::SetVersionText(dialog), LException);
    UResources::SetForTest("PPob", 1002, "object dlog\n  pane id=0 width=100 height=60\n  window modal=1\n");
    EXPECT_THROW(app.ShowAboutBox(), LException);
}
