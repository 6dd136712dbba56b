#include "canvas/selection.h"

// Only the marquee and lasso tools make floating selections; until they are built none exists.
void NudgeFloatingSelection() {}
bool FloatingSelectionExists() { return false; }
void DropFloatingSelection() {}
void ReleaseFloatingSelection() {}
Rect FloatingSelectionRect() { return Rect{0, 0, 0, 0}; }
void DragFloatingSelection(Point*) {}
void RunMarqueeTool(Point, uint16_t) {}
void RunLassoTool(Point, uint16_t) {}
