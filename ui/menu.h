// The menu bar and its pull-down menus.
#pragma once

#include <cstdint>

#include "ui/input.h"

struct Menu;  // the record (item count, kind, columns, rows, title, items)

void InitMenuBar();                    // no menus installed, bar rectangle (0, 0, 640, 10)
void SetMenuStyle(uint16_t menu_type); // 2 drop-down, anything else pull-down
void AddMenu(Menu* menu);
void DrawMenuBar();
// When an Alt+letter key is waiting: runs the matching item and consumes the key.
void MenuHotKeys();
void TrackMenu(Point point);
// A MENU resource: the title at data offset 8 and item i's label at 17 + 22 i, for as many
// items as the menu has; a resource too short for them is ignored.
void ReplaceMenuTexts(Menu* menu, const uint8_t* data, uint16_t length);
