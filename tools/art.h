// Readers of the text-art sources in assets/: monochrome pictures drawn with '#' (1) and '.'
// (0), one row a line, ';' starting a comment line; brush sets as eight such 16 x 16 blocks;
// palettes as "R G B" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::string> rows;
};

// The rows of a text-art file; false with a message naming the line on a malformed file.
bool ReadBitmap(const std::string& path, Bitmap* bitmap, std::string* error);
// Splits a file into blocks of rows separated by blank lines.
bool ReadBlocks(const std::string& path, std::vector<Bitmap>* blocks, std::string* error);

// The monochrome picture record: width - 1, height - 1, rows of (width + 7) / 8 bytes with
// bit 7 leftmost. `invert` stores every pixel byte inverted (as ICON resources are stored).
std::vector<uint8_t> MonochromePicture(const Bitmap& bitmap, bool invert);

}  // namespace art
