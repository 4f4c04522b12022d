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
    mValueFrom = 1;
    mValueUntil = 0;
}

void CProgressUI::FindValue(uint64_t done) {
    // In 64 bits: neither the product nor a range up to the last block
    // number can overflow, and a range given the wrong way round cannot
    // divide by zero.
    const uint64_t length = mLast >= mFirst ? uint64_t(mLast) - mFirst + 1 : 1;
    const uint64_t full = uint64_t(mScale) * 100;
    const uint64_t value = std::min(full * done / length, full);
    mValue = int32_t(value);
    // floor(full × d / length) is the value exactly for the d from
    // ceil(value × length / full) up to ceil((value + 1) × length / full);
    // the full bar holds from there on.
    mValueFrom = (value * length + full - 1) / full;
    mValueUntil = value == full ? UINT64_MAX : ((value + 1) * length + full - 1) / full;
}

bool CProgressUI::Update(uint32_t position) {
    bool firstUpdate = mShownValue == -1;
    if (firstUpdate) mBarPane->SetIndeterminateFlag(false, false);

    // The core calls this before every block: the blocks that leave the bar
    // value as it was cost no division.
    const uint64_t done = position > mFirst ? uint64_t(position - mFirst) : 0;
    if (done < mValueFrom || done >= mValueUntil) FindValue(done);
    const int32_t value = mValue;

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
