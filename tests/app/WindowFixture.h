#pragma once

// The main window from its real resources, on cards written for the test;
// the window's commands and alerts are recorded, the volume list holds only
// the test's volumes.
#include <memory>
#include <string>
#include <vector>

#include "AppCard.h"
#include "AppFixture.h"
#include "platform/framework/UAppleEvents.h"

// The window's super commander: records the commands that reach it and can
// refuse to let the window go.
struct CommandRecorder : LCommander {
    std::vector<CommandT> commands;
    bool allowClose = true;
    bool ObeyCommand(CommandT command, void*) override {
        commands.push_back(command);
        return true;
    }
    bool AllowSubRemoval(LCommander*) override { return allowClose; }
};

class WindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        FM::HideHostMountsForTest(true);
        CreateConverterCore();
        UModalAlerts::SetTestResponder([](const UModalAlerts::AlertRecord&) { return int16_t(1); });
        UAppleEvents::SetRecordingHook([this](uint32_t c, uint32_t id) { events.push_back({c, id}); });
    }
    void TearDown() override {
        LPopupButton::SetChoiceResponder({});
        UAppleEvents::SetRecordingHook({});
        AppTest::TearDown();
        DisposeConverterCore();
        FM::ResetTestSeams();
    }

    // Builds and shows the main window; the volumes must exist by then.
    CMainWindow* Open() {
        main = dynamic_cast<CMainWindow*>(LWindow::CreateWindow(CMainWindow::kWindowID, &commander));
        EXPECT_NE(main, nullptr);
        main->Show();
        QCoreApplication::processEvents();
        return main;
    }

    template <typename T>
    T* Pane(const char (&id)[5]) const {
        return FindPaneByIDChecked<T>(main, FourCharCode(id));
    }
    LPopupButton* Songs() const { return Pane<LPopupButton>("Spop"); }

    // A click on a button as the user makes it: nothing when it is disabled.
    void Click(LPane* pane) { QtTest_::Click(pane->GetWidget()); }
    void ClickTrack(int t, int v) { Click(main->GetTrackButton(t, v)); }
    void ClickLink(int p) { Click(main->GetLinkButton(p)); }
    // Picks an item of a popup (0: none) as the user does.
    void Choose(LPopupButton* popup, int16_t item) {
        LPopupButton::SetChoiceResponder([item](LPopupButton&) { return item; });
        popup->ClickPopup();
    }

    // The matrix, one text per row: per track '-' disabled, '.' enabled, 'd'
    // data, 'D' data and selected, 's' selected without data; between the
    // two tracks of a pair '=' where the link border is lit.
    std::vector<std::string> Matrix() const {
        std::vector<std::string> rows;
        for (int v = 0; v < 8; ++v) {
            std::string row;
            for (int t = 0; t < 8; ++t) {
                CTrackButton* b = main->GetTrackButton(t, v);
                bool data = TrackHasData(t * 8 + v);
                char c = !b->IsEnabled() ? '-' : b->IsSelected() ? (data ? 'D' : 's') : (data ? 'd' : '.');
                if (!b->IsEnabled() && b->IsSelected()) c = '!';
                row += c;
                if (t % 2 == 0)
                    row += main->GetLinkBorder(t / 2, v)->IsLinked() ? '=' : ' ';
                else if (t < 7)
                    row += '|';
            }
            rows.push_back(row);
        }
        return rows;
    }
    // The link buttons: 'L' linked, 'u' unlinked, in capitals when enabled.
    std::string Links() const {
        std::string s;
        for (int p = 0; p < 4; ++p) {
            CLinkButton* l = main->GetLinkButton(p);
            s += l->IsEnabled() ? (l->IsLinked() ? 'L' : 'U') : (l->IsLinked() ? 'l' : 'u');
        }
        return s;
    }
    static std::vector<QString> AlertTexts() {
        std::vector<QString> texts;
        for (const auto& a : UModalAlerts::RecordedAlerts()) texts.push_back(a.text);
        return texts;
    }

    CommandRecorder commander;
    CMainWindow* main = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> events;
};
