// The grid drawing tools snap their points to (SnapToGrid, canvas/canvas.h): a switch and a
// horizontal and a vertical spacing in picture pixels. New and Open turn it off with 8 x 8.
#pragma once

#include <cstdint>

extern uint8_t g_grid_on;       // 0 off, FFh on
extern uint16_t g_grid_width;   // 1..32; 0 is never snapped to
extern uint16_t g_grid_height;  // 1..32; 0 is never snapped to
