#include "canvas/canvas.h"

// The canvas is laid out when a document is set up; until the canvas view is built there is
// no picture on the screen, so nothing is pending and there is no press area.
bool CanvasPendingDrawing() { return false; }
void StoreCanvas() {}
void RedrawCanvas() {}
Control* CanvasVerticalBar() { return nullptr; }
Control* CanvasHorizontalBar() { return nullptr; }
Rect CanvasPressArea() { return Rect{0, 0, 0, 0}; }
