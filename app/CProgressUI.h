#pragma once

// The progress dialog of an export or import: a percentage, a bar and
// Cancel. The core reports each block; the dialog serves its own events
// from there, at most once every 6 ticks, since the main event loop does
// not run during a transfer.
#include <string>

#include "card/IProgressUI.h"
#include "platform/framework/LStandardControls.h"
#include "platform/framework/StDialogHandler.h"

class CProgressUI : public StDialogHandler, public QVLib::QV::IProgressUI {
public:
    static constexpr ResIDT kDialogID = 1001;
    static constexpr MessageT kCancelMessage = 901;
    static constexpr uint32_t kPollTicks = 6;

    // A dialog without a static text pane 1 or a progress bar pane 2
    // raises the nil-pointer exception.
    CProgressUI(ResIDT dialogID, LCommander* superCommander);
    ~CProgressUI() override;

    void Begin(const QVLib::QV::BlockRange& range) override;
    // False exactly once for each click on Cancel.
    bool Update(uint32_t position) override;
    void SetTitle(const std::string& title) override;

    int32_t GetScale() const { return mScale; }
    int32_t GetShownValue() const { return mShownValue; }

private:
    // Finds the bar value of `done` blocks and the span of done blocks
    // [mValueFrom, mValueUntil) that shares it.
    void FindValue(uint64_t done);

    uint32_t mLastPoll = 0;
    uint32_t mFirst = 0;
    uint32_t mLast = 0;
    int32_t mShownValue = -1;
    int32_t mScale = 1;
    // The bar value of the span of done blocks last computed; empty after Begin.
    int32_t mValue = 0;
    uint64_t mValueFrom = 1;
    uint64_t mValueUntil = 0;
    LStaticText* mTextPane = nullptr;
    LProgressBar* mBarPane = nullptr;
};
