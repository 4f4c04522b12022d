#include "app/CProgressUI.h"

#include <algorithm>

#include "platform/framework/UEventLoop.h"

CProgressUI::CProgressUI(ResIDT dialogID, LCommander* superCommander) : StDialogHandler(dialogID, superCommander) {
    SetSleepTime(0);
    textPane = FindPaneByIDChecked<LStaticText>(GetDialog(), 1);
    barPane = FindPaneByIDChecked<LProgressBar>(GetDialog(), 2);
}

CProgressUI::~CProgressUI() = default;

void CProgressUI::Begin(const QVLib::QV::BlockRange& range) {
    first = range.first;
    last = range.end;
    scale = uint64_t(range.end) + 1 < 1001 ? 1 : 10;
    barPane->SetMinValue(0);
    barPane->SetMaxValue(scale * 100);
    barPane->SetValue(0);
    shownValue = -1;
    lastPoll = 0;
}

bool CProgressUI::Update(uint32_t position) {
    bool firstUpdate = shownValue == -1;
    if (firstUpdate) barPane->SetIndeterminateFlag(false, false);

    // In 64 bits: neither the product nor a range up to the last block
    // number can overflow, and a range given the wrong way round cannot
    // divide by zero.
    uint64_t done = position > first ? uint64_t(position - first) : 0;
    uint64_t length = last >= first ? uint64_t(last) - first + 1 : 1;
    uint64_t full = uint64_t(scale) * 100;
    int32_t value = int32_t(std::min(full * done / length, full));

    if (value != shownValue) {
        if (shownValue == -1 || shownValue / scale != value / scale) {
            textPane->SetDescriptorText(std::to_string(value / scale) + " %");
        }
        barPane->SetValue(value);
        shownValue = value;
        GetDialog()->UpdatePort();
    }

    uint32_t now = TickCount();
    if (firstUpdate || now - lastPoll > kPollTicks) {
        if (DoDialog() == kCancelMessage) return false;
        lastPoll = TickCount();
    }
    return true;
}

void CProgressUI::SetTitle(const std::string& title) {
    GetDialog()->SetDescriptorText(title);
}
