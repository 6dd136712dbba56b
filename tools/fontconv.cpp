// The font converter: turns scalable and bitmap font files into the program's "FONT" resources.
//
//   fontconv OUTPUT_DIR FAMILIES_FILE
//
// FAMILIES_FILE has one family a line ('#' starts a comment):
//
//   NAME CHARACTER SOURCE...
//
// NAME is the family's name as the Fonts menu shows it, CHARACTER the family character stored in
// each of its fonts, and each SOURCE a font file FreeType reads (TrueType, OpenType, PCF). For
// each point size of the text tool's list, the first source with a bitmap strike of exactly that
// many pixels gives the font (hand-tuned strikes win); otherwise the first scalable source is
// rendered with monochrome hinting. A family without a scalable source gets only the sizes its
// strikes have.
//
// One pixel per point: the screen is taken as 72 dots per inch, so a size of n points is a strike
// of n pixels, or n pixels per em for a scalable font. The bitmap's rows run from the font's
// ascender to its descender; each character's columns cover its advance and any ink to the left
// or right of it, so nothing is cut off. Characters are those of code page 437 from 32 to 255;
// one the source lacks gets width 0.
//
// OUTPUT_DIR receives one file per font and "manifest.txt" listing them as FONT entries for the
// resource compiler, family by family, sizes ascending. The same sources give the same bytes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page_437.h"

namespace {

constexpr int kPointSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 30, 32, 36};
constexpr size_t kHeaderBytes = 815;
constexpr size_t kNameBytes = 33;
constexpr size_t kMaxResourceBytes = 65535;

struct Family {
  std::string name;
  char character = 0;
  std::vector<std::string> sources;
};

// One character's ink, in the cell it occupies in the font bitmap.
struct Cell {
  int width = 0;                       // columns; 0 = absent
  std::vector<std::vector<bool>> ink;  // [row][column], rows of the whole font height
};

struct Font {
  int height = 0;
  int space_width = 0;
  Cell cells[256];
};

bool ReadFamilies(const std::string& path, std::vector<Family>* families, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    Family family;
    std::string character;
    if (!(fields >> family.name)) continue;
    std::string source;
    if (!(fields >> character) || character.size() != 1) {
      *error = path + ":" + std::to_string(number) + ": a family needs NAME CHARACTER SOURCE...";
      return false;
    }
    family.character = character[0];
    while (fields >> source) family.sources.push_back(source);
    if (family.sources.empty() || family.name.size() >= kNameBytes) {
      *error = path + ":" + std::to_string(number) + ": a family needs a source and a name of " +
               "at most 32 characters";
      return false;
    }
    families->push_back(family);
  }
  return true;
}

// The strike of exactly `pixels` rows, or -1.
int StrikeOf(FT_Face face, int pixels) {
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    if (face->available_sizes[i].height == pixels) return i;
  }
  return -1;
}

// Renders the face at its current size into `font`. False when the face has no Unicode map.
bool RenderFace(FT_Face face, Font* font) {
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return false;
  const bool scalable = FT_IS_SCALABLE(face);
  const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
  font->height = std::max(1, ascender + descender);
  const FT_Int32 flags =
      scalable ? (FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_RENDER;
  for (int code = 32; code < 256; ++code) {
    Cell& cell = font->cells[code];
    const FT_UInt glyph = FT_Get_Char_Index(face, cp437::kUnicode[code]);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, flags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
      continue;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const int ink_left = slot->bitmap_left;
    const int ink_width = static_cast<int>(bitmap.width);
    const int left = std::min(0, ink_width > 0 ? ink_left : 0);
    const int right = std::max(advance, ink_width > 0 ? ink_left + ink_width : 0);
    if (code == 32) {
      font->space_width = advance;
      continue;
    }
    if (right - left <= 0) continue;
    cell.width = right - left;
    cell.ink.assign(static_cast<size_t>(font->height),
                    std::vector<bool>(static_cast<size_t>(cell.width), false));
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int y = ascender - slot->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= font->height) continue;
      const unsigned char* bits = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      for (int x = 0; x < ink_width; ++x) {
        const bool set = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                             ? (bits[x / 8] & (0x80 >> (x % 8))) != 0
                             : bits[x] >= 128;
        if (set) cell.ink[static_cast<size_t>(y)][static_cast<size_t>(ink_left - left + x)] = true;
      }
    }
  }
  return true;
}

void Put16(std::vector<uint8_t>* out, size_t at, int value) {
  (*out)[at] = static_cast<uint8_t>(value & 0xFF);
  (*out)[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The resource's bytes, or an empty vector when the font would pass the resource limit.
std::vector<uint8_t> Encode(const Family& family, int points, const Font& font) {
  int total_columns = 0;
  for (const Cell& cell : font.cells) total_columns += cell.width;
  const size_t row_bytes = static_cast<size_t>((total_columns + 7) / 8);
  const size_t size = kHeaderBytes + row_bytes * static_cast<size_t>(font.height);
  if (size > kMaxResourceBytes || row_bytes > 0xFFFF) return {};
  std::vector<uint8_t> out(size, 0);
  std::copy(family.name.begin(), family.name.end(), out.begin());
  out[33] = static_cast<uint8_t>(family.character);
  out[34] = static_cast<uint8_t>(points);
  int position = 0;
  for (int code = 0; code < 256; ++code) {
    const Cell& cell = font.cells[code];
    out[35 + static_cast<size_t>(code)] = static_cast<uint8_t>(cell.width);
    Put16(&out, 291 + 2 * static_cast<size_t>(code), cell.width > 0 ? position : 0);
    for (int y = 0; y < font.height && cell.width > 0; ++y) {
      uint8_t* row = out.data() + kHeaderBytes + row_bytes * static_cast<size_t>(y);
      for (int x = 0; x < cell.width; ++x) {
        if (!cell.ink[static_cast<size_t>(y)][static_cast<size_t>(x)]) continue;
        const int bit = position + x;
        row[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
      }
    }
    position += cell.width;
  }
  Put16(&out, 805, font.height);
  Put16(&out, 807, static_cast<int>(row_bytes));
  Put16(&out, 811, 0);
  Put16(&out, 813, font.space_width);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontconv OUTPUT_DIR FAMILIES_FILE\n");
    return 2;
  }
  const std::string output = argv[1];
  std::vector<Family> families;
  std::string error;
  if (!ReadFamilies(argv[2], &families, &error)) {
    std::fprintf(stderr, "fontconv: %s\n", error.c_str());
    return 1;
  }
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "fontconv: FreeType cannot start\n");
    return 1;
  }
  std::string manifest = "# FONT entries made by fontconv: TYPE ID SOURCE CONVERTER\n";
  int status = 0;
  for (size_t f = 0; f < families.size() && status == 0; ++f) {
    const Family& family = families[f];
    std::vector<FT_Face> faces;
    for (const std::string& source : family.sources) {
      FT_Face face;
      if (FT_New_Face(library, source.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "fontconv: %s: not a font FreeType reads\n", source.c_str());
        status = 1;
        break;
      }
      faces.push_back(face);
    }
    for (size_t s = 0; s < std::size(kPointSizes) && status == 0; ++s) {
      const int points = kPointSizes[s];
      FT_Face chosen = nullptr;
      for (FT_Face face : faces) {
        const int strike = StrikeOf(face, points);
        if (strike >= 0 && FT_Select_Size(face, strike) == 0) {
          chosen = face;
          break;
        }
      }
      for (size_t i = 0; !chosen && i < faces.size(); ++i) {
        if (FT_IS_SCALABLE(faces[i]) && FT_Set_Pixel_Sizes(faces[i], 0, points) == 0) {
          chosen = faces[i];
        }
      }
      if (!chosen) continue;  // a bitmap-only family without this size
      Font font;
      if (!RenderFace(chosen, &font)) {
        std::fprintf(stderr, "fontconv: %s: no Unicode character map\n", family.name.c_str());
        status = 1;
        break;
      }
      const std::vector<uint8_t> bytes = Encode(family, points, font);
      if (bytes.empty()) {
        std::fprintf(stderr, "fontconv: %s %d: larger than a resource can be\n",
                     family.name.c_str(), points);
        status = 1;
        break;
      }
      const std::string file = family.name + "_" + std::to_string(points) + ".fnt";
      if (!WriteFile(output + "/" + file, bytes)) {
        std::fprintf(stderr, "fontconv: %s/%s: cannot be written\n", output.c_str(), file.c_str());
        status = 1;
        break;
      }
      const int id = static_cast<int>(f) * 100 + points;
      manifest += "FONT " + std::to_string(id) + " " + file + " raw\n";
    }
    for (FT_Face face : faces) FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  if (status == 0 && !WriteFile(output + "/manifest.txt",
                                std::vector<uint8_t>(manifest.begin(), manifest.end()))) {
    std::fprintf(stderr, "fontconv: %s/manifest.txt: cannot be written\n", output.c_str());
    status = 1;
  }
  return status;
}
