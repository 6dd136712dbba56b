// The Desk menu's clipboard viewer: the clipboard's top-left 256 x 208 pixels at their true
// size with its dimensions, and Import, Export and Clear. It works with or without a picture
// open; without one, imported colours are mapped to the start-up palette.
#pragma once

#include <cstdint>

// The Desk menu command; returns when Done is pressed.
bool ShowClipboard();
// 1 when a picture file was read into the clipboard, 0 otherwise (any error already shown).
int ImportToClipboard();
// 0, or the error code of the write (already shown).
uint16_t ExportClipboard();
