#include "canvas/selection.h"

// Only the marquee and lasso tools make floating selections; until they are built none exists.
void NudgeFloatingSelection() {}
bool FloatingSelectionExists() { return false; }
void DropFloatingSelection() {}
void ReleaseFloatingSelection() {}
