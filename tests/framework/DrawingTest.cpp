#include <QImage>

#include "FrameworkFixture.h"
#include "platform/framework/LView.h"
#include "platform/framework/UDrawing.h"

namespace {

// A pane that paints itself red, and asks to be drawn again while drawing.
class SelfDrawing : public LPane {
public:
    using LPane::LPane;
    int draws = 0;
    bool throwInDraw = false;
    void DrawSelf() override {
        ++draws;
        Draw();     // dropped: the pane is drawing
        Refresh();  // a later update is fine
        Rect r;
        CalcLocalFrameRect(r);
        RGBForeColor(RGBColor{0xFFFF, 0, 0});
        PaintRect(r);
        RGBForeColor(RGBColor{0, 0, 0});
        MoveTo(0, 2);
        LineTo(r.right - 1, 2);
        if (throwInDraw) Throw_(err_NilPointer);
    }
};

const char* kWindow = "object wind\n pane id=0 width=100 height=60\n window title=\"Draw\"\n";

}  // namespace

class DrawingTest : public FrameworkTest {};

TEST_F(DrawingTest, DrawWhileDrawingIsDroppedAndLinesCoverBothEnds) {
    UResources::SetForTest("PPob", 800, kWindow);
    LWindow* w = LWindow::CreateWindow(800, nullptr);
    SPaneInfo info;
    info.width = 20;
    info.height = 10;
    info.left = 5;
    info.top = 5;
    info.superView = w;
    auto* pane = new SelfDrawing(info);  // the window owns it
    w->Show();
    QCoreApplication::processEvents();
    pane->draws = 0;
    pane->Draw();
    EXPECT_EQ(pane->draws, 1);

    QImage image = pane->RenderImage();
    ASSERT_EQ(image.size(), QSize(20, 10));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(19, 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(19, 3), qRgb(255, 0, 0));

    pane->throwInDraw = true;
    pane->RenderImage();
    EXPECT_FALSE(caught.empty());
    EXPECT_FALSE(pane->IsDrawing());
}

TEST_F(DrawingTest, PanesAreActiveWithTheirWindowAndHooksFollow) {
    struct Hooks : LPane {
        using LPane::LPane;
        std::string log;
        void ActivateSelf() override { log += "A"; }
        void DeactivateSelf() override { log += "D"; }
        void EnableSelf() override { log += "E"; }
        void DisableSelf() override { log += "X"; }
    };
    UResources::SetForTest("PPob", 800, kWindow);
    LWindow* w = LWindow::CreateWindow(800, nullptr);
    SPaneInfo info;
    info.width = 10;
    info.height = 10;
    info.superView = w;
    auto* pane = new Hooks(info);
    w->Activate();
    EXPECT_TRUE(pane->IsActive());
    w->Deactivate();
    EXPECT_FALSE(pane->IsActive());
    pane->Disable();
    pane->Disable();
    pane->Enable();
    EXPECT_EQ(pane->log, "ADXE");
}

TEST_F(DrawingTest, TextTraitsParseFromText) {
    TextTraitsRecord t = UTextTraits::ParseTextTraits(
        "font=\"DejaVu Sans\" size=11 style=bold+italic just=center mode=or color=0x7777,0,65535");
    EXPECT_EQ(t.fontName, "DejaVu Sans");
    EXPECT_EQ(t.size, 11);
    EXPECT_EQ(t.style, bold | italic);
    EXPECT_EQ(t.justification, teCenter);
    EXPECT_EQ(t.mode, srcOr);
    EXPECT_EQ(t.color, (RGBColor{0x7777, 0, 0xFFFF}));
    TextTraitsRecord none;
    UTextTraits::LoadTextTraits(4321, none);
    EXPECT_EQ(none.size, 12);
}
