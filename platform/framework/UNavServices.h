#pragma once

// Navigation Services: the open and save file dialogs, on Qt's own file
// dialog (never the desktop's), with a custom area of the program's below
// the browser. The program gives each dialog an event callback, which is
// told, in order: customize (the area's size), start (the area is empty and
// items can be added), then any number of select entry (the item under the
// cursor changed), new location (the browser shows another folder), adjust
// rect (the area was laid out anew) and event (an update: draw the area's
// user items on the current port); accept (the user chose, the dialog still
// stands) and last terminate.
//
// The custom area's items come from a 'DITL' resource, one item a line, at
// positions within the area:
//   item static left=0 top=4 width=190 height=20          # a label
//   item user left=200 top=2 width=200 height=20          # drawn by the program
//   item popup left=200 top=2 width=200 height=24 menu "A" "B"  # a popup, value 1 to n
// Dialog items are numbered from 1 over the dialog's own items, then the
// custom ones.
#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filemanager/FileManagerTypes.h"
#include "platform/framework/LCommander.h"
#include "platform/framework/LString.h"
#include "platform/framework/MacTypes.h"
#include "platform/framework/UResources.h"

class QFileDialog;
class QWidget;

// The user cancelled a dialog.
constexpr OSErr userCanceledErr = -128;

constexpr uint16_t updateEvt = 6;

enum NavEventCallbackMessage : int32_t {
    kNavCBEvent = 0,
    kNavCBCustomize = 1,
    kNavCBStart = 2,
    kNavCBTerminate = 3,
    kNavCBAdjustRect = 4,
    kNavCBNewLocation = 5,
    kNavCBSelectEntry = 7,
    kNavCBAccept = 8,
};

// Kinds of dialog items.
constexpr int16_t kUserDialogItem = 0;
constexpr int16_t kResourceControlDialogItem = 7;

class NavDialog;

struct NavCBRec {
    NavDialog* context = nullptr;
    // Customize: the area proposed, its top left in place; a right or
    // bottom of 0 asks the program for that dimension.
    Rect customRect;
    EventRecord event;                  // event: what = updateEvt
    std::vector<FM::FSSpec> selection;  // select entry: the items now selected
};

using NavEventProcPtr = void (*)(NavEventCallbackMessage selector, NavCBRec& params, void* callbackData);

struct NavDialogOptions {
    LStr255 windowTitle;
    LStr255 savedFileName;               // the save dialog's name at the start
    std::optional<FM::FSSpec> location;  // the folder shown at the start
    bool allowMultipleFiles = true;
    bool allowPreviews = true;
    bool showTypePopup = true;       // the type popup below the browser
    bool confirmReplacement = true;  // the save dialog asks before a replacement
};

// What the user chose: the open dialog's items, or the save dialog's file
// (its folder and name, which need not exist yet).
struct NavReplyRecord {
    bool validRecord = false;
    bool replacing = false;  // save: an item of that name exists
    std::vector<FM::FSSpec> selection;
};

// One running dialog, handed to the callback and to test responders.
class NavDialog {
public:
    virtual ~NavDialog() = default;

    // The dialog's own items, before the custom area's.
    virtual int16_t CountItemsBeforeCustomArea() const = 0;
    // Adds the items of a 'DITL' resource's text to the custom area;
    // paramErr when it cannot be read, before start, or a second time.
    virtual OSErr AddCustomItems(const QByteArray& ditl) = 0;
    // The items selected in the browser; the folder it shows.
    virtual OSErr GetSelection(std::vector<FM::FSSpec>& items) const = 0;
    virtual OSErr GetLocation(FM::FSSpec& folder) const = 0;

    // A dialog item's kind and rectangle within the custom area; false when
    // there is no such item.
    virtual bool GetDialogItem(int16_t item, int16_t& kind, Rect& box) const = 0;
    // Controls among the items; paramErr for another item.
    virtual OSErr SetControlFontStyle(int16_t item, const TextTraitsRecord& traits, int16_t justification) = 0;
    virtual OSErr SetControlText(int16_t item, std::string_view text) = 0;
    virtual int32_t GetControlValue(int16_t item) const = 0;
    // Marks a rectangle of the custom area for drawing; FlushPort draws
    // what is marked now (the callback gets its update event).
    virtual void InvalRect(const Rect& box) = 0;
    virtual void FlushPort() = 0;

    // For test responders, acting as a person does: moves the cursor onto
    // an item of the shown folder (a host path), shows another folder,
    // types a name, picks a popup item, and accepts or cancels.
    virtual void ChooseItem(const std::string& hostPath) = 0;
    virtual void ShowFolder(const std::string& hostPath) = 0;
    virtual void TypeName(const std::string& name) = 0;
    virtual void ChoosePopupItem(int16_t item, int32_t value) = 0;
    virtual void Accept() = 0;
    virtual void Cancel() = 0;
    virtual QFileDialog* GetFileDialog() const = 0;
    virtual QWidget* GetCustomArea() const = 0;
};

// Runs the open dialog (one existing item) or the save dialog; noErr when
// the user chose, userCanceledErr when not; another error when the chosen
// item cannot be named on a volume. The callback, when given, gets the
// selectors above with callbackData.
OSErr NavGetFile(const NavDialogOptions& options, NavReplyRecord& reply, NavEventProcPtr eventProc, void* callbackData);
OSErr NavPutFile(const NavDialogOptions& options, NavReplyRecord& reply, NavEventProcPtr eventProc, void* callbackData);

namespace UNavServices {

// Tests act in the file dialogs here instead of a person: the function runs
// once a dialog has started and is running, and a dialog it leaves open is
// cancelled when it returns. An empty function restores the person.
void SetTestResponder(std::function<void(NavDialog&)> responder);

}  // namespace UNavServices
