// The pictures of the track, link and mode buttons, drawn in code so that
// they scale to any button. Each state is told apart at a glance:
//   face colour  grey = not selected, amber = selected
//   middle strip green wave = the virtual track holds data, empty = none
//   bevel        raised = up, sunken and shifted = pressed
//   flat pale face with hatching = disabled
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/CPicButton.h"

namespace {

const QColor kOutline(0x3a, 0x3d, 0x42);
const QColor kIdleFace(0xa9, 0xaf, 0xb7);
const QColor kSelectedFace(0xf2, 0xb0, 0x35);
const QColor kDataGreen(0x1f, 0x9d, 0x4c);
const QColor kLinkBlue(0x3f, 0x7f, 0xd6);
const QColor kModeOffFace(0xd6, 0xd9, 0xde);
const QColor kModeOnFace(0xb4, 0xd4, 0xfa);

// A button face with a one-pixel outline and a bevel; pressed faces are
// sunken, and darker unless asked to keep their colour. Returns the face's
// inside.
QRect Face(QPainter& p, const QRect& r, QColor face, bool pressed, bool darkenPressed = true) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(r, kOutline);
    QRect in = r.adjusted(1, 1, -1, -1);
    p.fillRect(in, pressed && darkenPressed ? face.darker(118) : face);
    QColor light = pressed ? face.darker(160) : face.lighter(145);
    QColor dark = pressed ? face.lighter(120) : face.darker(165);
    p.fillRect(QRect(in.left(), in.top(), in.width(), 1), light);
    p.fillRect(QRect(in.left(), in.top(), 1, in.height()), light);
    p.fillRect(QRect(in.left(), in.bottom(), in.width(), 1), dark);
    p.fillRect(QRect(in.right(), in.top(), 1, in.height()), dark);
    QRect content = in.adjusted(2, 2, -2, -2);
    if (pressed) content.translate(1, 1);
    return content;
}

// The middle strip: a green wave for data, an empty slot for none.
void DataStrip(QPainter& p, const QRect& content, bool hasData) {
    int h = std::max(3, content.height() * 2 / 5);
    QRect strip(content.left() + 1, content.center().y() - h / 2, content.width() - 2, h);
    p.fillRect(strip, kOutline);
    QRect inner = strip.adjusted(1, 1, -1, -1);
    if (!hasData) {
        p.fillRect(inner, QColor(0x6b, 0x70, 0x77));
        return;
    }
    p.fillRect(inner, kDataGreen);
    p.setPen(QPen(QColor(0xd8, 0xff, 0xe0), 1));
    int mid = inner.center().y();
    int amp = std::max(1, inner.height() / 2 - 1);
    for (int x = inner.left() + 1; x < inner.right(); x += 2) {
        int a = ((x * 7) % 5 + 1) * amp / 5 + 1;
        p.drawLine(x, mid - a, x, mid + a);
    }
}

void TrackPicture(QPainter& p, const QRect& r, bool hasData, bool selected, bool pressed) {
    QRect content = Face(p, r, selected ? kSelectedFace : kIdleFace, pressed);
    DataStrip(p, content, hasData);
}

void DisabledPicture(QPainter& p, const QRect& r) {
    p.fillRect(r, QColor(0xb8, 0xbb, 0xbf));
    QRect in = r.adjusted(1, 1, -1, -1);
    p.fillRect(in, QColor(0xdd, 0xdf, 0xe2));
    p.setClipRect(in);
    p.setPen(QPen(QColor(0xc8, 0xcb, 0xcf), 1));
    for (int x = in.left() - in.height(); x < in.right(); x += 5) p.drawLine(x, in.bottom(), x + in.height(), in.top());
    p.setClipping(false);
}

// Two chain links: apart when unlinked, joined by a bar when linked.
void LinkPicture(QPainter& p, const QRect& r, bool linked) {
    QRect content = Face(p, r, linked ? kLinkBlue : kIdleFace, false);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor ink = linked ? QColor(Qt::white) : kOutline;
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    int h = std::max(4, content.height() - 4);
    int w = h * 3 / 2;
    int cy = content.center().y();
    int cx = content.center().x();
    int gap = linked ? -w / 3 : w / 2;
    p.drawRoundedRect(QRect(cx - gap / 2 - w, cy - h / 2, w, h), h / 2.0, h / 2.0);
    p.drawRoundedRect(QRect(cx + gap / 2, cy - h / 2, w, h), h / 2.0, h / 2.0);
    if (linked) p.drawLine(cx - w / 2, cy, cx + w / 2, cy);
}

// A mode button: a lamp at the left and an arrow at the right, with room
// for the title between them; pale blue, sunken and with its lamp lit when
// on. Both faces are light, so that the black title, and the grey one of an
// inactive window, read on either. The arrow points out of the card for
// export ('Save') and into it for import.
void ModePicture(QPainter& p, const QRect& r, bool exporting, bool on) {
    QRect content = Face(p, r, on ? kModeOnFace : kModeOffFace, on, false);
    p.setRenderHint(QPainter::Antialiasing, true);
    int s = std::max(6, content.height() - 4);
    QRect lamp(content.left() + 2, content.center().y() - s / 4, s / 2, s / 2);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(on ? QColor(0x9c, 0xff, 0x9c) : QColor(0x55, 0x5a, 0x60));
    p.drawEllipse(lamp);
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(Qt::NoBrush);
    int y = content.center().y();
    int right = content.right() - 2;
    int left = right - s;
    int head = std::max(2, s / 4);
    QPainterPath arrow;
    arrow.moveTo(left, y);
    arrow.lineTo(right, y);
    int tip = exporting ? right : left;
    int back = exporting ? tip - head : tip + head;
    arrow.moveTo(back, y - head);
    arrow.lineTo(tip, y);
    arrow.lineTo(back, y + head);
    p.drawPath(arrow);
    // The card's edge, on the side the audio leaves or enters.
    int edge = exporting ? left - 2 : right + 1;
    p.drawLine(QPointF(edge, y - s / 2.0), QPointF(edge, y + s / 2.0));
}

}  // namespace

void RegisterButtonPictures() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterPicture(2000, 36, 25, [](QPainter& p, const QRect& r) { DisabledPicture(p, r); });
    struct TrackState {
        ResIDT id;
        bool data, selected, pressed;
    };
    const TrackState states[] = {
        {2001, false, false, false}, {2002, false, false, true}, {2003, true, false, false}, {2004, true, false, true},
        {2005, true, true, false},   {2006, true, true, true},   {2007, false, true, false}, {2008, false, true, true},
    };
    for (const TrackState& s : states) {
        RegisterPicture(s.id, 36, 25,
                        [s](QPainter& p, const QRect& r) { TrackPicture(p, r, s.data, s.selected, s.pressed); });
    }
    RegisterPicture(2020, 80, 26, [](QPainter& p, const QRect& r) { LinkPicture(p, r, false); });
    RegisterPicture(2021, 80, 26, [](QPainter& p, const QRect& r) { LinkPicture(p, r, true); });
    RegisterPicture(2030, 110, 30, [](QPainter& p, const QRect& r) { ModePicture(p, r, true, false); });
    RegisterPicture(2031, 110, 30, [](QPainter& p, const QRect& r) { ModePicture(p, r, true, true); });
    RegisterPicture(2032, 110, 30, [](QPainter& p, const QRect& r) { ModePicture(p, r, false, false); });
    RegisterPicture(2033, 110, 30, [](QPainter& p, const QRect& r) { ModePicture(p, r, false, true); });
}
