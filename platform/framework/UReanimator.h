#pragma once

// Building panes from window resources.
//
// A window resource ('PPob') is a text file. Each object names its class
// by four-character class id and gives its data as records, one per line;
// braces hold the panes inside it. Comments run from # to the line's end.
//
//   object wind
//     pane id=0 width=360 height=110
//     window title="Progress" modal=1
//   {
//     object stxt
//       pane id=1 left=20 top=20 width=320 height=18
//       text "0 %" traits=0
//     object push
//       pane id=3 left=260 top=76 width=80 height=24
//       control message=901
//       text "Cancel"
//   }
//
// Records become the object's data stream, big-endian, each framework
// record behind a four-character tag:
//   pane     'pane' i32 id, i16 width, i16 height, u8 visible (1),
//            u8 enabled (1), i32 left, i32 top, i32 refcon
//   control  'ctrl' i32 message, i32 value, i32 min, i32 max
//   text     'text' pstr text, i16 traits (text traits id, 0)
//   menu     'menu' u16 count, then count pstr items
//   window   'wind' pstr title, u8 modal (0)
//   progress 'prog' u8 indeterminate (0)
//   data     raw bytes without tag: pairs of a type (i8 u8 i16 u16 i32 u32
//            pstr) and a value, for the layouts that a class defines
// Values are decimal or 0x numbers, four-character codes in single quotes
// and strings in double quotes (escapes \" \\ \r \n \xHH).
//
// A listener list ('RidL') is a text file of pane ids.
#include <QByteArray>
#include <functional>
#include <memory>

#include "platform/framework/LPane.h"

class LListener;
class LView;

namespace URegistrar {

using Creator = std::function<LPane*(LStream*)>;
void RegisterClass(ClassIDT classID, Creator creator);

template <typename T>
void RegisterClass_(ClassIDT classID) {
    RegisterClass(classID, [](LStream* stream) -> LPane* { return new T(stream); });
}

}  // namespace URegistrar

namespace UControlRegistry {
// Registers the framework's own pane classes: 'pane' LPane, 'view' LView,
// 'wind' LWindow, 'dlog' LDialogBox, 'push' LPushButton, 'popb'
// LPopupButton, 'stxt' LStaticText, 'pbar' LProgressBar, 'icnp' LIconPane.
void RegisterClasses();
}  // namespace UControlRegistry

namespace UReanimator {

// Turns the text of a window resource into the data of its root object
// and its children; exposed for tests. Throws 'nilP' on a malformed text.
struct ObjectData {
    ClassIDT classID = 0;
    std::vector<uint8_t> bytes;
    std::vector<ObjectData> children;
    int line = 0;
};
ObjectData ParseObjects(const QByteArray& text, ResIDT id = 0);

// Builds the objects of 'PPob' id. prepareRoot runs on the root before the
// finish-create hooks, which run on every pane after the panes inside it.
std::unique_ptr<LPane> ReadObjects(ResIDT id, const std::function<void(LPane&)>& prepareRoot = {});

// Adds the listener to each broadcaster of the container that 'RidL' id
// names; ids without such a pane are skipped.
void LinkListenerToBroadcasters(LListener* listener, LView* container, ResIDT ridlID);

}  // namespace UReanimator
