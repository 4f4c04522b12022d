/*
 * Edits a menu's list of item texts and reports each change through the menu's callback. Item
 * numbers start at 1 and become vector indexes here; null menus and numbers out of range are
 * ignored without a callback.
 */
#include "platform/framework/UMenus.h"

#include "platform/framework/LString.h"
#include "platform/framework/UEventLoop.h"

int16_t CountMenuItems(MenuHandle menu) { return menu ? int16_t(menu->items.size()) : 0; }

namespace {
// Runs after the list is updated, so the callback sees the new items.
void Changed(MenuHandle menu) {
    if (menu->changed) menu->changed();
}
}  // namespace

void DeleteMenuItem(MenuHandle menu, int16_t item) {
    if (!menu || item < 1 || item > CountMenuItems(menu)) return;
    menu->items.erase(menu->items.begin() + (item - 1));
    Changed(menu);
}

void AppendMenu(MenuHandle menu, ConstStringPtr text) {
    if (!menu || !text) return;
    // The text is copied into a QString, so the caller may reuse its buffer.
    menu->items.push_back(FromLatin1Text(PStringView(text)));
    Changed(menu);
}

void AppendMenuItemText(MenuHandle menu, const QString& text) {
    if (!menu) return;
    menu->items.push_back(text);
    Changed(menu);
}

void SetMenuItemText(MenuHandle menu, int16_t item, ConstStringPtr text) {
    if (!menu || !text || item < 1 || item > CountMenuItems(menu)) return;
    menu->items[size_t(item - 1)] = FromLatin1Text(PStringView(text));
    Changed(menu);
}

QString GetMenuItemText(MenuHandle menu, int16_t item) {
    if (!menu || item < 1 || item > CountMenuItems(menu)) return QString();
    return menu->items[size_t(item - 1)];
}
