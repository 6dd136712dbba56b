#include "colour/grid.h"

uint8_t g_grid_on = 0;
uint16_t g_grid_width = 8;
uint16_t g_grid_height = 8;
