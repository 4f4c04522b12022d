#include "app/CProgressUI.h"

#include <algorithm>

#include "platform/framework/UEventLoop.h"

CProgressUI::CProgressUI(ResIDT dialogID, LCommander* superCommander) : StDialogHandler(dialogID, superCommander) {
    SetSleepTime(0);
    mTextPane = FindPaneByIDChecked<LStaticText>(GetDialog(), 1);
    mBarPane = FindPaneByIDChecked<LProgressBar>(GetDialog(), 2);
}

CProgressUI::~CProgressUI() = default;

void CProgressUI::Begin(const QVLib::QV::BlockRange& range) {
    mFirst = range.first;
    mLast = range.end;
    mScale = uint64_t(range.end) + 1 < 1001 ? 1 : 10;
    mBarPane->SetMinValue(0);
    mBarPane->SetMaxValue(mScale * 100);
    mBarPane->SetValue(0);
    mShownValue = -1;
    mLastPoll = 0;
}

bool CProgressUI::Update(uint32_t position) {
    bool firstUpdate = mShownValue == -1;
    if (firstUpdate) mBarPane->SetIndeterminateFlag(false, false);

    // In 64 bits: neither the product nor a range up to the last block
    // number can overflow, and a range given the wrong way round cannot
    // divide by zero.
    uint64_t done = position > mFirst ? uint64_t(position - mFirst) : 0;
    uint64_t length = mLast >= mFirst ? uint64_t(mLast) - mFirst + 1 : 1;
    uint64_t full = uint64_t(mScale) * 100;
    int32_t value = int32_t(std::min(full * done / length, full));

    if (value != mShownValue) {
        if (mShownValue == -1 || mShownValue / mScale != value / mScale) {
            mTextPane->SetDescriptorText(std::to_string(value / mScale) + " %");
        }
        mBarPane->SetValue(value);
        mShownValue = value;
        GetDialog()->UpdatePort();
    }

    uint32_t now = TickCount();
    if (firstUpdate || now - mLastPoll > kPollTicks) {
        if (DoDialog() == kCancelMessage) return false;
        mLastPoll = TickCount();
    }
    return true;
}

void CProgressUI::SetTitle(const std::string& title) { GetDialog()->SetDescriptorText(title); }
