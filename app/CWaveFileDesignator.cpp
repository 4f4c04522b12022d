/*
 * Runs the save dialog with a format popup and a box for the drive's free space. NavEventProc
 * routes events to HandleSelector, which recomputes the free space when the location or selection
 * changes and reads the popup on acceptance. The item work depends on mCustomItems, true from
 * start to termination.
 */
#include "app/CWaveFileDesignator.h"

#include "app/WaveDialogPanel.h"
#include "platform/framework/LException.h"

using namespace WaveDialogPanel;

namespace {

constexpr int16_t kFormatLabel = 1;
constexpr int16_t kFreeSpaceLabel = 2;
constexpr int16_t kFreeSpaceBox = 3;
constexpr int16_t kFormatPopup = 4;
constexpr int32_t kFormatCount = 3;

}  // namespace

CWaveFileDesignator::CWaveFileDesignator() = default;

CWaveFileDesignator::~CWaveFileDesignator() = default;

bool CWaveFileDesignator::AskDesignateFile(ConstStringPtr defaultName) {
    mOptions.showTypePopup = false;
    // The dialog itself does not ask before an existing name is accepted, so a caller that needs a
    // question must put it.
    mOptions.confirmReplacement = false;
    return RunSaveDialog(defaultName, &CWaveFileDesignator::NavEventProc, this);
}

void CWaveFileDesignator::NavEventProc(NavEventCallbackMessage selector, NavCBRec& params, void* callbackData) {
    DispatchNavEvent(selector, params, callbackData, &CWaveFileDesignator::HandleSelector,
                     &CWaveFileDesignator::DrawFreeSpace);
}

void CWaveFileDesignator::DrawFreeSpace(const NavDialog& dialog) const {
    if (mCustomItems) DrawValueBox(dialog, kFreeSpaceBox, mFreeSpaceText);
}

void CWaveFileDesignator::HandleSelector(NavEventCallbackMessage selector, NavDialog& dialog, NavCBRec& params) {
    switch (selector) {
    case kNavCBCustomize: ProposeSize(params.customRect, kAreaWidth, kAreaHeight); break;
    case kNavCBStart:
        AddCustomItems(dialog, kCustomItemsID);
        mCustomItems = true;
        SetLabel(dialog, kFormatLabel, "Format:");
        SetLabel(dialog, kFreeSpaceLabel, "Drive Free Space (Bytes):");
        UpdateFreeSpace(dialog, false);
        break;
    case kNavCBTerminate: mCustomItems = false; break;
    case kNavCBAdjustRect:
        if (mCustomItems) Redraw(dialog, kFormatLabel, kFreeSpaceBox);
        break;
    case kNavCBNewLocation:
    case kNavCBSelectEntry: UpdateFreeSpace(dialog, true); break;
    case kNavCBAccept: {
        // Read when the choice is made, however the popup was set: by the
        // mouse or by the keyboard.
        ItemRect(dialog, kFormatPopup, kResourceControlDialogItem);
        // The dialog's own items are numbered before the custom ones: with 10 of them, the popup
        // is item 14.
        const int32_t value = dialog.GetControlValue(int16_t(dialog.CountItemsBeforeCustomArea() + kFormatPopup));
        // Popup values 1 to 3 become indexes 0 to 2; a value outside that range keeps the earlier
        // index.
        if (value >= 1 && value <= kFormatCount) mFormatIndex = value - 1;
        break;
    }
    default: break;
    }
}

void CWaveFileDesignator::UpdateFreeSpace(NavDialog& dialog, bool redraw) {
    if (!mCustomItems) return;
    std::vector<FM::FSSpec> selection;
    FM::FSSpec location;
    // Cleared first, so the box is empty and not out of date when neither a selection nor a
    // location is available. A selection takes precedence, and its first item decides the volume.
    mFreeSpaceText = "";
    if (dialog.GetSelection(selection) == FM::noErr && !selection.empty())
        mFreeSpaceText = FreeSpaceText(selection.front().vRefNum);
    else if (dialog.GetLocation(location) == FM::noErr)
        mFreeSpaceText = FreeSpaceText(location.vRefNum);
    if (redraw) Redraw(dialog, kFreeSpaceBox, kFreeSpaceBox);
}
