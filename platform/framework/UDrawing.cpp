/*
 * Draws lines, text, pictures and themed items through one current port, gPort, which holds the
 * painter and the drawing state. StPortDrawing pushes a port and its destructor pops it, the ports
 * being linked through their previous pointers. The setters only change fields of the port; the
 * drawing calls read them and hand them to the painter when something is drawn. Themed text goes
 * through DrawTextInBox with the port's fields changed for the length of the call.
 */
#include "platform/framework/UDrawing.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "platform/framework/UEventLoop.h"

// The state of a port: the painter and the pen, colours and font that
// drawing calls use; ports nest while panes draw inside panes.
struct StPortDrawing::Port {
    // Not owned: the painter must outlive the StPortDrawing that refers to it.
    QPainter* painter = nullptr;
    RGBColor fore{0, 0, 0};
    RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
    Point pen;
    int16_t textMode = srcOr;
    QFont font;
    Port* previous = nullptr;
};

namespace {

using Port = StPortDrawing::Port;
Port* gPort = nullptr;

// Keeps the high byte of each 16-bit component, so 0x9999 becomes 0x99.
QColor ToQColor(const RGBColor& c) { return QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8); }

// The right and bottom edges lie outside the rectangle: left 10 and right 30 give a width of 20,
// covering columns 10 to 29.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The pale grey that dimmed pictures fade towards.
constexpr int kDimmedTarget = 0xF0;

QFont DefaultFont() {
    QFont f = QApplication::font();
    f.setPixelSize(12);
    return f;
}

}  // namespace

StPortDrawing::StPortDrawing(QPainter& painter) : mPort(std::make_unique<Port>()) {
    mPort->painter = &painter;
    mPort->font = DefaultFont();
    mPort->previous = gPort;
    gPort = mPort.get();
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// Goes back to the port that was current at construction, so nested objects must end in the
// reverse order of their creation.
StPortDrawing::~StPortDrawing() { gPort = mPort->previous; }

struct StPortState::Saved {
    Port* port = nullptr;
    RGBColor fore, back;
    Point pen;
    int16_t textMode = srcOr;
    QFont font;
};

StPortState::StPortState() : mSaved(std::make_unique<Saved>()) {
    // With no port, the saved pointer stays null and the destructor restores nothing.
    if (!gPort) return;
    *mSaved = Saved{gPort, gPort->fore, gPort->back, gPort->pen, gPort->textMode, gPort->font};
}

StPortState::~StPortState() {
    Port* port = mSaved->port;
    // Restores only while the same port is current, so state saved from one port is not written
    // during another's drawing.
    if (!port || port != gPort) return;
    port->fore = mSaved->fore;
    port->back = mSaved->back;
    port->pen = mSaved->pen;
    port->textMode = mSaved->textMode;
    port->font = mSaved->font;
}

void RGBForeColor(const RGBColor& color) {
    if (gPort) gPort->fore = color;
}
void GetForeColor(RGBColor& color) { color = gPort ? gPort->fore : RGBColor{}; }
void RGBBackColor(const RGBColor& color) {
    if (gPort) gPort->back = color;
}

void MoveTo(int16_t h, int16_t v) {
    if (gPort) gPort->pen = Point{v, h};
}

void LineTo(int16_t h, int16_t v) {
    if (!gPort) return;
    Point from = gPort->pen;
    QColor colour = ToQColor(gPort->fore);
    // Straight lines are filled as rectangles, in either direction and with both ends included:
    // from 3 to 7 paints 7 - 3 + 1 = 5 pixels.
    if (from.v == v || from.h == h) {
        int left = std::min<int>(from.h, h), right = std::max<int>(from.h, h);
        int top = std::min<int>(from.v, v), bottom = std::max<int>(from.v, v);
        gPort->painter->fillRect(QRect(left, top, right - left + 1, bottom - top + 1), colour);
    } else {
        gPort->painter->setPen(QPen(colour, 1));
        gPort->painter->drawLine(from.h, from.v, h, v);
    }
    // The pen ends at the new point, so successive calls draw a connected path.
    gPort->pen = Point{v, h};
}

void PenNormal() {
    // The pen is always one pixel wide and solid; nothing to restore.
}

void PaintRect(const Rect& r) {
    if (gPort) gPort->painter->fillRect(ToQRect(r), ToQColor(gPort->fore));
}

void TextMode(int16_t mode) {
    if (gPort) gPort->textMode = mode;
}

void SetPortFont(const QFont& font) {
    if (gPort) gPort->font = font;
}
// Falls back to the default font outside a port, so GetFontInfo can measure there too.
QFont GetPortFont() { return gPort ? gPort->font : DefaultFont(); }

void GetFontInfo(FontInfo& info) {
    QFontMetrics m(GetPortFont());
    info.ascent = int16_t(m.ascent());
    info.descent = int16_t(m.descent());
    info.widMax = int16_t(m.maxWidth());
    info.leading = int16_t(m.leading());
}

void DrawTextInBox(std::string_view text, const Rect& box, int16_t justification, bool truncate) {
    if (!gPort) return;
    QPainter& p = *gPort->painter;
    QFontMetrics m(gPort->font);
    QRect r = ToQRect(box);
    QString shown = ToDisplayText(text);
    // Shortening comes before measuring, so that the justification below uses the width of the
    // text really drawn.
    if (truncate) shown = m.elidedText(shown, Qt::ElideRight, r.width());
    int width = m.horizontalAdvance(shown);
    int x = r.left();
    // For a box at 10, 100 wide, and text 60 wide, centred text starts at 10 + 40 / 2 = 30. Flush
    // right, QRect's right() is 109, the last column inside, so the start is 109 + 1 - 60 = 50.
    // Other justifications keep the left edge.
    if (justification == teCenter)
        x = r.left() + (r.width() - width) / 2;
    else if (justification == teFlushRight)
        x = r.right() + 1 - width;
    // Only srcCopy erases the box first; in other modes the text goes over what is already there.
    if (gPort->textMode == srcCopy) p.fillRect(r, ToQColor(gPort->back));
    // Save and restore keep the clip, font and pen set here from reaching later drawing.
    p.save();
    p.setClipRect(r);
    p.setFont(gPort->font);
    p.setPen(ToQColor(gPort->fore));
    p.drawText(x, r.top() + m.ascent(), shown);
    p.restore();
}

void DrawPicture(PicHandle picture, const Rect& frame) { DrawPictureWithTransform(picture, frame, kTransformNone); }

void DrawPictureWithTransform(PicHandle picture, const Rect& frame, IconTransformType transform) {
    if (!gPort || !picture || !picture->draw) return;
    QRect target = ToQRect(frame);
    if (target.isEmpty()) return;
    // The picture is drawn off screen at its final size, so a transform changes its own pixels and
    // not the background.
    QImage image(target.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixels are changed below.
        QPainter ip(&image);
        picture->draw(ip, QRect(QPoint(0, 0), target.size()));
    }
    if (transform != kTransformNone) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                QColor c = QColor::fromRgba(line[x]);
                // Each component keeps five eighths, so 255 becomes 159; alpha is unchanged.
                if (transform == kTransformSelected) {
                    // Darkened: the look of a button held down.
                    c = QColor(c.red() * 5 / 8, c.green() * 5 / 8, c.blue() * 5 / 8, c.alpha());
                } else {
                    // Dimmed: a third of the way to a pale grey, hues kept,
                    // so that the states a picture tells apart by colour stay
                    // apart in an inactive window, and dark titles on it stay
                    // readable.
                    auto fade = [](int v) { return v + (kDimmedTarget - v) / 3; };
                    // With the target 240, 0 rises to 80 and 255 falls to 250.
                    c = QColor(fade(c.red()), fade(c.green()), fade(c.blue()), c.alpha());
                }
                line[x] = c.rgba();
            }
        }
    }
    gPort->painter->drawImage(target.topLeft(), image);
}

void DrawThemeEditTextFrame(const Rect& r, ThemeDrawState state) {
    if (!gPort) return;
    QStyleOptionFrame option;
    option.rect = ToQRect(r);
    option.palette = QApplication::palette();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.state = QStyle::State_Sunken;
    if (state == kThemeStateActive)
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
    else
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    QApplication::style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, gPort->painter, nullptr);
}

void DrawThemeTextBox(std::string_view text, uint16_t themeFontId, ThemeDrawState state, bool wrapToWidth,
                      const Rect& box, int16_t justification) {
    if (!gPort) return;
    // DrawTextInBox takes its font and colour from the port, so they are replaced there and put
    // back at the end.
    QFont saved = gPort->font;
    RGBColor savedFore = gPort->fore;
    if (themeFontId != kThemeCurrentPortFont) {
        QFont f = QApplication::font();
        f.setPixelSize(themeFontId == kThemeSmallSystemFont ? 10 : 12);
        gPort->font = f;
    }
    if (state == kThemeStateInactive) {
        RGBColor c = gPort->fore;
        // Averages each component with 0x9999: black becomes 0x4CCC and white 0xCCCC.
        gPort->fore = RGBColor{uint16_t((uint32_t(c.red) + 0x9999) / 2), uint16_t((uint32_t(c.green) + 0x9999) / 2),
                               uint16_t((uint32_t(c.blue) + 0x9999) / 2)};
    }
    int16_t mode = gPort->textMode;
    // Keeps DrawTextInBox from filling the box when the port is in srcCopy mode.
    gPort->textMode = srcOr;
    (void)wrapToWidth;  // one line only: the program never wraps
    DrawTextInBox(text, box, justification, false);
    gPort->textMode = mode;
    gPort->fore = savedFore;
    gPort->font = saved;
}
