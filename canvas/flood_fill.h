// The fill tool: the 4-connected area of one colour around the pressed pixel recoloured, on
// the screen and inside the drawing area only.
#pragma once

#include <cstdint>

#include "ui/window.h"

// The segment stack starts at 8192 bytes (1024 segments of row, left, right and direction)
// and grows as the region needs, so every region is filled completely; a growth that finds no
// memory drops the segment. Returns 0, or the out-of-memory code 7 (nothing filled) when even
// the first 8192 bytes cannot be allocated.
constexpr uint32_t kFillStackBytes = 8192;
uint16_t FloodFill(Point seed, const Rect& window, int colour);

// A press strictly inside the drawing area fills with the colour of the press's button after
// ending text entry and storing pending drawing, and returns true; any other press beeps and
// returns false.
bool RunFillTool(Point press, uint16_t buttons);
