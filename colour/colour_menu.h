// The Colour menu: a grid of the picture's colours, 2 columns by up to 8 rows, each cell a
// 32 x 32 swatch labelled "FORE", "BACK" or "F/B" when it is a current colour.
#pragma once

#include <cstdint>

#include "ui/menu.h"

extern Menu g_colour_menu;

// Once at start-up: the menu and its sixteen swatch images, added to the menu bar. When an
// image cannot be allocated the rest is not built and the bar gets no Colour menu.
void BuildColourMenu();
// The handler of every cell: with a picture open, the left button makes the cell's colour the
// foreground colour, the right button the background colour, both buttons both.
bool ChooseColour(uint16_t item, uint16_t buttons);
// Offers the first `colours` cells (the picture's colours), two to a row.
void SizeColourMenu(uint16_t colours);
// When the picture is closed: every cell's flag cleared.
void ResetColourMenu();
