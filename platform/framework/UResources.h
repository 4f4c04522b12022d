#pragma once

// The application's resources by type and id. Resources are text files in
// the program's Qt resources under :/qv/<type>/<id>.txt (for example
// :/qv/PPob/1001.txt); tests may put their own in front of them.
#include <QByteArray>
#include <QFont>
#include <functional>
#include <optional>
#include <string>

#include "platform/framework/MacTypes.h"

class QPainter;
class QRect;

namespace UResources {

std::optional<QByteArray> Get(const char* type, ResIDT id);
// Item `index` (from 1) of a string list ('STR#'), whose text holds one
// quoted string a line; empty when there is no such list or item.
std::string GetIndString(ResIDT id, int16_t index);
void SetForTest(const char* type, ResIDT id, const QByteArray& text);
void ClearTestResources();

}  // namespace UResources

// Text traits: the font, size, style, justification, transfer mode and
// colour of a text, from a 'Txtr' resource. Its text is key=value pairs:
//   font="DejaVu Sans" size=11 style=bold just=center mode=or color=0,0,0
struct TextTraitsRecord {
    int16_t size = 12;
    int16_t style = normal;
    int16_t justification = teFlushDefault;
    int16_t mode = srcOr;
    RGBColor color{0, 0, 0};
    int16_t fontNumber = 0;
    std::string fontName;
};

namespace UTextTraits {
// Loads the traits of a 'Txtr' resource; id 0 or an id without a resource
// gives the system font's traits.
void LoadTextTraits(ResIDT id, TextTraitsRecord& traits);
TextTraitsRecord ParseTextTraits(const QByteArray& text);
// The base font with the traits' family (when named), size and style.
QFont FontFor(const TextTraitsRecord& traits, QFont base);
// Makes the traits the current port's font, mode and colour.
void SetPortTextTraits(const TextTraitsRecord& traits);
}  // namespace UTextTraits

// Pictures ('PICT' resources) are drawn by code that the application
// registers for each id; a picture scales into whatever rectangle it is
// drawn in.
struct Picture {
    ResIDT id = 0;
    int width = 0;
    int height = 0;
    std::function<void(QPainter&, const QRect&)> draw;
};
using PicHandle = const Picture*;

void RegisterPicture(ResIDT id, int width, int height, std::function<void(QPainter&, const QRect&)> draw);
// The picture of an id; null when there is none.
PicHandle GetPicture(ResIDT id);
