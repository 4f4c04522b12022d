/*
 * Checks how a block position becomes a bar value, a percent text and an answer whether to go on.
 * Begin() takes a range and sets the bar's scale; Update() then moves the bar, writes the text
 * and, when enough ticks have passed, polls the dialog for cancel clicks. The fixture replaces the
 * clock with a counter that the tests advance by hand, and a hook counts the polls and clicks the
 * cancel button inside them. A cancel can therefore be seen only by an Update() that polls, which
 * is why the tests add ticks before they expect one.
 */
#include <algorithm>
#include <vector>
#include "AppFixture.h"

#include "app/CProgressUI.h"

using QVLib::QV::BlockRange;

class ProgressTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTickCountSource([this] { return ticks; });
        StDialogHandler::SetStepHook([this](StDialogHandler& h) {
            ++polls;
            // All waiting clicks are made within one poll, so cancelClicks = 2 means two clicks
            // that a single Update() finds together.
            for (; cancelClicks > 0; --cancelClicks)
                QtTest_::Click(FindPaneByIDChecked<LPushButton>(h.GetDialog(), 3)->GetWidget());
        });
        progress = std::make_unique<CProgressUI>(CProgressUI::kDialogID, nullptr);
        progress->GetDialog()->Show();
    }
    void TearDown() override {
        progress.reset();
        AppTest::TearDown();
    }
    std::string Text() { return FindPaneByIDChecked<LStaticText>(progress->GetDialog(), 1)->GetDescriptorText(); }
    LProgressBar* Bar() { return FindPaneByIDChecked<LProgressBar>(progress->GetDialog(), 2); }

    uint32_t ticks = 1000;
    int polls = 0;
    int cancelClicks = 0;
    std::unique_ptr<CProgressUI> progress;
};

TEST_F(ProgressTest, PercentageAndBarFollowThePosition) {
    // The scale goes by the end of the range, not by its length: up to 999 it is 1, from 1000 on
    // 10, so 990-1000 gets 10 although it is short. The length counts both ends: at 500 in 0-1000
    // the bar is 1000 x 500 / 1001 = 499, and the text is 499 / 10 = 49 %.
    struct Case {
        BlockRange range;
        uint32_t position;
        int32_t scale;
        int32_t bar;
        const char* text;
    } cases[] = {
        {{0, 999}, 0, 1, 0, "0 %"},
        {{0, 999}, 500, 1, 50, "50 %"},
        {{0, 1000}, 500, 10, 499, "49 %"},
        {{990, 1000}, 990, 10, 0, "0 %"},
        {{2000, 3000}, 2000, 10, 0, "0 %"},
        {{2000, 3000}, 2500, 10, 499, "49 %"},
        {{2000, 3000}, 2999, 10, 998, "99 %"},  // the last block the core reports
        {{0, 199}, 198, 1, 99, "99 %"},         // 199 blocks
        {{0, 99}, 98, 1, 98, "98 %"},           // 99 blocks
        {{5, 6}, 5, 1, 0, "0 %"},               // one block
        {{0, 0xFFFFFFFF}, 0xFFFFFFFE, 10, 999, "99 %"},
    };
    for (const Case& c : cases) {
        progress->Begin(c.range);
        EXPECT_EQ(progress->GetScale(), c.scale);
        EXPECT_EQ(Bar()->GetMaxValue(), c.scale * 100);
        EXPECT_TRUE(progress->Update(c.position));
        EXPECT_EQ(Bar()->GetValue(), c.bar) << c.range.first << "-" << c.range.end << " at " << c.position;
        EXPECT_EQ(Text(), c.text);
        EXPECT_FALSE(Bar()->IsIndeterminate());
    }
}

// The bar shows floor(scale x 100 x done / length) at every position: in
// order, past the end, and after a step back or a jump ahead.
TEST_F(ProgressTest, BarValueFollowsItsFormulaAtEveryPosition) {
    const BlockRange ranges[] = {{0, 999}, {0, 1000}, {7, 2006}, {100, 12447}, {10, 9}, {0xFFFF0000u, 0xFFFFFFFFu}};
    for (const BlockRange& r : ranges) {
        progress->Begin(r);
        const uint64_t full = uint64_t(progress->GetScale()) * 100;
        // A reversed range such as 10-9 counts as length 1, which keeps the division below
        // defined.
        const uint64_t length = r.end >= r.first ? uint64_t(r.end) - r.first + 1 : 1;
        auto expected = [&](uint32_t p) {
            // Positions before the range count as 0; the unsigned subtraction would otherwise wrap
            // to a huge number.
            const uint64_t done = p > r.first ? p - r.first : 0;
            return int32_t(std::min(full * done / length, full));
        };
        std::vector<uint32_t> positions;
        // The counter has 64 bits because one range ends at the largest 32-bit value: a 32-bit
        // counter would wrap to 0 there and the loop would not end.
        for (uint64_t p = r.first >= 3 ? r.first - 3 : 0; p <= std::min<uint64_t>(uint64_t(r.end) + 3, UINT32_MAX); ++p)
            positions.push_back(uint32_t(p));
        for (uint32_t p : {r.end, r.first, uint32_t(r.first + length / 2), uint32_t(r.first + length / 2 - 1), r.end})
            positions.push_back(p);
        for (uint32_t p : positions) {
            progress->Update(p);
            ASSERT_EQ(Bar()->GetValue(), expected(p)) << r.first << "-" << r.end << " at " << p;
        }
    }
}

TEST_F(ProgressTest, TextNeverReads100AndIsRebuiltOnlyForWholePercents) {
    progress->Begin({0, 2000});
    for (uint32_t p = 0; p < 2000; ++p) {
        progress->Update(p);
        ASSERT_NE(Text(), "100 %");
    }
    EXPECT_EQ(Text(), "99 %");
    // A range the wrong way round neither divides by zero nor shows 100 %.
    progress->Begin({10, 9});
    progress->Update(10);
    EXPECT_EQ(Text(), "0 %");
}

TEST_F(ProgressTest, FirstUpdateWritesTheTextAndPollsThenOnlyAfterMoreThan6Ticks) {
    FindPaneByIDChecked<LStaticText>(progress->GetDialog(), 1)->SetDescriptorText("previous");
    progress->Begin({0, 100});
    EXPECT_EQ(Text(), "previous");
    progress->Update(0);
    EXPECT_EQ(Text(), "0 %");
    EXPECT_EQ(polls, 1);
    // The first update polled at tick 1000. Tick 1006 is exactly 6 later and does not poll, 1007
    // does; the same limit is then measured from 1007.
    ticks += 6;
    progress->Update(1);
    EXPECT_EQ(polls, 1);
    ticks += 1;
    progress->Update(2);
    EXPECT_EQ(polls, 2);
    ticks += 6;
    progress->Update(3);
    EXPECT_EQ(polls, 2);
    ticks += 7;
    progress->Update(4);
    EXPECT_EQ(polls, 3);
}

TEST_F(ProgressTest, OneCancelClickGivesExactlyOneFalse) {
    progress->Begin({0, 100});
    EXPECT_TRUE(progress->Update(0));
    cancelClicks = 1;
    ticks += 7;
    EXPECT_FALSE(progress->Update(1));
    // The false is given once and the run is not stopped by it, so a caller that misses it gets
    // true again.
    for (uint32_t p = 2; p < 6; ++p) {
        ticks += 7;
        EXPECT_TRUE(progress->Update(p));
    }
    // The next run of the same dialog starts without a cancel.
    progress->Begin({0, 100});
    EXPECT_TRUE(progress->Update(0));
    cancelClicks = 1;
    ticks += 7;
    EXPECT_FALSE(progress->Update(1));
    ticks += 7;
    EXPECT_TRUE(progress->Update(2));
}

TEST_F(ProgressTest, TwoCancelClicksBetweenPollsGiveTwoFalses) {
    progress->Begin({0, 100});
    EXPECT_TRUE(progress->Update(0));
    cancelClicks = 2;
    ticks += 7;
    EXPECT_FALSE(progress->Update(1));
    ticks += 7;
    // Clicks are counted, not kept as a yes or no: the second one found by the poll before is
    // still owed and answers here.
    EXPECT_FALSE(progress->Update(2));
    ticks += 7;
    EXPECT_TRUE(progress->Update(3));
}

TEST_F(ProgressTest, SecondBeginRestartsAtZeroWithItsOwnScale) {
    progress->Begin({0, 5000});
    progress->Update(2500);
    EXPECT_EQ(Text(), "49 %");
    progress->Begin({0, 10});
    EXPECT_EQ(progress->GetScale(), 1);
    EXPECT_EQ(Bar()->GetValue(), 0);
    EXPECT_EQ(Text(), "49 %") << "kept until the first update";
    int before = polls;
    progress->Update(0);
    EXPECT_EQ(Text(), "0 %");
    // The ticks have not moved since the last poll, so this shows that Begin() makes the next
    // update poll at once.
    EXPECT_EQ(polls, before + 1);
}

TEST_F(ProgressTest, EscapeAndCloseDoNotEndTheDialog) {
    progress->Begin({0, 100});
    QtTest_::Key(progress->GetDialog()->GetWidget(), Qt::Key_Escape);
    QtTest_::Close(progress->GetDialog()->GetWidget());
    // Neither Escape nor the close request may count as a cancel, so the answer is still true.
    EXPECT_TRUE(progress->Update(0));
    EXPECT_TRUE(progress->GetDialog()->GetWidget()->isVisible());
    progress->SetTitle("Untitled_03_05.wav exporting...");
    EXPECT_EQ(progress->GetDialog()->GetDescriptorText(), "Untitled_03_05.wav exporting...");
}

TEST_F(ProgressTest, LongTitleKeepsWholeCharactersOfItsFirst255Bytes) {
    // 254 bytes, then a two-byte character that would end at byte 256.
    std::string title = std::string(254, 'a') + "\xC3\xA9 exporting...";
    progress->SetTitle(title);
    EXPECT_EQ(progress->GetDialog()->GetDescriptorText(), std::string(254, 'a'));
}

TEST_F(ProgressTest, DialogWithoutItsPanesIsRefused) {
    // Pane 1 is as it should be, while pane 2 exists but is a text and not a bar, so the type is
    // what the constructor must refuse.
    UResources::SetForTest("PPob", 1099, R"(
object dlog
  pane id=0 width=100 height=60
  window modal=1
{
  object stxt
    pane id=1 width=50 height=20
    text ""
  object stxt
    pane id=2 width=50 height=20
    text "not a bar"
}
)");
    try {
        CProgressUI bad(1099, nullptr);
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
    }
    // The half-built dialog must not stay behind as the top modal one, or it would block the
    // fixture's dialog.
    EXPECT_EQ(UEventLoop::TopModal(), progress->GetDialog());
}
