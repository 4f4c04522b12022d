/*
 * Tests drawing, activation and text settings of the framework against real Qt widgets and images.
 * The window tests register a text resource under id 800, build the window from it and hang a pane
 * on it through SPaneInfo. Where draws are counted, events are processed and the counters zeroed
 * first, so that paints caused by showing the window don't count. The last test uses no window: it
 * draws through a port set on a QPainter and then reads the pixels of the image.
 */
#include <QImage>
#include <QPainter>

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
        // A line covers its end point as well, so for a width of 20 it must end at 19, the last
        // column; ending at r.right would aim outside the pane.
        LineTo(r.right - 1, 2);
        // Thrown after the painting, so that the exception leaves DrawSelf while the pane still
        // counts as drawing.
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
    // One call must give one draw, although DrawSelf calls Draw again; without the guard the two
    // would call each other without end.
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
    // The exception went to the fixture's handler and not out of RenderImage. The drawing mark
    // must be taken back on this path too, or later calls of Draw would be dropped.
    EXPECT_FALSE(caught.empty());
    EXPECT_FALSE(pane->IsDrawing());
}

// UpdatePort draws at once what was marked for drawing, and only that:
// without the event loop, and no other pane of the window.
TEST_F(DrawingTest, UpdatePortDrawsNowWhatWasMarkedAndNothingElse) {
    struct Counting : LPane {
        using LPane::LPane;
        int draws = 0;
        void DrawSelf() override { ++draws; }
    };
    UResources::SetForTest("PPob", 800, kWindow);
    LWindow* w = LWindow::CreateWindow(800, nullptr);
    SPaneInfo info;
    info.width = 20;
    info.height = 10;
    info.superView = w;
    auto* marked = new Counting(info);
    // With a width of 20, a left edge of 40 puts the second pane over columns 40 to 59.
    info.left = 40;
    auto* other = new Counting(info);
    w->Show();
    QCoreApplication::processEvents();
    marked->draws = other->draws = 0;
    marked->Refresh();
    w->UpdatePort();
    EXPECT_EQ(marked->draws, 1);
    EXPECT_EQ(other->draws, 0);
    w->UpdatePort();
    EXPECT_EQ(marked->draws, 1) << "nothing was marked any more";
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
    // The second Disable adds nothing, because the hook follows a change of state and not the
    // call: A, D, one X, E.
    EXPECT_EQ(pane->log, "ADXE");
}

TEST_F(DrawingTest, TextTraitsParseFromText) {
    // Colour parts may be hexadecimal or decimal: 65535 is read as 0xFFFF. Styles joined with +
    // are combined as bits.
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

TEST_F(DrawingTest, APortStateIsPutBackAndAnEditTextFrameSurroundsItsBox) {
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    StPortDrawing port(painter);
    RGBForeColor(RGBColor{0x1111, 0x2222, 0x3333});
    TextMode(srcCopy);
    MoveTo(3, 4);
    {
        StPortState saved;
        // Colour, text mode and pen are all changed here, so that the end of this scope has
        // something to put back.
        RGBForeColor(RGBColor{0xEEEE, 0xEEEE, 0xEEEE});
        TextMode(srcOr);
        MoveTo(9, 9);
        PaintRect(Rect{10, 10, 20, 30});
        DrawThemeEditTextFrame(Rect{10, 10, 20, 30}, kThemeStateActive);
    }
    RGBColor fore;
    GetForeColor(fore);
    EXPECT_EQ(fore, (RGBColor{0x1111, 0x2222, 0x3333}));
    // The pen is where it was: a line from it starts at (3, 4).
    LineTo(3, 6);
    painter.end();
    EXPECT_EQ(image.pixelColor(3, 4), QColor(0x11, 0x22, 0x33));
    // Rect takes top, left, bottom, right, so the box covers columns 10 to 29 and rows 10 to 19.
    // (20, 15) is inside, (10, 15) is on its left edge and (5, 25) is below it.
    EXPECT_EQ(image.pixelColor(20, 15), QColor(0xEE, 0xEE, 0xEE)) << "the inside stays painted";
    EXPECT_NE(image.pixelColor(10, 15), QColor(0xEE, 0xEE, 0xEE)) << "the frame lies on the box's edge";
    EXPECT_EQ(image.pixelColor(5, 25), QColor(Qt::white)) << "nothing outside";
}
