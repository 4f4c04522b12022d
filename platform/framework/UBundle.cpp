/*
 * Finds a key by scanning the resource's lines afresh on each call.
 */
#include "platform/framework/UBundle.h"

#include <QByteArrayList>

#include "platform/framework/UResources.h"

namespace UBundle {

std::optional<std::string> GetInfoValue(std::string_view key) {
    auto text = UResources::Get("plst", 0);
    if (!text) return std::nullopt;
    for (const QByteArray& line : text->split('\n')) {
        QByteArray l = line.trimmed();
        if (l.isEmpty() || l.startsWith('#')) continue;
        qsizetype eq = l.indexOf('=');
        if (eq < 0) continue;
        // Only the first '=' splits: "a=b=c" gives key "a" the value "b=c". The first matching
        // line wins.
        if (l.left(eq).trimmed().toStdString() == key) return l.mid(eq + 1).trimmed().toStdString();
    }
    return std::nullopt;
}

}  // namespace UBundle
