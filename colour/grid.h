// The grid drawing tools snap their points to (SnapToGrid, canvas/canvas.h): a switch and a
// horizontal and a vertical spacing in picture pixels, with the Extra menu's "Grid" and
// "Grid setup" commands. New and Open turn it off with 8 x 8.
#pragma once

#include <cstdint>

struct MenuItem;

extern uint8_t g_grid_on;       // 0 off, FFh on
extern uint16_t g_grid_width;   // 1..32
extern uint16_t g_grid_height;  // 1..32

constexpr uint16_t kLargestGridSpacing = 32;

// Off, 8 x 8.
void ResetGrid();
// "Grid": with a picture open, switches the grid and checks or blanks `item` to match.
bool ToggleGrid(MenuItem* item);
// A spacing typed into "Set grid size": above 32 is 32; an empty field or 0 keeps `current`,
// since the tools divide by the spacing.
uint16_t GridSpacing(const char* text, uint16_t current);
// "Grid setup": the "Set grid size" dialog. Needs an open picture.
bool GridSetup();
