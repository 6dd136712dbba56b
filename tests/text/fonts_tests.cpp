/*
 * Checks font drawing by building small FONT resources in memory, drawing with them on the
 * emulated screen and reading the pixels back. Glyphs and expected screens use the same '#' and
 * '.' rows, so the two can be compared by eye. PrepareFont has to run before a font is drawn or
 * measured, because it can refuse the data or change it in place. The last test does the same with
 * a font file of the build, which must have been generated beforehand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "screen_fixture.h"
#include "text/fonts.h"

namespace {

// A small FONT resource: glyphs given as rows of '#' and '.', side by side in the bitmap.
struct Glyph {
  uint8_t character;
  std::vector<std::string> rows;
};

// Lays the resource out at fixed offsets: a width byte for each character from 35, a 16-bit bitmap
// position for each from 291 (35 + 256), then height, row size, spacing and space width, low byte
// first. Characters not given keep width 0, which marks them absent. Each glyph needs at least
// `height` rows, none shorter than its first, as they are indexed unchecked.
std::vector<uint8_t> MakeFont(const std::vector<Glyph>& glyphs, int height, int spacing,
                              int space_width) {
  int columns = 0;
  for (const Glyph& g : glyphs) columns += static_cast<int>(g.rows[0].size());
  // Rounded up to whole bytes: 'A' with 3 columns and 'b' with 2 make 5, so a row takes 1 byte and
  // four rows take 4.
  const int row_bytes = (columns + 7) / 8;
  std::vector<uint8_t> font(static_cast<size_t>(kFontHeaderBytes + height * row_bytes), 0);
  std::memcpy(font.data(), "Test", 4);
  font[33] = 'T';
  font[34] = 12;
  auto put16 = [&](size_t at, int value) {
    font[at] = static_cast<uint8_t>(value);
    font[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  int position = 0;
  for (const Glyph& g : glyphs) {
    const int width = static_cast<int>(g.rows[0].size());
    font[35 + g.character] = static_cast<uint8_t>(width);
    put16(291 + 2 * g.character, position);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (g.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] != '#') continue;
        // Glyphs follow each other bit by bit, not byte by byte: 'b' starts at position 3 after
        // 'A', so its column 1 is bit 4, mask 0x08 of the row's first byte.
        const int bit = position + x;
        font[static_cast<size_t>(kFontHeaderBytes + y * row_bytes + bit / 8)] |=
            static_cast<uint8_t>(0x80 >> (bit % 8));
      }
    }
    position += width;
  }
  put16(805, height);
  put16(807, row_bytes);
  put16(811, spacing);
  put16(813, space_width);
  return font;
}

const std::vector<Glyph> kGlyphs = {
    {'A', {".#.", "#.#", "###", "#.#"}},
    {'b', {"#.", "##", "#.", "##"}},
};

class Fonts : public canvas_test::ScreenTest {
 protected:
  // Covers 40 x 20 pixels only; whatever a test compares against this background has to lie inside
  // them.
  void Fill(uint8_t colour) {
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) vga::SetPixelDirect(x, y, colour);
  }
  // The screen from (0, 0) as rows of '#' (the ink colour) and '.' (anything else).
  std::vector<std::string> Screen(int width, int height, uint8_t ink) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) row += vga::PixelAt(x, y) == ink ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(Fonts, GlyphsAreInkedOverTheScreenWithSpacingAndSpaceWidth) {
  std::vector<uint8_t> data = MakeFont(kGlyphs, 4, 1, 2);
  ASSERT_TRUE(PrepareFont(data.data(), static_cast<uint16_t>(data.size())));
  const Font font = {data.data(), static_cast<uint16_t>(data.size())};
  Fill(5);
  // 'A', spacing; space (2) and spacing; 'b', spacing; an absent character draws nothing and
  // moves the pen by the spacing alone (though it measures as nothing).
  const uint8_t text[] = {'A', ' ', 'b', 'z', 'A'};
  // The pen starts at 1 and goes to 5 after 'A' (3 + 1), 8 after the space (2 + 1), 11 after 'b'
  // (2 + 1) and 12 after 'z' (0 + 1), where the second 'A' begins.
  DrawString(text, 5, font, 1, 1, 9);
  const std::vector<std::string> expected = {
      "................", "..#.....#....#..", ".#.#....##..#.#.",
      ".###....#...###.", ".#.#....##..#.#.", "................",
  };
  EXPECT_EQ(Screen(16, 6, 9), expected);
  // The background stays where no bit is set.
  EXPECT_EQ(vga::PixelAt(1, 1), 5);
  EXPECT_EQ(CharacterAdvance(' ', font), 3);
  EXPECT_EQ(CharacterAdvance('A', font), 4);
  EXPECT_EQ(CharacterAdvance('z', font), 0);
  // Comes to 14. The second 'A' is drawn 11 pixels from the start, although the advances before it
  // add up to 10, because 'z' measures 0 but moves the pen by 1.
  EXPECT_EQ(StringWidth(text, 5, font), 4 + 3 + 3 + 0 + 4);
  EXPECT_EQ(FontHeight(font), 4);
}

TEST_F(Fonts, ZeroSpacingSetsGlyphsEdgeToEdgeAndTheLastRowIsNotPassed) {
  std::vector<uint8_t> data = MakeFont(kGlyphs, 4, 0, 1);
  ASSERT_TRUE(PrepareFont(data.data(), static_cast<uint16_t>(data.size())));
  const Font font = {data.data(), static_cast<uint16_t>(data.size())};
  const uint8_t text[] = {'b', 'A'};
  DrawString(text, 2, font, 0, 0, 15);
  const std::vector<std::string> expected = {"#..#.", "###.#", "#.###", "###.#"};
  EXPECT_EQ(Screen(5, 4, 15), expected);
  // Rows below the screen are left out.
  DrawString(text, 2, font, 0, vga::kScreenHeight - 2, 15);
  // Only the glyphs' first two rows fit here. The second row of 'b' is "##", so x 0 of the bottom
  // line must be inked.
  EXPECT_EQ(vga::PixelAt(0, vga::kScreenHeight - 1), 15);
}

TEST_F(Fonts, LyingFontsAreRefusedOrLoseTheGlyphsThatPassTheirBitmap) {
  struct Case {
    const char* what;
    void (*lie)(std::vector<uint8_t>*);
    bool accepted;
    int width_of_a;
  };
  // Each lie spoils one thing in a font whose rows hold 8 bits. Damage to the size or the row
  // layout refuses the whole font: a high byte of 0xFF makes a row 0xFF01 bytes long. Damage to
  // one glyph costs only that glyph: 'A' moved to position 7 would end at bit 10, past the 8.
  const Case cases[] = {
      {"honest", [](std::vector<uint8_t>*) {}, true, 3},
      {"shorter than its header", [](std::vector<uint8_t>* f) { f->resize(814); }, false, 0},
      {"rows past the end", [](std::vector<uint8_t>* f) { f->pop_back(); }, false, 0},
      {"no rows", [](std::vector<uint8_t>* f) { (*f)[805] = (*f)[806] = 0; }, false, 0},
      {"a huge row size", [](std::vector<uint8_t>* f) { (*f)[808] = 0xFF; }, false, 0},
      {"a glyph past the row", [](std::vector<uint8_t>* f) { (*f)[291 + 2 * 'A'] = 7; }, true, 0},
      {"a glyph far past the row", [](std::vector<uint8_t>* f) { (*f)[292 + 2 * 'A'] = 0xFF; },
       true, 0},
      {"a width past the row", [](std::vector<uint8_t>* f) { (*f)[35 + 'A'] = 200; }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data = MakeFont(kGlyphs, 4, 1, 2);
    c.lie(&data);
    // Checked on a copy of exactly its length, so that the sanitizers see any overread.
    std::vector<uint8_t> exact(data);
    const bool accepted = PrepareFont(exact.data(), static_cast<uint16_t>(exact.size()));
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted) continue;
    const Font font = {exact.data(), static_cast<uint16_t>(exact.size())};
    // PrepareFont drops a glyph by writing 0 over its width in the caller's buffer, which turns it
    // into an absent character.
    EXPECT_EQ(exact[35 + 'A'], c.width_of_a);
    EXPECT_EQ(exact[35 + 'b'], 2);  // the honest glyph stays
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    // No pixel is compared here; drawing all 256 codes makes any glyph that still points outside
    // the bitmap read past the buffer.
    DrawString(all, 256, font, 0, 0, 3);
  }
}

// The converted fonts of the build: each glyph drawn on the screen shows exactly the bits the
// converter stored for it.
TEST_F(Fonts, ConvertedFontsDrawTheirStoredBitmap) {
  const std::string path = std::string(TSYE_BINARY_DIR) + "/generated/fonts/Sans_12.fnt";
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  std::vector<uint8_t> data(65536);
  // Cut to the bytes really read, because this size is what PrepareFont checks against. The file
  // has to be under 64 KiB, as the size is passed in 16 bits.
  data.resize(std::fread(data.data(), 1, data.size(), file));
  std::fclose(file);
  ASSERT_TRUE(PrepareFont(data.data(), static_cast<uint16_t>(data.size())));
  const Font font = {data.data(), static_cast<uint16_t>(data.size())};
  const int height = FontHeight(font);
  const int row_bytes = data[807] | (data[808] << 8);
  int inked = 0;
  // Two plain letters and two codes above 0x7F (é and ß in code page 437), which would index
  // wrongly if taken as signed.
  for (const uint8_t c : {uint8_t{'H'}, uint8_t{'g'}, uint8_t{0x82}, uint8_t{0xE1}}) {
    SCOPED_TRACE(c);
    const int width = data[35 + c];
    ASSERT_GT(width, 0);
    const int first = data[291 + 2 * c] | (data[292 + 2 * c] << 8);
    Fill(0);
    DrawString(&c, 1, font, 0, 0, 1);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int bit = first + x;
        // Works out the bit from the file's own tables, without the font code, so the two readings
        // check each other.
        const bool set = (data[static_cast<size_t>(kFontHeaderBytes + y * row_bytes + bit / 8)] &
                          (0x80 >> (bit % 8))) != 0;
        inked += set;
        EXPECT_EQ(vga::PixelAt(x, y), set ? 1 : 0) << x << "," << y;
      }
    }
  }
  // Blank glyphs would match a blank screen at every pixel, so the test also asks for a fair
  // number of set bits.
  EXPECT_GT(inked, 40);
}

}  // namespace
