/*
 * Finds resource text under a "type/id" key, first in a map that tests fill and then in the
 * program's Qt resources. String lists and text traits are parsed anew from that text on each
 * call, so a changed test resource takes effect at the next read. Pictures go another way: they
 * are drawing functions kept in a map by id, which RegisterPicture fills and GetPicture searches.
 * Both maps are static and have no lock.
 */
#include "platform/framework/UResources.h"

#include <QFile>
#include <QFont>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "platform/framework/UDrawing.h"

namespace {

QMap<QString, QByteArray>& TestResources() {
    static QMap<QString, QByteArray> map;
    return map;
}

QString Key(const char* type, ResIDT id) { return QString::fromLatin1(type) + "/" + QString::number(id); }

std::map<ResIDT, Picture>& Pictures() {
    static std::map<ResIDT, Picture> pictures;
    return pictures;
}

}  // namespace

namespace UResources {

// An absent resource gives nullopt, while an empty one gives an empty array, so callers can tell
// the two apart.
std::optional<QByteArray> Get(const char* type, ResIDT id) {
    auto it = TestResources().find(Key(type, id));
    if (it != TestResources().end()) return *it;
    QFile file(":/qv/" + Key(type, id) + ".txt");
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

std::string GetIndString(ResIDT id, int16_t index) {
    const std::optional<QByteArray> text = Get("STR#", id);
    if (!text || index < 1) return {};
    static const QRegularExpression quoted(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*(#.*)?$)re");
    int16_t n = 0;
    for (const QString& line : QString::fromUtf8(*text).split('\n')) {
        const QRegularExpressionMatch m = quoted.match(line);
        // The counter moves only on lines that match, so blank lines and comments take no index:
        // after a comment line, "A" is item 1 and "B" item 2.
        if (!m.hasMatch() || ++n != index) continue;
        return m.captured(1).replace("\\\"", "\"").replace("\\\\", "\\").toStdString();
    }
    return {};
}

void SetForTest(const char* type, ResIDT id, const QByteArray& text) { TestResources()[Key(type, id)] = text; }

void ClearTestResources() { TestResources().clear(); }

}  // namespace UResources

namespace UTextTraits {

TextTraitsRecord ParseTextTraits(const QByteArray& text) {
    TextTraitsRecord t;
    static const QRegularExpression pair(R"re((\w+)\s*=\s*("([^"]*)"|\S+))re");
    auto it = pair.globalMatch(QString::fromUtf8(text));
    while (it.hasNext()) {
        auto m = it.next();
        QString key = m.captured(1);
        // Group 3 is null only for an unquoted value; the null test keeps font="" from being read
        // with its quotes.
        QString value = m.captured(3).isNull() ? m.captured(2) : m.captured(3);
        if (key == "font") {
            t.fontName = value.toStdString();
        } else if (key == "size") {
            // A value that is not a number converts to 0 and so becomes 1; 500 becomes 200.
            t.size = int16_t(std::clamp(value.toInt(), 1, 200));
        } else if (key == "style") {
            t.style = normal;
            for (const QString& s : value.split('+')) {
                if (s == "bold") t.style |= bold;
                if (s == "italic") t.style |= italic;
                if (s == "underline") t.style |= underline;
            }
        } else if (key == "just") {
            t.justification = value == "center"  ? teCenter
                              : value == "right" ? teFlushRight
                              : value == "left"  ? teFlushLeft
                                                 : teFlushDefault;
        } else if (key == "mode") {
            t.mode = value == "copy" ? srcCopy : srcOr;
        } else if (key == "color") {
            // Without exactly three parts the colour stays as it was. Base 0 accepts 0x numbers
            // too, and 0xFFFF,70000,-1 gives 65535, 65535, 0.
            QStringList parts = value.split(',');
            if (parts.size() == 3) {
                auto comp = [](const QString& s) { return uint16_t(std::clamp(s.toInt(nullptr, 0), 0, 65535)); };
                t.color = RGBColor{comp(parts[0]), comp(parts[1]), comp(parts[2])};
            }
        }
    }
    return t;
}

void LoadTextTraits(ResIDT id, TextTraitsRecord& traits) {
    traits = TextTraitsRecord{};
    if (id == 0) return;
    if (auto text = UResources::Get("Txtr", id)) traits = ParseTextTraits(*text);
}

QFont FontFor(const TextTraitsRecord& traits, QFont base) {
    if (!traits.fontName.empty()) base.setFamily(QString::fromStdString(traits.fontName));
    base.setPixelSize(traits.size);
    base.setBold(traits.style & bold);
    base.setItalic(traits.style & italic);
    base.setUnderline(traits.style & underline);
    return base;
}

void SetPortTextTraits(const TextTraitsRecord& traits) {
    // Starts from the port's present font, whose family stays when the traits name none.
    SetPortFont(FontFor(traits, GetPortFont()));
    TextMode(traits.mode);
    RGBForeColor(traits.color);
}

}  // namespace UTextTraits

void RegisterPicture(ResIDT id, int width, int height, std::function<void(QPainter&, const QRect&)> draw) {
    Pictures()[id] = Picture{id, width, height, std::move(draw)};
}

PicHandle GetPicture(ResIDT id) {
    auto it = Pictures().find(id);
    // Map entries do not move and none is erased here, so the pointer stays good; registering the
    // id again changes the picture behind it.
    return it == Pictures().end() ? nullptr : &it->second;
}
