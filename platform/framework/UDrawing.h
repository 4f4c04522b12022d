#pragma once

// Drawing on the current port: the widget whose pane is drawing. Lines,
// rectangles and text use the port's pen position, colours, font and text
// mode, so that panes draw in the platform's manner. Outside a pane's
// drawing there is no port and every call does nothing.
#include <memory>
#include <string_view>

#include "platform/framework/MacTypes.h"
#include "platform/framework/UResources.h"

class QPainter;
class QFont;

// Makes a painter the current port for the life of this object.
class StPortDrawing {
public:
    explicit StPortDrawing(QPainter& painter);
    ~StPortDrawing();
    StPortDrawing(const StPortDrawing&) = delete;
    StPortDrawing& operator=(const StPortDrawing&) = delete;

    struct Port;

private:
    std::unique_ptr<Port> mPort;
};

// Keeps the current port's pen, colours, font and text mode for its life
// and puts them back at its end, so that a drawing routine leaves the port
// as it found it.
class StPortState {
public:
    StPortState();
    ~StPortState();
    StPortState(const StPortState&) = delete;
    StPortState& operator=(const StPortState&) = delete;

    struct Saved;

private:
    std::unique_ptr<Saved> mSaved;
};

void RGBForeColor(const RGBColor& color);
void GetForeColor(RGBColor& color);
void RGBBackColor(const RGBColor& color);
void MoveTo(int16_t h, int16_t v);
// A line one pen wide; the pen hangs below and to the right of the points,
// so both end points are painted.
void LineTo(int16_t h, int16_t v);
void PenNormal();
void PaintRect(const Rect& r);
void TextMode(int16_t mode);
void SetPortFont(const QFont& font);
QFont GetPortFont();

struct FontInfo {
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t widMax = 0;
    int16_t leading = 0;
};
void GetFontInfo(FontInfo& info);

// Draws text in the port's font and fore colour inside a box, justified,
// its baseline one ascent below the box's top; with truncate, a text wider
// than the box loses its end to an ellipsis.
void DrawTextInBox(std::string_view text, const Rect& box, int16_t justification, bool truncate);

// The framework's icon transforms for pictures.
enum IconTransformType : int16_t {
    kTransformNone = 0,
    kTransformDisabled = 1,
    kTransformSelected = 0x4000,
};

// Draws a picture scaled into a rectangle.
void DrawPicture(PicHandle picture, const Rect& frame);
void DrawPictureWithTransform(PicHandle picture, const Rect& frame, IconTransformType transform);

// Appearance text drawing. Theme font 200 is the current port's font;
// other ids use the system's font. Inactive text is drawn dimmed.
constexpr uint16_t kThemeCurrentPortFont = 200;
constexpr uint16_t kThemeSystemFont = 0;
constexpr uint16_t kThemeSmallSystemFont = 1;
enum ThemeDrawState : uint16_t { kThemeStateInactive = 0, kThemeStateActive = 1 };
// The theme's frame of an edit text field, drawn around a rectangle.
void DrawThemeEditTextFrame(const Rect& r, ThemeDrawState state);

void DrawThemeTextBox(std::string_view text, uint16_t themeFontId, ThemeDrawState state, bool wrapToWidth,
                      const Rect& box, int16_t justification);
