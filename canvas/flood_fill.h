// The fill tool: the 4-connected area of one colour around the pressed pixel recoloured, on
// the screen and inside the drawing area only.
#pragma once

#include <cstdint>

#include "ui/window.h"

// The scanline seed fill of canvas/seed_fill.h on the screen pixels of the window (edges
// included): its segment stack grows as the region needs, so every region is filled
// completely. Returns kTsyeOk (also when the seed lies outside the window or already has the
// colour), or kTsyeNoMemory, with nothing filled, when even the first 8192 bytes of the stack
// cannot be allocated.
uint16_t FloodFill(Point seed, const Rect& window, int colour);

// A press strictly inside the drawing area fills with the colour of the press's button after
// ending text entry and storing pending drawing, and returns true; any other press beeps and
// returns false.
bool RunFillTool(Point press, uint16_t buttons);
