#pragma once

// The small set of platform types that the framework's interfaces use:
// four-character codes, rectangles, colours and length-prefixed strings.
// Result codes, four-character codes and length-prefixed strings are the
// File Manager's, by the names the framework's code uses.
#include <cstdint>

#include "platform/filemanager/FileManagerTypes.h"

using FM::FourCharCode;  // 'Mwnd' is FourCharCode("Mwnd")
using FM::OSErr;
using FM::Str255;
using OSType = FM::FourCC;
using ResType = FM::FourCC;
using ClassIDT = FM::FourCC;
using ResIDT = int16_t;
using PaneIDT = int32_t;
using MessageT = int32_t;
using CommandT = int32_t;

using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;

struct Point {
    int16_t v = 0;
    int16_t h = 0;
};

struct Rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    bool operator==(const Rect&) const = default;
};

// Colour components run from 0 to 65535.
struct RGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    bool operator==(const RGBColor&) const = default;
};

// Where a pane stands in its super view and how it starts.
class LView;
struct SPaneInfo {
    PaneIDT paneID = 0;
    int16_t width = 0;
    int16_t height = 0;
    bool visible = true;
    bool enabled = true;
    int32_t left = 0;
    int32_t top = 0;
    int32_t userCon = 0;
    LView* superView = nullptr;

    // A visible pane of a size at a place in a super view.
    static SPaneInfo At(LView* super, PaneIDT id, int16_t width, int16_t height, int32_t left, int32_t top,
                        bool enabled = true) {
        SPaneInfo info;
        info.paneID = id;
        info.width = width;
        info.height = height;
        info.left = left;
        info.top = top;
        info.enabled = enabled;
        info.superView = super;
        return info;
    }
};

// Messages and commands the framework itself uses.
constexpr MessageT msg_Nothing = 0;
constexpr CommandT cmd_About = 1;
constexpr CommandT cmd_Quit = 10;

// Text justification and transfer modes of the text traits.
constexpr int16_t teFlushDefault = 0;
constexpr int16_t teCenter = 1;
constexpr int16_t teFlushRight = -1;
constexpr int16_t teFlushLeft = -2;
constexpr int16_t srcCopy = 0;
constexpr int16_t srcOr = 1;

// Text styles, as bits.
constexpr int16_t normal = 0;
constexpr int16_t bold = 1;
constexpr int16_t italic = 2;
constexpr int16_t underline = 4;
