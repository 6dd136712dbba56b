// The program's own copy of the 256 characters of code page 437 in the video BIOS's 8 x 8
// design: 8 bytes a character, row 0 first, bit 7 the leftmost pixel. The table is generated
// at build time from the console fonts of the console-data package (tools/cp437_glyphs.cpp).
#pragma once

#include <cstdint>

extern const uint8_t kCp437Glyphs[256][8];
