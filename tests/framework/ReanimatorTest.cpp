#include <vector>

#include "FrameworkFixture.h"
#include "platform/framework/LStandardControls.h"

namespace {

std::vector<PaneIDT> gFinished;

// A pane that notes when its finish-create hook runs.
class NotingView : public LView {
public:
    explicit NotingView(LStream* s) : LView(s) {}
    void FinishCreate() override { gFinished.push_back(GetPaneID()); }
};

class NotingWindow : public LWindow {
public:
    explicit NotingWindow(LStream* s) : LWindow(s) {}
    void FinishCreate() override { gFinished.push_back(-1); }
};

const char* kWindow = R"(
# a window with a group, a label, a button and a popup
object Nwnd
  pane id=0 width=300 height=200
  window title="Test \"window\"" modal=0
{
  object Nvew
    pane id=10 left=5 top=5 width=200 height=100
  {
    object Nvew
      pane id=11 left=2 top=2 width=50 height=50
  }
  object stxt
    pane id='Text' left=5 top=120 width=200 height=18
    text "Hello" traits=0
  object push
    pane id='Push' left=5 top=150 width=80 height=24 enabled=0
    control message=901
    text "Cancel"
  object popb
    pane id='Popu' left=100 top=150 width=120 height=24
    control message='Popu' value=2 min=1 max=3
    menu "One" "Two" "Three"
}
)";

}  // namespace

class ReanimatorTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        gFinished.clear();
        URegistrar::RegisterClass_<NotingView>(FourCharCode("Nvew"));
        URegistrar::RegisterClass_<NotingWindow>(FourCharCode("Nwnd"));
        UResources::SetForTest("PPob", 500, kWindow);
    }
};

TEST_F(ReanimatorTest, BuildsTheTreeAndFinishesChildrenBeforeTheWindow) {
    LWindow* w = LWindow::CreateWindow(500, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetDescriptorText(), "Test \"window\"");
    EXPECT_EQ(gFinished, (std::vector<PaneIDT>{11, 10, -1}));

    auto* text = FindPaneByIDChecked<LStaticText>(w, FourCharCode("Text"));
    EXPECT_EQ(text->GetDescriptorText(), "Hello");
    auto* push = FindPaneByIDChecked<LPushButton>(w, FourCharCode("Push"));
    EXPECT_EQ(push->GetValueMessage(), 901);
    EXPECT_FALSE(push->IsEnabled());
    EXPECT_EQ(push->GetDescriptorText(), "Cancel");
    auto* popup = FindPaneByIDChecked<LPopupButton>(w, FourCharCode("Popu"));
    EXPECT_EQ(CountMenuItems(popup->GetMacMenuH()), 3);
    EXPECT_EQ(popup->GetValue(), 2);
    auto* inner = FindPaneByIDChecked<LView>(w, 11);
    EXPECT_EQ(inner->GetSuperView(), w->FindPaneByID(10));
    EXPECT_EQ(inner->GetWindow(), w);
    EXPECT_EQ(inner->GetWidget()->parentWidget(), w->FindPaneByID(10)->GetWidget());
    EXPECT_EQ(inner->GetWidget()->geometry(), QRect(2, 2, 50, 50));
}

TEST_F(ReanimatorTest, MissingOrWrongPanesAndResourcesRaiseNilPointer) {
    LWindow* w = LWindow::CreateWindow(500, nullptr);
    auto code = [](auto&& f) {
        try {
            f();
        } catch (const LException& e) {
            return e.GetErrorCode();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { FindPaneByIDChecked<LPushButton>(w, FourCharCode("Text")); }), err_NilPointer);
    EXPECT_EQ(code([&] { FindPaneByIDChecked<LPane>(w, 4711); }), err_NilPointer);
    EXPECT_EQ(code([] { LWindow::CreateWindow(501, nullptr); }), err_NilPointer);

    // A root that is no window, a class nobody registered, a pane with
    // children that is no view, and malformed texts.
    const char* bad[] = {
        "object view\n pane id=1 width=10 height=10\n",
        "object Zzzz\n pane id=1\n window\n",
        "object wind\n pane id=0\n window\n{\n object stxt\n  pane id=1\n  text \"a\"\n {\n  object view\n   pane\n "
        "}\n}\n",
        "object wind\n pane id=0 colour=3\n window\n",
        "object wind\n pane id=0\n window title=\"open\n",
        "object wind\n pane id=0\n window\n{\n",
        "object wind\n pane id=0\n",  // window record missing
        "pane id=0\n",
    };
    for (const char* text : bad) {
        UResources::SetForTest("PPob", 502, text);
        // Malformed texts give 'nilP', a missing record the end of its data.
        int32_t c = code([] { LWindow::CreateWindow(502, nullptr); });
        EXPECT_TRUE(c == err_NilPointer || c == FM::eofErr) << text;
    }
    EXPECT_EQ(LWindow::FrameworkWindows().size(), 1u);
}

TEST_F(ReanimatorTest, DataRecordsGiveTheClassItsBytes) {
    auto obj = UReanimator::ParseObjects("object Abcd\n data i16 -2 u8 1 pstr \"A\\x41\" u32 'Load' i8 0x7f\n");
    EXPECT_EQ(obj.classID, FourCharCode("Abcd"));
    EXPECT_EQ(obj.bytes, (std::vector<uint8_t>{0xFF, 0xFE, 1, 2, 'A', 'A', 'L', 'o', 'a', 'd', 0x7F}));
}

TEST_F(ReanimatorTest, ListenerListLinksTheNamedBroadcasters) {
    struct Rec : LListener {
        std::vector<MessageT> got;
        void HandleMessage(MessageT m, void*) override { got.push_back(m); }
    } rec;
    LWindow* w = LWindow::CreateWindow(500, nullptr);
    UResources::SetForTest("RidL", 500, "'Popu' 'Push' 'Nope'  # a missing pane is skipped\n");
    UReanimator::LinkListenerToBroadcasters(&rec, w, 500);
    FindPaneByIDChecked<LPopupButton>(w, FourCharCode("Popu"))->BroadcastValueMessage();
    FindPaneByIDChecked<LPushButton>(w, FourCharCode("Push"))->BroadcastValueMessage();
    EXPECT_EQ(rec.got, (std::vector<MessageT>{MessageT(FourCharCode("Popu")), 901}));
}

TEST_F(ReanimatorTest, MalformedTokensAndRecordsRaiseNilPointer) {
    const char* bad[] = {
        "object Abcd\n data u32 'Lo'\n",         // a code of two characters
        "object Abcd\n data u32 'Lo",            // unfinished code
        "object Abcd\n data i16 12x\n",          // not a number
        "object Abcd\n data i16 @\n",            // a character no token begins with
        "object Abcd\n data pstr \"a\\xZZ\"\n",  // bad hexadecimal escape
        "object Abcd\n data pstr \"a\\x-1\"\n",  // a sign is no digit
        "object Abcd\n data pstr \"a\\x 1\"\n",  // nor is a space
        "object Abcd\n data pstr \"a\\x4",       // escape cut by the end
        "object Abcd\n data pstr \"a\\",         // escape cut by the end
        "object Abcd\n data f32 1\n",            // unknown data type
        "object Abcd\n data i16\n",              // type without a value
        "object Abcd\n data i16 \"1\"\n",        // a string for a number
        "object Abcd\n data pstr 1\n",           // a number for a string
        "object Abc\n",                          // class id of three characters
        "object Abcd\n menu \"One\" 2\n",        // a number as a menu item
        "object Abcd\n text\n",                  // text without its string
        "object Abcd\n window title=3\n",        // a number for a string key
        "object Abcd\n pane id=\"x\"\n",         // a string for a number key
        "object Abcd\n pane id\n",               // key without a value
        "object Abcd\n flavour x=1\n",           // unknown record
        "}\n",                                   // unmatched close
        "{\n",                                   // open without an object
        "object Abcd\nobject Efgh\n",            // two roots
        "",                                      // no root
    };
    for (const char* text : bad) {
        try {
            UReanimator::ParseObjects(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_NilPointer) << text;
        }
    }
}

TEST_F(ReanimatorTest, ListenerListOfOtherThanPaneIdsOrMissingIsRefused) {
    struct Rec : LListener {
        void HandleMessage(MessageT, void*) override {}
    } rec;
    LWindow* w = LWindow::CreateWindow(500, nullptr);
    UResources::SetForTest("RidL", 501, "'Push' \"Popu\"\n");
    EXPECT_THROW(UReanimator::LinkListenerToBroadcasters(&rec, w, 501), LException);
    EXPECT_THROW(UReanimator::LinkListenerToBroadcasters(&rec, w, 502), LException);
    EXPECT_THROW(UReanimator::LinkListenerToBroadcasters(&rec, nullptr, 501), LException);
}
