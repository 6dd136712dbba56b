// The brush set: eight 16 x 16 one-bit shapes of 36 bytes each (highest set column, highest set
// row, 16 rows of 2 bytes) and the current brush.
#pragma once

#include <cstdint>

constexpr int kBrushCount = 8;
constexpr int kBrushShapeBytes = 36;
constexpr int kBrushSetBytes = kBrushCount * kBrushShapeBytes;  // 288
constexpr int kBrushSize = 16;                                  // pixels each way

struct BrushSet {
  uint8_t shapes[kBrushSetBytes];
  uint16_t current;  // 0..7
};

extern BrushSet g_brush_set;
// The program's own set, used until the resource file gives one: eight empty shapes.
extern const uint8_t kBuiltInBrushSet[kBrushSetBytes];

// A new or opened picture paints with brush 0.
void ResetCurrentBrush();
