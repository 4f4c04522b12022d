#pragma once

// The export command's save dialog: the folder and the name prefix of the
// exported files, and below the browser the format popup (AIFF, WAV, WAV
// with one file per take) and the free space of the destination's drive.
#include <vector>

#include "platform/framework/LFileChooser.h"
#include "platform/framework/LString.h"

class CWaveFileDesignator : public LFileDesignator {
public:
    static constexpr ResIDT kCustomItemsID = 1001;
    static constexpr int16_t kAreaWidth = 400;
    static constexpr int16_t kAreaHeight = 57;

    CWaveFileDesignator();
    ~CWaveFileDesignator() override;

    // No type popup, and no question before a replacement: the export asks
    // before it replaces each file.
    bool AskDesignateFile(ConstStringPtr defaultName) override;

    // The dialog's event callback; callbackData is the designator.
    static void NavEventProc(NavEventCallbackMessage selector, NavCBRec& params, void* callbackData);

    // The format popup's item − 1 when the dialog was accepted: 0 AIFF,
    // 1 WAV, 2 WAV with one file per take; 0 until then.
    int32_t GetFormatIndex() const { return mFormatIndex; }
    const LStr255& GetFreeSpaceText() const { return mFreeSpaceText; }

private:
    void HandleSelector(NavEventCallbackMessage selector, NavDialog& dialog, NavCBRec& params);
    void UpdateFreeSpace(NavDialog& dialog, bool redraw);
    void DrawFreeSpace(const NavDialog& dialog) const;

    bool mCustomItems = false;
    int32_t mFormatIndex = 0;
    LStr255 mFreeSpaceText;
};
