// Save-under windows, hit testing and the drawing primitives, on the emulated screen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "tests/support/played_input.h"
#include "ui/dialog.h"
#include "ui/interface_colours.h"
#include "ui/scroll_bars.h"
#include "ui/window.h"

namespace {

using toolkit_test::PowerOnScreen;

// The colour steps by 7 or 8 between columns and by 3 between rows, modulo 16, so neighbours along
// a row or column always differ. At (13, 20) the sum is 91 + 60 + 2 = 153, which gives colour 9.
uint8_t PatternColour(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3 + x / 5) & 15); }

void PaintPattern() {
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) putpixel(x, y, PatternColour(x, y));
}

// All of video memory, the off-screen bytes included.
std::vector<uint32_t> Planes() {
  const uint32_t* words = vga::PlaneWords();
  return std::vector<uint32_t>(words, words + vga::kPlaneBytes);
}

int Role(InterfaceRole role) { return g_interface_colours[role]; }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOnScreen(); }
  void TearDown() override { InstallHost(nullptr); }
};

// Border lines do not count as the button: with its left side at x = 104, column 105 hits and
// column 104 returns 0.
TEST_F(WindowTest, HitTestEdges) {
  Window window;
  ASSERT_EQ(OpenWindow(&window, {96, 96, 304, 200}, kDialogStyle), 1);
  ButtonControl button;
  SetRect(&button.rect, 104, 120, 152, 135);
  AddButton(&window, &button, "Ok", kEnabled);
  struct Case {
    const char* what;
    Window* window;
    Point point;
    uint16_t flags;
  };
  // The menu bar answers whatever the window argument is, null included, and ends above y = 10.
  // With the inner right edge at 304 the shadow takes columns 306 to 308, so x = 307 is in its
  // middle.
  const Case cases[] = {
      {"inside the button", &window, {105, 121}, kHitButton},
      {"the button's left border", &window, {104, 127}, 0},
      {"the button's right border", &window, {152, 127}, 0},
      {"the button's top border", &window, {120, 120}, 0},
      {"the button's bottom border", &window, {120, 135}, 0},
      {"the menu bar, main window", &g_main_window, {5, 5}, kHitMenuBar},
      {"the menu bar, a dialog", &window, {5, 5}, kHitMenuBar},
      {"the menu bar, no window", nullptr, {5, 5}, kHitMenuBar},
      {"the bar's bottom row", &g_main_window, {5, 10}, 0},
      {"the drop shadow", &window, {307, 150}, 0},
      {"outside the window", &window, {400, 150}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitTest(c.point, c.window), c.flags) << c.what;
  }
  EXPECT_TRUE(PointInRect({307, 150}, window.area)) << "the shadow lies in the window's area";
  CloseWindow(&window);
}

// HitTest ORs the flags of the controls under the point, disabled ones included, while FindButton
// leaves disabled buttons out. The point (62, 62) lies in the button and 2 pixels inside the check
// box's corner, so both flags are expected.
TEST_F(WindowTest, HitTestCollectsEveryControlAndDisabledOnesToo) {
  Window window;
  ASSERT_EQ(OpenWindow(&window, {40, 40, 400, 300}, kDialogStyle), 1);
  ButtonControl button;
  SetRect(&button.rect, 48, 48, 120, 80);
  AddButton(&window, &button, "Off", kDisabled);
  CheckBoxControl box;
  AddCheckBox(&window, &box, 60, 60, "Label", 0, kEnabled);  // overlaps the button
  ScrollBar bar;
  AddVScrollBar(&window, &bar, 300, 50, 200, 0, 100, 0, kEnabled);
  const Point overlap = {62, 62};
  EXPECT_EQ(HitTest(overlap, &window), kHitButton | kHitCheckBox);
  EXPECT_EQ(FindButton(&window, overlap), nullptr) << "the finder skips the disabled button";
  EXPECT_EQ(FindCheckBox(&window, overlap), &box.header);
  EXPECT_EQ(HitTest({305, 55}, &window), kHitVerticalScrollBar | kHitArrowUpLeft);
  EXPECT_EQ(FindScrollBar(&window, {305, 55}), &bar.header);
  CloseWindow(&window);
}

// HitTest does more than report: it deactivates the edit field, redraws it and, for a press in its
// box, moves its cursor. Calling it just to ask what lies under a point therefore changes the
// field.
TEST_F(WindowTest, AnyPressInTheWindowDeactivatesEditFieldsAndPlacesTheCursor) {
  Window window;
  ASSERT_EQ(OpenWindow(&window, {40, 40, 400, 300}, kDialogStyle), 1);
  char text[9] = "abc";
  EditFieldControl field;
  AddEditField(&window, &field, 80, 80, 9, text, nullptr, kEnabled);
  field.active = 0xFF;
  field.cursor = 1;
  DrawEditField(&field);
  // Characters are 8 pixels wide and the caret stands 2 pixels in, so cursor 1 puts it at box.left
  // + 10.
  int caret_x = field.box.left + 8 * 1 + 2;
  ASSERT_EQ(getpixel(caret_x, field.box.top + 4), 0u)
      << "the caret is paper XORed over the paper fill";

  EXPECT_EQ(HitTest({300, 250}, &window), 0) << "a press on nothing";
  EXPECT_EQ(field.active, 0);
  EXPECT_EQ(getpixel(caret_x, field.box.top + 4), static_cast<unsigned>(Role(kPaper)))
      << "redrawn without a caret";

  // In the box: the cursor goes to the character column, at most the text's length.
  EXPECT_EQ(HitTest({static_cast<int16_t>(field.box.left + 17), 82}, &window), kHitEditField);
  // Offset 17 gives column 2, as 17 / 8 rounded down does. Taking off the caret's 2-pixel inset
  // first would give 15 / 8, column 1.
  EXPECT_EQ(field.cursor, 2);
  EXPECT_EQ(HitTest({static_cast<int16_t>(field.box.left + 60), 82}, &window), kHitEditField);
  // Offset 60 is at column 7, past the end of "abc", so the cursor stops at 3.
  EXPECT_EQ(field.cursor, 3);
  CloseWindow(&window);
}

TEST_F(WindowTest, RedrawControlsRepaintsTheChainInTheCurrentColours) {
  Window window;
  ASSERT_EQ(OpenWindow(&window, {40, 40, 400, 300}, kDialogStyle), 1);
  ButtonControl button;
  SetButtonRect(&button.rect, "Ok", 48, 48);
  AddButton(&window, &button, "Ok", kEnabled);
  CheckBoxControl box;
  AddCheckBox(&window, &box, 100, 100, "Grid", 0, kEnabled);
  StaticTextControl text;
  // Character 0xDB is the full block, so the probe at (203, 203) finds ink wherever it falls in
  // the cell.
  AddStaticText(&window, &text, 200, 200, "\xDB", kEnabled);
  SetInterfaceColours(1, 2, 5, 6, 9);
  RedrawControls(&window.header);  // the window record itself has no drawing
  EXPECT_EQ(getpixel(75, 56), 6u) << "the button's face";
  EXPECT_EQ(getpixel(49, 49), 1u) << "the button's light bevel";
  EXPECT_EQ(getpixel(105, 105), 6u) << "the check box's face";
  EXPECT_EQ(getpixel(203, 203), 2u) << "the text in ink";
  EXPECT_EQ(getpixel(300, 250), 12u) << "the window's fill is not a control";
  CloseWindow(&window);
}

TEST_F(WindowTest, ThreeWindowsClosedInReverseRestoreTheScreenBitForBit) {
  PaintPattern();
  std::vector<std::vector<uint32_t>> before;
  // All three rectangles share the block from (200, 150) to (250, 200), so each later window saves
  // pixels drawn by earlier ones. The last two also come so close to the screen's left, right and
  // bottom edges that frame or shadow does not fit.
  const Rect inners[] = {{13, 20, 301, 200}, {200, 100, 637, 300}, {0, 150, 250, 478}};
  Window windows[3];
  for (int i = 0; i < 3; ++i) {
    before.push_back(Planes());
    ASSERT_EQ(OpenWindow(&windows[i], inners[i], i == 1 ? 0 : kDialogStyle), 1);
    DrawText(static_cast<int16_t>(inners[i].left + 8), static_cast<int16_t>(inners[i].top + 8),
             "Over everything", Role(kInk), Role(kPaper));
  }
  // Closing has to run in reverse. Window 2's buffer holds parts of windows 0 and 1, and restoring
  // it after they had closed would put those parts back on the screen.
  for (int i = 2; i >= 0; --i) {
    CloseWindow(&windows[i]);
    EXPECT_EQ(windows[i].saved, nullptr);
    EXPECT_TRUE(Planes() == before[i]) << "after closing window " << i;
  }
  EXPECT_EQ(vga::MapMask(), 15);
}

TEST_F(WindowTest, SaveStripIsRoundedOutToBytesAndTheBufferHasOneRowMore) {
  struct Case {
    Rect inner;
    // Both sizes are stored less one: 184 columns and 36 rows, 29 to 64, become 183 and 35. The
    // first buffer is 23 bytes by 4 planes by 37 rows plus a 4-byte header, 3408 bytes.
    int16_t strip_width_minus_1, rows_minus_1;
    uint32_t bytes;
    int last_saved_column;
  };
  // Area (19, 29, 200, 65): strip 16..199, 23 bytes a plane row, 36 rows saved, room for 37.
  // Area (19, 29, 201, 65): the right edge rounds up to 208, so columns 200..207 are saved.
  const Case cases[] = {
      {{20, 30, 195, 60}, 183, 35, 23 * 4 * 37 + 4, 199},
      {{20, 30, 196, 60}, 191, 35, 24 * 4 * 37 + 4, 207},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_saved_column);
    PowerOnScreen();
    PaintPattern();
    Window window;
    uint32_t in_use = farheap::BytesInUse();
    ASSERT_EQ(OpenWindow(&window, c.inner, kDialogStyle), 1);
    EXPECT_EQ(WindowSaveBytes(window.area), c.bytes);
    EXPECT_GE(farheap::BytesInUse() - in_use, c.bytes);
    // The header is two 16-bit words, low byte first: the width, then the rows.
    EXPECT_EQ(window.saved[0] | window.saved[1] << 8, c.strip_width_minus_1);
    EXPECT_EQ(window.saved[2] | window.saved[3] << 8, c.rows_minus_1);
    // Scribble over the columns just inside and just outside the strip, and the area's bottom
    // row, which is not saved either.
    const int y = 40, bottom = window.area.bottom;
    // Two columns on either side of the strip's right edge are changed. XOR with 9 always gives a
    // different colour, so a restored pixel cannot be mistaken for a surviving scribble.
    for (int x = c.last_saved_column - 1; x <= c.last_saved_column + 2; ++x) {
      putpixel(x, y, PatternColour(x, y) ^ 9);
      putpixel(x, bottom, PatternColour(x, bottom) ^ 9);
    }
    CloseWindow(&window);
    for (int x = c.last_saved_column - 1; x <= c.last_saved_column + 2; ++x) {
      bool saved = x <= c.last_saved_column;
      EXPECT_EQ(getpixel(x, y), static_cast<unsigned>(PatternColour(x, y) ^ (saved ? 0 : 9)))
          << "column " << x;
      EXPECT_EQ(getpixel(x, bottom), static_cast<unsigned>(PatternColour(x, bottom) ^ 9))
          << "bottom row, column " << x;
    }
  }
}

TEST_F(WindowTest, WindowFrameAndDropShadow) {
  Window window;
  const Rect inner = {100, 100, 200, 150};
  ASSERT_EQ(OpenWindow(&window, inner, kDialogStyle), 1);
  // The area reaches 1 pixel past the inner rectangle at the left and 5 at the bottom: the frame
  // takes row 151, the shadow rows 152 to 154, and row 155 is the one that is not saved.
  EXPECT_EQ(window.area.left, 99);
  EXPECT_EQ(window.area.bottom, 155);
  struct Probe {
    int x, y, colour;
  };
  const int light = Role(kLightShade), ink = Role(kInk), desk = 0;
  const Probe probes[] = {
      {99, 99, ink},
      {201, 151, ink},
      {150, 99, ink},
      {100, 100, light},
      {200, 150, light},
      // The shadow: 3 wide, below and right, starting 4 pixels in from the corner.
      {202, 104, ink},
      {204, 154, ink},
      {203, 103, desk},
      {205, 120, desk},
      {104, 152, ink},
      {103, 153, desk},
      {201, 154, ink},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(getpixel(p.x, p.y), static_cast<unsigned>(p.colour)) << p.x << "," << p.y;
  CloseWindow(&window);

  Window menu;
  ASSERT_EQ(OpenWindow(&menu, inner, 0), 1);
  EXPECT_EQ(getpixel(150, 120), static_cast<unsigned>(Role(kPaper))) << "style 0: paper";
  CloseWindow(&menu);
}

TEST_F(WindowTest, OpenWindowWithoutMemoryDrawsNothing) {
  PaintPattern();
  std::vector<uint32_t> before = Planes();
  // With no capacity the save buffer cannot be allocated, so OpenWindow has to try the allocation
  // before it draws anything.
  farheap::SetCapacityKb(0);
  Window window;
  EXPECT_EQ(OpenWindow(&window, {0, 12, 635, 474}, kDialogStyle), 0);
  EXPECT_EQ(window.saved, nullptr);
  EXPECT_TRUE(Planes() == before);
  CloseWindow(&g_main_window);  // a window without a buffer: nothing happens
  EXPECT_TRUE(Planes() == before);
  EXPECT_EQ(mouse::HideCounter(), -1) << "hides and shows stay balanced";
}

// The 8 glyph rows of character `code` in a PSF1 console font.
std::vector<uint8_t> FontGlyph(const char* path, int code) {
  std::vector<uint8_t> file(4 + 512 * 8);
  gzFile font = gzopen(path, "rb");
  // The empty result fails the caller's size assertion, so a missing font file fails the test
  // instead of skipping the case.
  if (!font) return {};
  int count = gzread(font, file.data(), static_cast<unsigned>(file.size()));
  gzclose(font);
  // Requiring 256 glyphs keeps any one-byte code within the bytes read. A gzread error, -1, fails
  // the same comparison.
  if (count < 4 + 256 * 8 || file[0] != 0x36 || file[1] != 0x04 || file[3] != 8) return {};
  return std::vector<uint8_t>(file.begin() + 4 + code * 8, file.begin() + 4 + code * 8 + 8);
}

TEST_F(WindowTest, DrawTextWritesTheConsoleFontsGlyphsOnByteColumns) {
  constexpr char kCp865[] = "/usr/share/consolefonts/cp865-8x8.psf.gz";
  constexpr char kCp850[] = "/usr/share/consolefonts/cp850-8x8.psf.gz";
  struct Case {
    uint8_t code;
    const char* font;
    int font_code;  // where the character sits in that font
  };
  // Code page 865 differs from 437 at 0x9B, 0x9D and 0xAF, so those three glyphs come from the 850
  // font, where the cent and yen signs sit at 0xBD and 0xBE.
  const Case cases[] = {
      {'A', kCp865, 'A'},   {0x03, kCp865, 0x03}, {0x1E, kCp865, 0x1E}, {0xC9, kCp865, 0xC9},
      {0xFB, kCp865, 0xFB}, {0x9B, kCp850, 0xBD}, {0x9D, kCp850, 0xBE}, {0xAF, kCp850, 0xAF},
  };
  // In four bits 4 and 11 are complements, 0100 and 1011, so ink and paper differ in every plane
  // and a plane left unwritten shows up.
  const int fg = 4, bg = 11;
  PaintPattern();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<uint8_t> glyph = FontGlyph(c.font, c.font_code);
    ASSERT_EQ(glyph.size(), 8u) << c.font;
    const char text[] = {static_cast<char>(c.code), 'x', '\0'};
    DrawText(101, 203, text, fg, bg);  // the text starts at x = 96
    for (int row = 0; row < 8; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        unsigned expected = glyph[row] & (0x80 >> bit) ? fg : bg;
        ASSERT_EQ(getpixel(96 + bit, 203 + row), expected) << "row " << row << " pixel " << bit;
      }
    }
    EXPECT_EQ(getpixel(95, 203), PatternColour(95, 203)) << "left of the text";
    EXPECT_EQ(getpixel(100, 211), PatternColour(100, 211)) << "below the text";
    EXPECT_EQ(getpixel(112, 203), PatternColour(112, 203)) << "after the NUL";
  }
  // Plain byte writes to video memory depend on write mode 0 and a full bit mask, so DrawText has
  // to put both back.
  EXPECT_EQ(vga::WriteMode(), 0);
  EXPECT_EQ(vga::BitMask(), 0xFF);
}

TEST_F(WindowTest, InvertRectFlipsTheInclusiveRectangleAndTwiceRestores) {
  PaintPattern();
  std::vector<uint32_t> before = Planes();
  // Both side edges fall inside a byte: column 13 in 8 to 15 and column 29 in 24 to 31, with one
  // whole byte between them. Partial masks at either end are thus exercised.
  const Rect r = {13, 20, 29, 24};
  InvertRect(r);
  for (auto [x, y] : {std::pair{13, 20}, {29, 24}, {20, 22}}) {
    EXPECT_EQ(getpixel(x, y), PatternColour(x, y) ^ 15u) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{12, 20}, {30, 24}, {20, 19}, {20, 25}}) {
    EXPECT_EQ(getpixel(x, y), PatternColour(x, y)) << x << "," << y;
  }
  InvertRect(r);
  EXPECT_TRUE(Planes() == before);
}

TEST_F(WindowTest, SunkenFrameAndDesktop) {
  FillDesktop(9);
  EXPECT_EQ(getpixel(0, 11), 0u);
  EXPECT_EQ(getpixel(0, 12), 9u);
  EXPECT_EQ(getpixel(639, 479), 9u);
  DrawSunkenFrame(40, 40, 80, 60);
  struct Probe {
    int x, y;
    InterfaceRole role;
  };
  // The top and left edges are dark and the bottom and right ones paper. The two corners where
  // dark meets paper, bottom left and top right, are mid grey.
  const Probe probes[] = {{40, 40, kDarkShade}, {60, 40, kDarkShade}, {40, 50, kDarkShade},
                          {80, 60, kPaper},     {60, 60, kPaper},     {80, 50, kPaper},
                          {40, 60, kMidGrey},   {80, 40, kMidGrey}};
  for (const Probe& p : probes)
    EXPECT_EQ(getpixel(p.x, p.y), static_cast<unsigned>(Role(p.role))) << p.x << "," << p.y;
  EXPECT_EQ(getpixel(60, 50), 9u) << "nothing is filled";
}

}  // namespace
