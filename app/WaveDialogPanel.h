#pragma once

// What the custom areas of the open and save dialogs share: labels and
// value boxes in text traits 1000, the items' list loaded from the
// application's resources, and the free space of a drive.
#include <cstdint>
#include <string_view>

#include "platform/filemanager/FileManagerTypes.h"
#include "platform/framework/LException.h"
#include "platform/framework/LString.h"
#include "platform/framework/UNavServices.h"

namespace WaveDialogPanel {

constexpr ResIDT kTextTraitsID = 1000;

// Fills in the dimensions of the custom area that the dialog leaves open.
void ProposeSize(Rect& customRect, int16_t width, int16_t height);

// Loads a 'DITL' resource into the dialog's custom area: a missing one
// raises 'nilP', one the dialog cannot take the OS error.
void AddCustomItems(NavDialog& dialog, ResIDT ditlID);

// The rectangle of custom item n; raises 'asrt' when it is not of the kind.
Rect ItemRect(const NavDialog& dialog, int16_t customItem, int16_t kind);

// Custom item n, a static text control, shows a label right-justified in
// the text traits.
void SetLabel(NavDialog& dialog, int16_t customItem, std::string_view text);

// Draws custom item n, a user item, as a value box: light grey inside an
// edit-text frame, the text right-justified in the text traits and centred
// vertically, whole however long. Only inside the dialog's update event.
void DrawValueBox(const NavDialog& dialog, int16_t customItem, const LStr255& text);

// Marks custom items first to last for drawing and draws them now.
void Redraw(NavDialog& dialog, int16_t firstItem, int16_t lastItem);

// The drive's free bytes with commas; empty when they cannot be asked.
LStr255 FreeSpaceText(FM::VolumeRef volume);

// The body of a dialog class's event callback (callbackData is the
// dialog object): an update goes to its drawing, every other selector to
// its handling. Whatever fails in them is dropped, so that the dialog goes
// on and the panel keeps what it shows.
template <typename T>
void DispatchNavEvent(NavEventCallbackMessage selector, NavCBRec& params, void* callbackData,
                      void (T::*handleSelector)(NavEventCallbackMessage, NavDialog&, NavCBRec&),
                      void (T::*drawPanel)(const NavDialog&) const) {
    try {
        T& owner = *static_cast<T*>(ThrowIfNil_(callbackData));
        NavDialog& dialog = *ThrowIfNil_(params.context);
        if (selector != kNavCBEvent)
            (owner.*handleSelector)(selector, dialog, params);
        else if (params.event.what == updateEvt)
            (owner.*drawPanel)(dialog);
    } catch (...) {
    }
}

}  // namespace WaveDialogPanel
