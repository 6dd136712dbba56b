// The text tool: typing at an insertion point in the current font, and the Text menu.
#pragma once

#include <cstdint>

#include "ui/menu.h"
#include "ui/window.h"

// Offers the next waiting key to the text entry. False when no entry is active (or no fonts
// exist) or the key is a menu hot key, so that the caller handles it; true when the key was
// taken (or none is waiting while an entry is active).
bool TextToolKey();
void EndTextEntry();
// The Text menu: Left, Centre, Right, a separator and the 17 point sizes from item 4 on.
void BuildTextMenu();
constexpr int kFirstSizeItem = 4;
Menu* TextMenu();  // null before it is built
// New and Open: alignment Left and the fonts' first family and smallest size, marked.
void ResetTextTool();
// Close: every item of the Text menu disabled.
void DisableTextMenu();

// A press with the text tool: when fonts exist and the point lies in the drawing area, ends the
// entry in progress, stores pending drawing into the picture and starts a new entry at the
// point, inked in the foreground colour for the left button and the background colour
// otherwise. False when the press was not taken (no fonts, outside the drawing area).
bool StartTextAtClick(Point point, uint16_t buttons);
