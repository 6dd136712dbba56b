// The freehand tools: the brush, the airbrush, the eraser and the revert brush. Each runs
// from the press until the button is released, keeps the position inside the drawing area
// and the mouse pointer hidden (or replaced by its own outline or shape) meanwhile.
#pragma once

#include <cstdint>

#include "ui/window.h"

// A brush shape of the brush set: 16-bit highest column, 16-bit highest row, 16 rows of two
// bytes, column 0 in the most significant bit of a row's first byte.
struct BrushShape {
  int columns;  // highest column (width - 1), 0..15
  int rows;     // highest row (height - 1), 0..15
  uint16_t bits[16];
};
// The current brush of the brush set; header words above 15 are taken as 15.
BrushShape CurrentBrush();

// PlotPixel at (x + j, y + i) for every set bit of the shape. Not clipped.
void StampBrush(Point at, const BrushShape& brush, int colour);
// Stamps at every step of a walk from `from` (not stamped) to `to` (stamped).
void StampAlong(Point from, Point to, const BrushShape& brush, int colour);
// (L, T, R - columns, B - rows): a stamp placed with its top-left there stays in the drawing
// area.
Rect BrushClampRect(const BrushShape& brush);

void RunBrushTool(Point press, uint16_t buttons);
void RunAirbrushTool(Point press, uint16_t buttons);
void RunEraserTool(Point press, uint16_t buttons);
void RunRevertBrushTool(Point press, uint16_t buttons);

// The airbrush: the radius in pixels for the line width, and the wait after each dot for the
// processor class.
int AirbrushRadius(int line_width);
uint32_t AirbrushWaitMs(int processor_class, int line_width);
// The program's pseudo-random numbers, 0..32767, like the C library's, and their seed.
void SeedRandom(uint32_t seed);
int NextRandom();
