// The view of the picture: drawing area, scroll offsets, pending drawing and the mapping
// between screen and picture.
#pragma once

#include "ui/window.h"

bool CanvasPendingDrawing();
// The visible part of the screen copied into the document's picture.
void StoreCanvas();
// The visible part of the picture copied to the screen.
void RedrawCanvas();
Control* CanvasVerticalBar();
Control* CanvasHorizontalBar();
// Presses strictly inside it go to the current tool; empty while no picture is open.
Rect CanvasPressArea();
