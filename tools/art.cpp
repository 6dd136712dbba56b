/*
 * Reads drawings made of '#' and '.' into bitmaps and packs them into one-bit picture records.
 * Both readers load the file's lines first and hand each row to AddRow, which checks it and keeps
 * width and height in step with the rows. The first bad row stops the reading with a message.
 * MonochromePicture relies on those checks: it indexes each row up to the common width.
 */
#include "tools/art.h"

#include <fstream>

namespace art {
namespace {

bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // getline removes only the line feed. A carriage return left behind would make a blank line
    // look filled and a row look malformed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  return true;
}

bool AddRow(const std::string& path, int line_number, const std::string& row, Bitmap* bitmap,
            std::string* error) {
  for (char c : row) {
    if (c != '#' && c != '.') {
      *error = path + ":" + std::to_string(line_number) + ": only '#' and '.' may draw";
      return false;
    }
  }
  // The first row sets the width that all later rows must match.
  if (bitmap->rows.empty()) bitmap->width = static_cast<int>(row.size());
  if (static_cast<int>(row.size()) != bitmap->width) {
    *error = path + ":" + std::to_string(line_number) + ": row of " + std::to_string(row.size()) +
             " pixels in a picture " + std::to_string(bitmap->width) + " wide";
    return false;
  }
  bitmap->rows.push_back(row);
  bitmap->height = static_cast<int>(bitmap->rows.size());
  return true;
}

}  // namespace

bool ReadBlocks(const std::string& path, std::vector<Bitmap>* blocks, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  Bitmap current;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A comment line is skipped without ending the block around it.
    if (!line.empty() && line[0] == ';') continue;
    if (line.empty()) {
      // Several blank lines in a row add no empty block.
      if (!current.rows.empty()) blocks->push_back(current);
      current = Bitmap();
      continue;
    }
    if (!AddRow(path, static_cast<int>(i + 1), line, &current, error)) return false;
  }
  // The last block may end with the file instead of a blank line.
  if (!current.rows.empty()) blocks->push_back(current);
  return true;
}

bool ReadBitmap(const std::string& path, Bitmap* bitmap, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  *bitmap = Bitmap();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Blank lines are passed over here, so rows on both sides of one join into a single picture.
    if (line.empty() || line[0] == ';') continue;
    if (!AddRow(path, static_cast<int>(i + 1), line, bitmap, error)) return false;
  }
  if (bitmap->rows.empty()) {
    *error = path + ": no picture rows";
    return false;
  }
  return true;
}

std::vector<uint8_t> MonochromePicture(const Bitmap& bitmap, bool invert) {
  // Rounded up to whole bytes: 10 pixels take 2.
  int row_bytes = (bitmap.width + 7) / 8;
  std::vector<uint8_t> out(4 + static_cast<size_t>(row_bytes) * bitmap.height, 0);
  // Sizes are stored less one, low byte first: a width of 300 is kept as 299, bytes 2B 01.
  out[0] = static_cast<uint8_t>(bitmap.width - 1);
  out[1] = static_cast<uint8_t>((bitmap.width - 1) >> 8);
  out[2] = static_cast<uint8_t>(bitmap.height - 1);
  out[3] = static_cast<uint8_t>((bitmap.height - 1) >> 8);
  for (int y = 0; y < bitmap.height; ++y) {
    uint8_t* row = out.data() + 4 + static_cast<size_t>(y) * row_bytes;
    for (int x = 0; x < bitmap.width; ++x)
      if (bitmap.rows[y][x] == '#') row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    // Whole bytes are inverted, so the unused bits at the end of a row become 1.
    if (invert)
      for (int i = 0; i < row_bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  }
  return out;
}

}  // namespace art
