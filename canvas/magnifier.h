// The magnifier: the "Magnify" dialog showing at most 40 x 40 pixels of the drawing area four
// times enlarged, with an actual-size preview and two scroll bars that move the area over the
// whole drawing area. Pixels are set with the mouse (Shift picks a colour up instead) in a copy
// of the drawing area, which "Ok" writes back to the screen and "Cancel" discards. The Colour
// menu stays usable meanwhile.
#pragma once

#include <cstdint>

#include "ui/window.h"

// 0 after a failure (no memory: "Error allocating memory"; no room for the dialog: a beep),
// otherwise 1. Nothing is written back unless the dialog ended with "Ok".
uint16_t RunMagnifier(Point press);

// The dialog's rectangle, and the magnified area for a press: its screen rectangle (x0, y0,
// x0 + width, y0 + height) inside the drawing area.
constexpr Rect kMagnifierDialog = {32, 32, 240, 296};
Rect MagnifierArea(Point press, const Rect& drawing_area);
