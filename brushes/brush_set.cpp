#include "brushes/brush_set.h"

BrushSet g_brush_set = {};
const uint8_t kBuiltInBrushSet[kBrushSetBytes] = {};

void ResetCurrentBrush() { g_brush_set.current = 0; }
