// Bitmap fonts ("FONT" resources), the font directory and the Fonts menu.
//
// A FONT resource is an 815-byte header and a bitmap (all numbers little-endian):
//   0    33 bytes   name, ending in a zero byte
//   33   1          family character: fonts with the same character form one family
//   34   1          point size
//   35   256        width in pixels of each character; 0 = not in the font
//   291  256 x 2    bit position of each character's leftmost column within a bitmap row
//   805  2          height: number of bitmap rows
//   807  2          bytes per bitmap row
//   811  2, signed  spacing added after every character
//   813  2, signed  width of the space character
//   815  height x bytes per row: the glyphs side by side, top row first, bit 7 leftmost
// At most one font's data is in memory at a time: the one the text tool draws with.
#pragma once

#include <cstdint>

#include "resources/resource_file.h"

constexpr int kFontHeaderBytes = 815;
constexpr int kFontNameBytes = 33;
constexpr int kMaxFontFamilies = 49;
constexpr int kPointSizeCount = 17;
extern const uint16_t kPointSizes[kPointSizeCount];  // 6, 7, 8 ... 36

// A loaded font: the resource's bytes, checked so that every glyph lies inside the bitmap.
struct Font {
  const uint8_t* data;
  uint16_t length;
};

// Checks a FONT resource's data before use: false when the header is short or its rows would
// pass the end of the data (or it has none); a glyph whose columns pass the bitmap row loses its
// width, so that it counts as absent and nothing reads outside the data.
bool PrepareFont(uint8_t* data, uint16_t length);

// During the start-up scan: counts the font and notes its family for the Fonts menu.
void NoteFont(const resources::ResourceEntry& entry, resources::ResourceHandle handle);
int FontCount();
// After the scan, when fonts exist: the font directory and the Fonts menu on the menu bar.
void BuildFontsMenu();

// The Fonts menu's handler: makes family `item` current, with its size or its first listed one.
bool SelectFamily(uint16_t item);
// A point-size item of the Text menu: size index `index` of the family, then reloads.
bool SelectSize(uint16_t index);
// Marks the Text menu's size items: disabled where the family lacks the size, checked for the
// current one.
void UpdateSizeMarks();
// Reads the chosen font into memory unless it is there already. False when there are no fonts,
// the resource is missing or damaged, or memory is short.
bool LoadCurrentFont();
// Frees the loaded font's data; nothing is loaded afterwards.
void ReleaseFontData();
// The loaded font, or null.
const Font* CurrentFont();

int CharacterAdvance(uint8_t character, const Font& font);
int StringWidth(const uint8_t* text, int length, const Font& font);
int FontHeight(const Font& font);
// Draws the glyphs' inked pixels in `colour` with the top-left corner at (x, y), leaving the
// screen under the other pixels as it was. Rows below the screen are not drawn.
void DrawString(const uint8_t* text, int length, const Font& font, int x, int y, int colour);

// New and Open: the first family, its smallest listed size, nothing loaded.
void ResetFonts();
