// The shape tools: line, filled box and box, filled oval and oval, gradient box. Each drags a
// rubber band from the press and draws the final shape on the screen after the release, the
// stroke in the colour of the press's button and with the line width, interiors in the
// foreground colour. The box-shaped tools draw nothing for a drag whose corners share an x
// or a y; they return whether they drew.
#pragma once

#include <cstdint>

#include "ui/window.h"

void RunLineTool(Point press, uint16_t buttons);
bool RunBoxTool(Point press, uint16_t buttons, bool filled);
bool RunOvalTool(Point press, uint16_t buttons, bool filled);
bool RunGradientBoxTool(Point press, uint16_t buttons);

// The rectangles the drags clamp their points into, for the line width `width`.
Rect BoxClampRect(int width);   // the drawing area shrunk by max(1, (width + 1) / 2) - 1
Rect OvalClampRect(int width);  // left and top by k, right and bottom by k - 1
