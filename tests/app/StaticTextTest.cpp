/*
 * Builds a small window of static texts from a text layout, renders single panes into images and
 * judges the drawing by its pixels. The class, the two text styles and the layout are registered
 * in SetUp before the window is created from them. The tests then compare a pane's pixels with the
 * window background or with another state of the same pane. Each 'Ctxt' pane is made as a
 * CountingText, so the number of draws can be read as well as their result.
 */
#include "AppFixture.h"

namespace {

// SetUp makes each 'Ctxt' pane one of these, which is what lets a later test cast a found
// CStaticText down to it.
class CountingText : public CStaticText {
public:
    using CStaticText::CStaticText;
    int draws = 0;
    void DrawSelf() override {
        ++draws;
        CStaticText::DrawSelf();
    }
};

// The last byte of each pane asks for the background colour given before it. 'Plai' carries 0xEEEE
// with that byte at 0, so the colour must not show, while 'Back' has it at 1. 'Big ' and 'Sys '
// share text and traits 3101 and differ in the theme font, 200 against 0.
const char* kTexts = R"(
object wind
  pane id=0 width=300 height=120
  window title="Texts"
{
  object Ctxt
    pane id='Plai' left=10 top=10 width=120 height=20
    data pstr "QV-550" i16 3100 u16 200 u16 0xEEEE u16 0xEEEE u16 0xEEEE u8 0
  object Ctxt
    pane id='Back' left=10 top=40 width=120 height=20
    data pstr "P16" i16 3100 u16 200 u16 0x2222 u16 0x4444 u16 0x8888 u8 1
  object Ctxt
    pane id='Big ' left=10 top=70 width=250 height=40
    data pstr "Hg" i16 3101 u16 200 u16 0 u16 0 u16 0 u8 0
  object Ctxt
    pane id='Sys ' left=150 top=10 width=120 height=40
    data pstr "Hg" i16 3101 u16 0 u16 0 u16 0 u16 0 u8 0
}
)";

// The rows that hold ink darker than the given grey, and the darkest ink.
struct Ink {
    int rows = 0;
    // Stays at 255 when no pixel differs from the background.
    int darkest = 255;
};
// The comparison is exact, so a faint anti-aliased edge counts as ink too.
Ink InkOf(const QImage& image, QRgb background) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        bool row = false;
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            if (p == background) continue;
            row = true;
            ink.darkest = std::min(ink.darkest, qGray(p));
        }
        ink.rows += row;
    }
    return ink;
}

}  // namespace

class StaticTextTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        URegistrar::RegisterClass(FourCharCode("Ctxt"), [](LStream* s) -> LPane* { return new CountingText(s); });
        UResources::SetForTest("Txtr", 3100, "font=\"DejaVu Sans\" size=12 just=left color=0,0,0");
        UResources::SetForTest("Txtr", 3101, "font=\"DejaVu Sans\" size=30 style=bold just=left color=0,0,0");
        UResources::SetForTest("PPob", 910, kTexts);
        window = LWindow::CreateWindow(910, nullptr);
        window->Show();
        QCoreApplication::processEvents();
    }
    QRgb WindowBackground() { return window->GetWidget()->palette().color(QPalette::Window).rgb(); }
};

TEST_F(StaticTextTest, BackgroundIsPaintedOnlyWhenAsked) {
    auto* plain = FindPaneByIDChecked<CStaticText>(window, FourCharCode("Plai"));
    auto* back = FindPaneByIDChecked<CStaticText>(window, FourCharCode("Back"));
    EXPECT_EQ(plain->GetDescriptorText(), "QV-550");
    EXPECT_FALSE(plain->HasBackground());
    QImage p = plain->RenderImage();
    // The text is left-justified and short, so the bottom right corner shows bare background.
    EXPECT_EQ(p.pixel(p.width() - 1, p.height() - 1), WindowBackground());
    QImage b = back->RenderImage();
    EXPECT_EQ(b.pixel(b.width() - 1, b.height() - 1), qRgb(0x22, 0x44, 0x88));
    EXPECT_LT(InkOf(p, WindowBackground()).darkest, 60);
}

TEST_F(StaticTextTest, DisabledOrInactiveTextIsDrawnInTheInactiveState) {
    auto* plain = FindPaneByIDChecked<CStaticText>(window, FourCharCode("Plai"));
    int active = InkOf(plain->RenderImage(), WindowBackground()).darkest;
    plain->Disable();
    int disabled = InkOf(plain->RenderImage(), WindowBackground()).darkest;
    plain->Enable();
    window->Deactivate();
    int inactive = InkOf(plain->RenderImage(), WindowBackground()).darkest;
    EXPECT_LT(active, 60);
    // Lighter by more than 40 of 255 grey levels, so that a rounding difference cannot pass for
    // the inactive look.
    EXPECT_GT(disabled, active + 40);
    EXPECT_EQ(inactive, disabled);
}

TEST_F(StaticTextTest, ThemeFont200UsesTheTextTraitsFont) {
    auto* big = FindPaneByIDChecked<CStaticText>(window, FourCharCode("Big "));
    auto* sys = FindPaneByIDChecked<CStaticText>(window, FourCharCode("Sys "));
    EXPECT_EQ(big->GetThemeFontID(), kThemeCurrentPortFont);
    EXPECT_EQ(big->GetTraits().size, 30);
    int bigRows = InkOf(big->RenderImage(), WindowBackground()).rows;
    int sysRows = InkOf(sys->RenderImage(), WindowBackground()).rows;
    EXPECT_GT(bigRows, sysRows + 8) << "only the theme font 200 takes the traits' size";
    EXPECT_GT(sysRows, 0);
}

TEST_F(StaticTextTest, SettingTextMarksThePaneForDrawingEvenWhenUnchanged) {
    auto* plain = static_cast<CountingText*>(FindPaneByIDChecked<CStaticText>(window, FourCharCode("Plai")));
    // Draws still pending from SetUp are served first, or they would be counted as the effect of
    // SetDescriptorText.
    QCoreApplication::processEvents();
    int before = plain->draws;
    plain->SetDescriptorText("QV-550");
    EXPECT_EQ(plain->draws, before) << "marked, not drawn at once";
    QCoreApplication::processEvents();
    EXPECT_GT(plain->draws, before);
    // 300 characters are cut to 255, the most that the length byte of a Pascal string can express.
    plain->SetDescriptorText(std::string(300, 'x'));
    EXPECT_EQ(plain->GetDescriptorText().size(), 255u);
}
