/*
 * Drives picture, track and link buttons and the link border, and checks their picture ids, the
 * messages they broadcast and the pixels they render. Tests that place panes by hand first call
 * ShownGroup, which shows a window and returns the view that the panes go into. A track button's
 * look also depends on the global gTrackDataFlags, at the index given as its last constructor
 * argument, so tests write that array directly. Mouse events go to the button's own widget, and
 * deactivating the window brings out the inactive looks. The last two tests build buttons from
 * stream data and from a window resource instead.
 */
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <set>

#include "AppFixture.h"

namespace {

// Keeps the messages in the order they arrive, so one comparison checks both their number and
// their values.
struct Recorder : LListener {
    std::vector<MessageT> got;
    void HandleMessage(MessageT m, void*) override { got.push_back(m); }
};

// A picture button that counts its drawings.
class CountingButton : public CPicButton {
public:
    using CPicButton::CPicButton;
    int draws = 0;
    void DrawSelf() override {
        ++draws;
        CPicButton::DrawSelf();
    }
};

// Opaque white as QImage::pixel returns it, with the alpha in the top byte.
constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace

class ButtonTest : public AppTest {};

TEST_F(ButtonTest, TrackButtonShowsThePictureOfItsState) {
    LView* group = ShownGroup();
    auto* button = new CTrackButton(Info(group, 109, 36, 25, 15, 42, false), 9);
    // Disabled gives 2000 whatever the other flags are. Enabled rows go in pairs, button up and
    // then pressed: 2001 and 2002 without data, 2003 and 2004 with data, 2005 and 2006 with data
    // and selected, 2007 and 2008 selected without data.
    struct Row {
        bool enabled, data, selected, pressed;
        ResIDT picture;
    } table[] = {
        {false, false, false, false, 2000}, {false, true, true, true, 2000},   {false, false, true, false, 2000},
        {false, true, false, true, 2000},   {true, false, false, false, 2001}, {true, false, false, true, 2002},
        {true, true, false, false, 2003},   {true, true, false, true, 2004},   {true, true, true, false, 2005},
        {true, true, true, true, 2006},     {true, false, true, false, 2007},  {true, false, true, true, 2008},
    };
    for (const Row& r : table) {
        gTrackDataFlags[9] = r.data;
        r.enabled ? button->Enable() : button->Disable();
        r.selected ? button->Select() : button->Deselect();
        button->ShowPressed(r.pressed);
        button->Draw();  // the picture follows the data flags when drawn
        EXPECT_EQ(button->GetPictureID(), r.picture)
            << "enabled " << r.enabled << " data " << r.data << " selected " << r.selected << " pressed " << r.pressed;
        // The static function gets the same flags directly, which checks the mapping apart from
        // the button's own state.
        EXPECT_EQ(CTrackButton::PictureFor(r.enabled, r.data, r.selected, r.pressed), r.picture);
        // Lets the button up before the next row changes its enabling and selection.
        button->ShowPressed(false);
    }
}

TEST_F(ButtonTest, EveryPictureLooksDifferent) {
    LView* group = ShownGroup();
    auto* button = new CPicButton(Info(group, 1, 36, 25, 0, 0), 2000, false, "", 1, 1000);
    std::set<QByteArray> seen;
    for (ResIDT id : {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008}) {
        button->SetPicture(id);
        QImage image = button->RenderImage();
        // The set holds whole pixel buffers of one size, so two pictures that look alike would
        // fall together and leave fewer than nine entries.
        seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(seen.size(), 9u);
    // Pressed, normal and disabled looks of one picture differ too.
    button->SetPicture(2020);
    QImage normal = button->RenderImage();
    button->ShowPressed(true);
    QImage pressed = button->RenderImage();
    // Up again before disabling, so that the third image differs from the normal one by the
    // disabling alone.
    button->ShowPressed(false);
    button->Disable();
    QImage disabled = button->RenderImage();
    EXPECT_NE(normal, pressed);
    EXPECT_NE(normal, disabled);
    EXPECT_NE(pressed, disabled);
}

TEST_F(ButtonTest, PressDragOutDragInAndReleaseBroadcastOnceOrNotAtAll) {
    LView* group = ShownGroup();
    // With its data flag set and selected, this button shows 2005 when up and 2006 when held down,
    // so the picture id tells whether it looks pressed.
    auto* button = new CTrackButton(Info(group, 100 + 13, 36, 25, 15, 42), 13);
    gTrackDataFlags[13] = 1;
    button->Select();
    Recorder rec;
    button->AddListener(&rec);
    QWidget* w = button->GetWidget();

    // The button is 36 by 25, so x = 60 and the point (-3, 30) lie outside it. The picture must
    // follow the pointer out, in and out again, and a release outside must send nothing.
    QtTest_::Press(w, QPoint(10, 10));
    EXPECT_EQ(button->GetPictureID(), 2006);
    QtTest_::Drag(w, QPoint(60, 10));
    EXPECT_EQ(button->GetPictureID(), 2005);
    QtTest_::Drag(w, QPoint(5, 5));
    EXPECT_EQ(button->GetPictureID(), 2006);
    QtTest_::Drag(w, QPoint(-3, 30));
    QtTest_::Release(w, QPoint(-3, 30));
    EXPECT_EQ(button->GetPictureID(), 2005);
    EXPECT_TRUE(rec.got.empty());
    EXPECT_TRUE(button->IsSelected()) << "the button never changes its own selection";

    // Leaving and coming back before the release still counts as one click, which sends 113, the
    // same number as the pane id.
    QtTest_::Press(w, QPoint(10, 10));
    QtTest_::Drag(w, QPoint(60, 10));
    QtTest_::Drag(w, QPoint(20, 12));
    QtTest_::Release(w, QPoint(20, 12));
    EXPECT_EQ(rec.got, std::vector<MessageT>{113});
    EXPECT_EQ(button->GetPictureID(), 2005);

    // Disabled while held down (the card went away): the click ends there,
    // and enabling shows the button up again.
    QtTest_::Press(w, QPoint(10, 10));
    EXPECT_EQ(button->GetPictureID(), 2006);
    button->Disable();
    QtTest_::Release(w, QPoint(10, 10));
    button->Enable();
    EXPECT_FALSE(button->IsPushed());
    EXPECT_EQ(button->GetPictureID(), 2005);
    // Still the one message from the click before: the press that was cut short added none.
    EXPECT_EQ(rec.got.size(), 1u);

    button->Disable();
    QtTest_::Click(w);  // a disabled button takes no clicks
    EXPECT_EQ(rec.got.size(), 1u);
}

TEST_F(ButtonTest, EnablingATrackButtonShowsItsStateAtOnce) {
    LView* group = ShownGroup();
    auto* button = new CTrackButton(Info(group, 100, 36, 25, 15, 42, false), 0);
    gTrackDataFlags[0] = 1;
    button->Select();
    EXPECT_EQ(button->GetPictureID(), 2000);
    // No Draw call follows, unlike in the table test, so Enable itself has to pick up the data
    // flag and the selection that were set while the button was disabled.
    button->Enable();
    EXPECT_EQ(button->GetPictureID(), 2005);
    EXPECT_TRUE(button->IsShowingTitle());
    button->Disable();
    EXPECT_EQ(button->GetPictureID(), 2000);
    EXPECT_FALSE(button->IsShowingTitle());
}

// The link state and the picture are separate: linking a disabled button is remembered but not
// shown, and disabling a linked one hides the link without losing it.
TEST_F(ButtonTest, LinkButtonShowsItsLinkOnlyWhileEnabled) {
    LView* group = ShownGroup();
    auto* link = new CLinkButton(Info(group, 200, 80, 26, 15, 314, false), 0);
    EXPECT_EQ(link->GetPictureID(), CLinkButton::kUnlinked);
    link->Link();
    EXPECT_TRUE(link->IsLinked());
    EXPECT_EQ(link->GetPictureID(), CLinkButton::kUnlinked);
    link->Enable();
    EXPECT_EQ(link->GetPictureID(), CLinkButton::kLinked);
    link->Disable();
    EXPECT_EQ(link->GetPictureID(), CLinkButton::kUnlinked);
    EXPECT_TRUE(link->IsLinked());
    link->Enable();
    link->Unlink();
    EXPECT_EQ(link->GetPictureID(), CLinkButton::kUnlinked);
    link->Link();
    EXPECT_EQ(link->GetPictureID(), CLinkButton::kLinked);
}

TEST_F(ButtonTest, SetPictureDrawsOnlyOnAChangeAndKeepsTheButtonForAMissingPicture) {
    LView* group = ShownGroup();
    auto* button = new CountingButton(Info(group, 1, 36, 25, 0, 0), 2001, false, "", 1, 1000);
    button->Draw();
    // Taken after a first drawing, so that only the drawings caused by SetPicture count from here
    // on.
    int before = button->draws;
    button->SetPicture(2001);
    EXPECT_EQ(button->draws, before);
    button->SetPicture(2003);
    EXPECT_EQ(button->draws, before + 1);
    EXPECT_EQ(button->GetPictureID(), 2003);

    // A plain try block rather than EXPECT_THROW, because the error code is checked too. FAIL
    // leaves the test at once if nothing is thrown.
    try {
        button->SetPicture(2999);
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
    }
    // A failed change must leave both the old picture and the drawing count untouched.
    EXPECT_EQ(button->GetPictureID(), 2003);
    EXPECT_EQ(button->draws, before + 1);
    button->Draw();  // still draws its picture
    EXPECT_EQ(button->draws, before + 2);
}

// When a constructor throws, C++ destroys the bases already built and frees the memory. A pane
// still listed in the group would then be a dangling pointer, so both the search by id and the
// list itself are checked.
TEST_F(ButtonTest, MissingPictureInTheConstructorLeavesNoPaneBehind) {
    LView* group = ShownGroup();
    EXPECT_THROW(new CPicButton(Info(group, 5, 36, 25, 0, 0), 2999, false, "", 5, 1000), LException);
    EXPECT_EQ(group->FindPaneByID(5), nullptr);
    EXPECT_TRUE(group->GetSubPanes().empty());
}

TEST(TitleTest, BoxAndDimmedColourFormulas) {
    // Frames are given as top, left, bottom, right. The rows fit top = frame top + (height -
    // ascent) / 2 - 1 and bottom = top + ascent + descent: for the first, 15 / 2 is 7, so 6 and
    // 19. In the last, -3 / 2 is -1 and gives -2, where rounding down would give -3.
    struct Case {
        Rect frame;
        int16_t ascent, descent;
        int16_t top, bottom;
    } cases[] = {
        {{0, 0, 25, 36}, 10, 3, 6, 19},
        {{100, 10, 125, 46}, 10, 3, 106, 119},
        {{0, 0, 24, 80}, 11, 3, 5, 19},
        {{0, 0, 8, 80}, 11, 3, -2, 12},  // (8 - 11) / 2 truncates towards zero
    };
    for (const Case& c : cases) {
        Rect box = CPicButton::CalcTitleBox(c.frame, c.ascent, c.descent);
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.bottom, c.bottom);
        EXPECT_EQ(box.left, c.frame.left);
        EXPECT_EQ(box.right, c.frame.right);
    }
    // Each component moves halfway to 0xFFFF, rounded down: 0x7777 lacks 0x8888, and half of that
    // added gives 0xBBBB. 0xFFFE lacks 1, whose half is 0, so it stays.
    EXPECT_EQ(CPicButton::DimmedTitleColor({0, 0x8000, 0xFFFF}), (RGBColor{0x7FFF, 0xBFFF, 0xFFFF}));
    EXPECT_EQ(CPicButton::DimmedTitleColor({0x7777, 1, 0xFFFE}), (RGBColor{0xBBBB, 0x8000, 0xFFFE}));
}

TEST_F(ButtonTest, TitleIsBlackInTheBoxWhenActiveAndLighterOtherwise) {
    // The picture is plain white, so every pixel of another colour belongs to the title.
    RegisterPicture(3000, 10, 10, [](QPainter& p, const QRect& r) { p.fillRect(r, Qt::white); });
    UResources::SetForTest("Txtr", 3000, "font=\"DejaVu Sans\" size=11 color=0,0,0");
    LView* group = ShownGroup();
    auto* button = new CPicButton(Info(group, 1, 80, 25, 0, 0), 3000, true, "Import", 1, 3000);
    // Returns the rows that hold ink and sets darkest to the lowest grey among them, starting
    // again from 255 at each call.
    auto inkRows = [](const QImage& image, int& darkest) {
        std::set<int> rows;
        darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kWhite) {
                    rows.insert(y);
                    darkest = std::min(darkest, qGray(image.pixel(x, y)));
                }
        return rows;
    };
    // Must name the same family and pixel size as the 'Txtr' text above, or the box computed here
    // would not be the one the title is drawn in.
    QFont f("DejaVu Sans");
    f.setPixelSize(11);
    QFontMetrics m(f);
    Rect box = CPicButton::CalcTitleBox({0, 0, 25, 80}, int16_t(m.ascent()), int16_t(m.descent()));

    int darkest = 0;
    std::set<int> rows = inkRows(button->RenderImage(), darkest);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(*rows.begin(), box.top);
    EXPECT_LT(*rows.rbegin(), box.bottom);
    // Not compared with 0, since smoothed letter edges may leave no fully black pixel.
    EXPECT_LT(darkest, 40);

    window->Deactivate();
    inkRows(button->RenderImage(), darkest);
    EXPECT_GE(darkest, 100) << "the title of an inactive button is lightened";
    // Active again before disabling, so that each of the two causes of a lighter title is tested
    // alone.
    window->Activate();
    button->Disable();
    inkRows(button->RenderImage(), darkest);
    EXPECT_GE(darkest, 100);

    // A title wider than the button still stays inside it.
    button->Enable();
    button->SetDescriptorText("A title far too wide for this button");
    // The button keeps the first 32 characters of a longer title.
    EXPECT_EQ(button->GetDescriptorText(), "A title far too wide for this bu");
    button->ResizeFrameTo(30, 25);
    EXPECT_FALSE(inkRows(button->RenderImage(), darkest).empty());
}

namespace {

// Mean colour of an image, and the distance of two colours.
QColor MeanColour(const QImage& image) {
    double r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    // The image must not be empty, as n would be 0 and the divisions below would have no valid
    // result.
    double n = double(image.width()) * image.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Straight-line distance in RGB: 0 for equal colours, about 441.7 for black against white.
double Distance(const QColor& a, const QColor& b) {
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// Contrast of two colours by their relative luminance: 1 (none) to 21.
double Contrast(const QColor& a, const QColor& b) {
    // Undoes the sRGB curve of each component before weighting. The weights add up to 1, so black
    // gives 0 and white 1, and their contrast is 1.05 / 0.05 = 21.
    auto lum = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace

TEST_F(ButtonTest, AnInactiveWindowKeepsTheStatesApartAndTheTitlesReadable) {
    LView* group = ShownGroup();
    // Set before the buttons are made; with the selections below this gives the four cells all
    // four mixes of data and selection.
    gTrackDataFlags[1] = gTrackDataFlags[3] = 1;
    CTrackButton* cells[4];
    for (int i = 0; i < 4; ++i) cells[i] = new CTrackButton(Info(group, 100 + i, 36, 25, 15 + 44 * i, 42), i);
    cells[2]->Select();
    cells[3]->Select();  // 0 plain, 1 data, 2 selected, 3 data and selected
    auto* exportOn = new CPicButton(Info(group, 300, 110, 30, 15, 100), 2031, true, "Export", 1, 1000);
    auto* importOff = new CPicButton(Info(group, 301, 110, 30, 133, 100), 2032, true, "Import", 1, 1000);
    // The order matters, as the code below goes by index: 0 to 3 are the track cells, 4 is the
    // export button and 5 the import button.
    auto shots = [&] {
        std::vector<QImage> images;
        for (auto* c : cells) images.push_back(c->RenderImage());
        images.push_back(exportOn->RenderImage());
        images.push_back(importOff->RenderImage());
        return images;
    };
    std::vector<QImage> active = shots();
    window->Deactivate();
    std::vector<QImage> inactive = shots();

    // Data against none, selected against not, lit mode against unlit.
    const std::pair<int, int> pairs[] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}};
    for (auto [a, b] : pairs) {
        double before = Distance(MeanColour(active[a]), MeanColour(active[b]));
        double after = Distance(MeanColour(inactive[a]), MeanColour(inactive[b]));
        // Deactivating may cost at most 40 percent of the distance: a pair 50 apart when active
        // must stay at least 30 apart.
        EXPECT_GE(after, 0.6 * before) << a << " against " << b;
    }
    // The title's darkest pixel against the face beside it, in each mode button.
    for (int i : {4, 5}) {
        const QImage& image = inactive[i];
        // Sampled in row 5, above the rows searched for the title, so it gives the bare face.
        QColor face = image.pixelColor(image.width() / 2, 5);
        // Starts from the face colour, so if no darker pixel turns up the contrast is 1 and the
        // check fails.
        QColor ink = face;
        for (int y = 8; y < 22; ++y)
            for (int x = 30; x < 80; ++x)
                if (qGray(image.pixel(x, y)) < qGray(ink.rgb())) ink = image.pixelColor(x, y);
        EXPECT_GE(Contrast(ink, face), 2.5) << "mode button " << i;
    }
}

TEST_F(ButtonTest, LinkBorderDrawsItsTwoRowsByActivation) {
    LView* group = ShownGroup();
    auto* border = new CLinkBorder(Info(group, 0, 8, 25, 51, 42));
    // Collects a row's colours; equality with a set of one colour means that the whole row has it.
    auto row = [&](const QImage& image, int y) {
        std::set<QRgb> colours;
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
        return colours;
    };
    QImage plain = border->RenderImage();
    QRgb background = plain.pixel(0, 0);
    EXPECT_EQ(row(plain, 12), std::set<QRgb>{background});

    border->SetLinked(true);
    EXPECT_TRUE(border->IsLinked());
    QImage active = border->RenderImage();
    EXPECT_EQ(row(active, 12), std::set<QRgb>{qRgb(0, 0, 0)});
    EXPECT_EQ(row(active, 13), std::set<QRgb>{qRgb(0x77, 0x77, 0x77)});
    // The rows just above and below stay background, so the border is exactly two rows thick in
    // the middle of its 25.
    EXPECT_EQ(row(active, 11), std::set<QRgb>{background});
    EXPECT_EQ(row(active, 14), std::set<QRgb>{background});

    window->Deactivate();
    QImage inactive = border->RenderImage();
    // Inactive, both rows are lighter: black turns into 0x77 grey, and the 0x77 grey into 0x99.
    EXPECT_EQ(row(inactive, 12), std::set<QRgb>{qRgb(0x77, 0x77, 0x77)});
    EXPECT_EQ(row(inactive, 13), std::set<QRgb>{qRgb(0x99, 0x99, 0x99)});
}

TEST_F(ButtonTest, PbtnDataWithALongTitleIsReadUpToItsTextTraits) {
    LStream data;
    data.WriteU32(FourCharCode("pane")).WriteI32(FourCharCode("Load")).WriteI16(110).WriteI16(30);
    data.WriteU8(1).WriteU8(1).WriteI32(10).WriteI32(20).WriteI32(0);
    data.WriteU32(FourCharCode("ctrl")).WriteI32(FourCharCode("Load")).WriteI32(0).WriteI32(0).WriteI32(0);
    const std::string title = "A forty character title for the button!!";
    ASSERT_EQ(title.size(), 40u);
    // The class's own data follows the two framework records: picture id, title flag, title and
    // text traits id. All 40 characters are stored though the button keeps 32, so the reader must
    // step over the other 8 to find the traits id.
    data.WriteI16(2032).WriteU8(1).WritePString(title).WriteI16(1000);
    LStream in(data.Bytes());
    // Made without a super pane, so the test owns the button.
    std::unique_ptr<CPicButton> button(static_cast<CPicButton*>(CreatePicButtonFromStream(&in)));
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(button->GetPictureID(), 2032);
    EXPECT_TRUE(button->IsShowingTitle());
    EXPECT_EQ(button->GetDescriptorText(), title.substr(0, 32));
    EXPECT_EQ(button->GetValueMessage(), MessageT(FourCharCode("Load")));

    // The same data cut short is refused, not read past its end.
    std::vector<uint8_t> cut(data.Bytes().begin(), data.Bytes().end() - 10);
    // The 10 missing bytes are the 2 of the traits id and the last 8 of the title, so the length
    // byte still says 40 with only 32 characters behind it.
    LStream shortData(cut);
    EXPECT_THROW(CreatePicButtonFromStream(&shortData), LException);
}

TEST_F(ButtonTest, PbtnFromAWindowResource) {
    // The data record lists the same four fields in the same order as the stream test above.
    // Creating the pane also relies on the 'Pbtn' class that the fixture registers.
    UResources::SetForTest("PPob", 901, R"(
object wind
  pane id=0 width=200 height=60
  window title="Modes"
{
  object Pbtn
    pane id='Save' left=10 top=10 width=110 height=30
    control message='Save'
    data i16 2031 u8 1 pstr "Export" i16 1000
}
)");
    LWindow* w = LWindow::CreateWindow(901, nullptr);
    auto* save = FindPaneByIDChecked<CPicButton>(w, FourCharCode("Save"));
    EXPECT_EQ(save->GetPictureID(), 2031);
    EXPECT_EQ(save->GetDescriptorText(), "Export");
}
