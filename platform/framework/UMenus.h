#pragma once

// Menus of popup buttons: a list of item texts, numbered from 1.
#include <QString>
#include <functional>
#include <vector>

#include "platform/framework/MacTypes.h"

struct MenuRecord {
    std::vector<QString> items;
    // Told after every change, so that the popup showing the menu follows.
    std::function<void()> changed;
};
using MenuHandle = MenuRecord*;

int16_t CountMenuItems(MenuHandle menu);
// Removes item n (1-based); an item number out of range changes nothing.
void DeleteMenuItem(MenuHandle menu, int16_t item);
// Appends one item with the text as it is.
void AppendMenu(MenuHandle menu, ConstStringPtr text);
// Appends one item with a Unicode text (volume names).
void AppendMenuItemText(MenuHandle menu, const QString& text);
// Item texts given as bytes are Latin-1, as names on the card are.
void SetMenuItemText(MenuHandle menu, int16_t item, ConstStringPtr text);
QString GetMenuItemText(MenuHandle menu, int16_t item);
