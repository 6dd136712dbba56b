// The floating selection: a capture buffer drawn over the screen with the pixels under it saved.
#pragma once

#include <cstdint>

#include "ui/window.h"

// If a floating selection exists and a cursor key is waiting, moves it one pixel.
void NudgeFloatingSelection();
bool FloatingSelectionExists();
// Leaves its pixels on the screen as pending drawing.
void DropFloatingSelection();
// Frees the selection's image and the save-under behind it.
void ReleaseFloatingSelection();
// The screen rectangle the floating selection covers (inclusive); meaningful while one exists.
Rect FloatingSelectionRect();
// A press strictly inside the floating selection: drags it until the button is released.
void DragFloatingSelection(Point* press);

// The marquee and the lasso, run by the tool dispatch after it stored the canvas: a press on
// the canvas lifts a rectangle (an outline) off the screen as a floating selection.
void RunMarqueeTool(Point press, uint16_t buttons);
void RunLassoTool(Point press, uint16_t buttons);
