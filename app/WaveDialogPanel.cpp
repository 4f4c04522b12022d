/*
 * Loads, labels and draws the items that the open and save dialogs add in their custom area.
 * Callers number these items within the panel, and each access turns that number into the dialog's
 * own. The items must therefore be added before they are labelled or drawn. Labels and value boxes
 * raise an exception when an item is missing or of the wrong kind, whereas Redraw passes over
 * items it cannot find.
 */
#include "app/WaveDialogPanel.h"

#include <optional>

#include "app/ConverterFacade.h"
#include "platform/framework/LException.h"
#include "platform/framework/UDrawing.h"
#include "platform/framework/UResources.h"

namespace WaveDialogPanel {

namespace {

constexpr RGBColor kBoxColor{0xEEEE, 0xEEEE, 0xEEEE};
// The text stands this far inside the box on the left and on the right.
constexpr int16_t kTextInset = 5;

// With 9 items before the custom area, custom item 1 is dialog item 10. The count is asked for on
// each call, so no caller has to store an offset.
int16_t DialogItem(const NavDialog& dialog, int16_t customItem) {
    return int16_t(dialog.CountItemsBeforeCustomArea() + customItem);
}

}  // namespace

void ProposeSize(Rect& customRect, int16_t width, int16_t height) {
    // A side of 0 is one the dialog has left open; any other value is kept. Each side is judged
    // alone: left 10 and width 400 give right 410.
    if (customRect.right == 0) customRect.right = int16_t(customRect.left + width);
    if (customRect.bottom == 0) customRect.bottom = int16_t(customRect.top + height);
}

void AddCustomItems(NavDialog& dialog, ResIDT ditlID) {
    const std::optional<QByteArray> items = UResources::Get("DITL", ditlID);
    if (!items) throw LException(err_NilPointer, "no dialog items DITL " + std::to_string(ditlID));
    ThrowIfOSErr_(dialog.AddCustomItems(*items));
}

Rect ItemRect(const NavDialog& dialog, int16_t customItem, int16_t kind) {
    int16_t found = -1;
    Rect box;
    if (!dialog.GetDialogItem(DialogItem(dialog, customItem), found, box) || found != kind) Throw_(err_AssertionFailed);
    return box;
}

void SetLabel(NavDialog& dialog, int16_t customItem, std::string_view text) {
    // Called only for its check, which raises unless the item is a resource control; the rectangle
    // is not used.
    ItemRect(dialog, customItem, kResourceControlDialogItem);
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(kTextTraitsID, traits);
    const int16_t item = DialogItem(dialog, customItem);
    ThrowIfOSErr_(dialog.SetControlFontStyle(item, traits, teFlushRight));
    ThrowIfOSErr_(dialog.SetControlText(item, text));
}

void DrawValueBox(const NavDialog& dialog, int16_t customItem, const LStr255& text) {
    const Rect item = ItemRect(dialog, customItem, kUserDialogItem);
    StPortState saved;
    const Rect inside{int16_t(item.top + 1), int16_t(item.left + 1), int16_t(item.bottom - 1), int16_t(item.right - 1)};
    RGBForeColor(kBoxColor);
    PaintRect(inside);
    DrawThemeEditTextFrame(inside, kThemeStateActive);

    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(kTextTraitsID, traits);
    UTextTraits::SetPortTextTraits(traits);
    FontInfo font;
    GetFontInfo(font);
    Rect box;
    box.left = int16_t(item.left + kTextInset);
    box.right = int16_t(item.right - kTextInset);
    // Centres the ascent alone, then moves up one pixel. An item from 100 to 120 with ascent 9 and
    // descent 3 gives top 100 + 11 / 2 - 1 = 104 and bottom 116.
    box.top = int16_t(item.top + (item.bottom - item.top - font.ascent) / 2 - 1);
    box.bottom = int16_t(box.top + font.ascent + font.descent);
    DrawTextInBox(text.View(), box, teFlushRight, false);
}

void Redraw(NavDialog& dialog, int16_t firstItem, int16_t lastItem) {
    for (int16_t n = firstItem; n <= lastItem; ++n) {
        int16_t kind = 0;
        Rect box;
        if (dialog.GetDialogItem(DialogItem(dialog, n), kind, box)) dialog.InvalRect(box);
    }
    dialog.FlushPort();
}

LStr255 FreeSpaceText(FM::VolumeRef volume) {
    LStr255 text;
    // A full drive gives "0", while a drive that cannot be asked leaves the text empty.
    if (const std::optional<uint64_t> freeBytes = FindVolumeFreeBytes(volume)) FormatByteCount(*freeBytes, text);
    return text;
}

}  // namespace WaveDialogPanel
