#pragma once

// The import command's open dialog: every file is listed, and a panel
// below the browser describes the item under the cursor: its wave format,
// sampling frequency, channel count, the take data an import of it into
// the open song needs (the convert size), and the free space of its drive.
#include <array>
#include <vector>

#include "platform/framework/LFileChooser.h"
#include "platform/framework/LString.h"

class CWaveFileChooser : public LFileChooser {
public:
    static constexpr ResIDT kCustomItemsID = 1000;
    static constexpr int16_t kAreaWidth = 400;
    static constexpr int16_t kAreaHeight = 112;

    CWaveFileChooser();
    ~CWaveFileChooser() override;

    // One file, no previews, no type popup.
    bool AskOpenFile() override;

    // The dialog's event callback; callbackData is the chooser. Whatever
    // fails in it is dropped, so that the dialog keeps working.
    static void NavEventProc(NavEventCallbackMessage selector, NavCBRec& params, void* callbackData);

    // The texts of the five value boxes, in their order.
    std::array<LStr255, 5> GetValueTexts() const {
        return {mFormatText, mRateText, mChannelsText, mSizeText, mFreeSpaceText};
    }

private:
    void HandleSelector(NavEventCallbackMessage selector, NavDialog& dialog, NavCBRec& params);
    void UpdateValues(NavDialog& dialog, const std::vector<FM::FSSpec>& selection);
    void DrawValueBoxes(const NavDialog& dialog) const;
    void RedrawPanel(NavDialog& dialog);

    bool mCustomItems = false;  // the items' list is in the dialog
    LStr255 mFormatText;
    LStr255 mRateText;
    LStr255 mChannelsText;
    LStr255 mSizeText;
    LStr255 mFreeSpaceText;
};
