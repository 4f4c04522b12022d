// Renders the buttons in every state and the progress dialog, and compares
// each picture with its reference (Screenshot.h).
#include <QImage>

#include "AppFixture.h"
#include "Screenshot.h"
#include "app/CProgressUI.h"

class ScreenshotTest : public AppTest {};

TEST_F(ScreenshotTest, ButtonsInEveryState) {
    LView* group = ShownGroup();
    // Row 0: disabled, then up and pressed of: no data, data, data selected,
    // no data selected. Row 1: the same states in an inactive window are
    // taken from a second picture below.
    struct State {
        bool enabled, data, selected, pressed;
    } states[] = {{false, false, false, false}, {true, false, false, false}, {true, false, false, true},
                  {true, true, false, false},   {true, true, false, true},   {true, true, true, false},
                  {true, true, true, true},     {true, false, true, false},  {true, false, true, true}};
    int column = 0;
    for (const State& s : states) {
        int index = column;
        auto* b = new CTrackButton(Info(group, 100 + index, 36, 25, 15 + 44 * column, 20, s.enabled), index);
        gTrackDataFlags[index] = s.data;
        if (s.selected) b->Select();
        b->ShowPressed(s.pressed);
        ++column;
    }
    // Link buttons: disabled, enabled unlinked, enabled linked; borders
    // between two selected buttons.
    new CLinkButton(Info(group, 200, 80, 26, 15, 70, false), 0);
    new CLinkButton(Info(group, 201, 80, 26, 103, 70), 1);
    auto* linked = new CLinkButton(Info(group, 202, 80, 26, 191, 70), 2);
    linked->Link();
    for (int v = 0; v < 2; ++v) {
        gTrackDataFlags[10 + v] = 1;
        gTrackDataFlags[20 + v] = 1;
        new CTrackButton(Info(group, 110 + v, 36, 25, 15, 110 + 28 * v), 10 + v);
        new CTrackButton(Info(group, 120 + v, 36, 25, 59, 110 + 28 * v), 20 + v);
        static_cast<CTrackButton*>(group->FindPaneByID(110 + v))->Select();
        static_cast<CTrackButton*>(group->FindPaneByID(120 + v))->Select();
        (new CLinkBorder(Info(group, 0, 8, 25, 51, 110 + 28 * v)))->SetLinked(true);
    }
    // Mode buttons with their titles.
    const char* titles[] = {"Export", "Export", "Import", "Import"};
    for (int i = 0; i < 4; ++i)
        new CPicButton(Info(group, 300 + i, 110, 30, 15 + 118 * (i % 2), 180 + 38 * (i / 2)), ResIDT(2030 + i), true,
                       titles[i], 1, 1000);
    QCoreApplication::processEvents();

    QImage active = window->RenderImage();
    window->Deactivate();
    QImage inactive = window->RenderImage();
    QVTest::ExpectScreenshot(active, "buttons-active");
    QVTest::ExpectScreenshot(inactive, "buttons-inactive");
    EXPECT_NE(active, inactive);
}

TEST_F(ScreenshotTest, ProgressDialog) {
    CProgressUI progress(CProgressUI::kDialogID, nullptr);
    progress.GetDialog()->Show();
    progress.SetTitle("Untitled_0102_01.aif exporting...");
    progress.Begin({2000, 3000});
    progress.Update(2500);
    QCoreApplication::processEvents();
    QVTest::ExpectScreenshot(progress.GetDialog()->RenderImage(), "progress-dialog");
}
