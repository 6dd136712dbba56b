// The brush set: eight 16 x 16 one-bit shapes of 36 bytes each (highest set column, highest set
// row, 16 rows of 2 bytes, the first byte's bit 7 column 0) and the current brush, with the
// Extra menu's "Set brush" editor and brush set files.
//
// A brush set file is a resource file described "Tessary brush set" holding one "BRSH" resource
// of the set's 288 bytes.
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

// One shape's pixel (column and row 0..15), and changing it.
bool BrushPixel(const uint8_t* shape, int column, int row);
void SetBrushPixel(uint8_t* shape, int column, int row, bool set);
// The shape's first two words made the highest column and the highest row holding a set
// pixel (0 and 0 for an empty shape).
void RecomputeBrushExtent(uint8_t* shape);

// "Set brush": the "Set brush shape" dialog, which edits a working copy of the set that "Ok"
// makes the brush set, with the selected shape current. Needs an open picture.
bool SetBrush();

// Brush set files: false, with `set` unchanged, when the file is not a resource file, has no
// "BRSH" resource or fewer than 288 bytes of it. Writing keeps a file already at `path` until
// the new one is complete.
bool ReadBrushSetFile(const char* path, uint8_t set[kBrushSetBytes]);
bool WriteBrushSetFile(const char* path, const uint8_t set[kBrushSetBytes]);
