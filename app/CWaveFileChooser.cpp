/*
 * Runs the open dialog with a panel of five labels and five value boxes. Events enter through the
 * static NavEventProc, which hands DispatchNavEvent the handler for selectors and the one for
 * drawing. A new selection first recomputes the stored texts and then requests a redraw, and
 * DrawValueBoxes paints from those texts. mCustomItems is set at start and cleared at termination;
 * outside that span the update and drawing methods do nothing.
 */
#include "app/CWaveFileChooser.h"

#include <string>

#include "app/ConverterFacade.h"
#include "app/WaveDialogPanel.h"
#include "platform/filemanager/FileManager.h"
#include "platform/framework/LException.h"

using namespace WaveDialogPanel;

namespace {

// Labels are items 1 to 5 and value boxes 6 to 10, so the label of item 2 belongs to box 7.
// kLabels and the text list in DrawValueBoxes must keep the same order.
constexpr int16_t kFirstLabel = 1;
constexpr int16_t kFirstValue = 6;
constexpr int16_t kLastItem = 10;
constexpr const char* kLabels[] = {
    "Format:", "Sampling Frequency (Hz):", "Channel Count:", "Convert Size (Bytes):", "Drive Free Space (Bytes):"};

// Only a regular file is read, or a link to one on its volume: a FIFO or a
// device could block the dialog.
bool IsRegularFile(const FM::FSSpec& spec, FM::FSSpec& file) {
    // The alias is resolved in the caller's copy, so the wave details are then read from the
    // link's target and not from the link.
    file = spec;
    FM::ResolveAlias(file);
    FM::CatalogEntry entry;
    return FM::GetEntryInfo(file, entry) == FM::noErr && entry.isRegularFile;
}

}  // namespace

CWaveFileChooser::CWaveFileChooser() = default;

CWaveFileChooser::~CWaveFileChooser() = default;

bool CWaveFileChooser::AskOpenFile() {
    mOptions.allowPreviews = false;
    mOptions.allowMultipleFiles = false;
    mOptions.showTypePopup = false;
    return RunOpenDialog(&CWaveFileChooser::NavEventProc, this);
}

void CWaveFileChooser::NavEventProc(NavEventCallbackMessage selector, NavCBRec& params, void* callbackData) {
    DispatchNavEvent(selector, params, callbackData, &CWaveFileChooser::HandleSelector,
                     &CWaveFileChooser::DrawValueBoxes);
}

void CWaveFileChooser::HandleSelector(NavEventCallbackMessage selector, NavDialog& dialog, NavCBRec& params) {
    switch (selector) {
    case kNavCBCustomize: ProposeSize(params.customRect, kAreaWidth, kAreaHeight); break;
    case kNavCBStart: {
        AddCustomItems(dialog, kCustomItemsID);
        // Set only once the items have been added, and before UpdateValues and RedrawPanel, which
        // would otherwise return at once.
        mCustomItems = true;
        for (int16_t i = 0; i < 5; ++i) SetLabel(dialog, int16_t(kFirstLabel + i), kLabels[i]);
        std::vector<FM::FSSpec> selection;
        ThrowIfOSErr_(dialog.GetSelection(selection));
        UpdateValues(dialog, selection);
        RedrawPanel(dialog);
        break;
    }
    case kNavCBTerminate: mCustomItems = false; break;
    case kNavCBAdjustRect: RedrawPanel(dialog); break;
    case kNavCBSelectEntry:
        UpdateValues(dialog, params.selection);
        RedrawPanel(dialog);
        break;
    default: break;
    }
}

void CWaveFileChooser::UpdateValues(NavDialog& dialog, const std::vector<FM::FSSpec>& selection) {
    if (!mCustomItems) return;
    // Emptied first, so that nothing of the item before stays if this one
    // fails half-way.
    for (LStr255* text : {&mFormatText, &mRateText, &mChannelsText, &mSizeText, &mFreeSpaceText}) *text = "";
    if (selection.size() == 1) {
        FM::FSSpec file;
        WaveFileSummary summary;
        if (IsRegularFile(selection[0], file) && GetWaveFileInfo(file, summary)) {
            mFormatText = summary.formatName;
            mRateText = std::to_string(summary.sampleRate);
            mChannelsText = std::to_string(summary.channels);
            FormatByteCount(summary.convertSize, mSizeText);
        }
        // Filled in for a folder or an unreadable file too, where the other four boxes stay empty.
        // With no item or several selected, the free space comes from the dialog's location
        // instead.
        mFreeSpaceText = FreeSpaceText(selection[0].vRefNum);
        return;
    }
    FM::FSSpec location;
    if (dialog.GetLocation(location) == FM::noErr) mFreeSpaceText = FreeSpaceText(location.vRefNum);
}

void CWaveFileChooser::DrawValueBoxes(const NavDialog& dialog) const {
    if (!mCustomItems) return;
    const LStr255* texts[] = {&mFormatText, &mRateText, &mChannelsText, &mSizeText, &mFreeSpaceText};
    for (int16_t i = 0; i < 5; ++i) DrawValueBox(dialog, int16_t(kFirstValue + i), *texts[i]);
}

void CWaveFileChooser::RedrawPanel(NavDialog& dialog) {
    if (mCustomItems) Redraw(dialog, kFirstLabel, kLastItem);
}
