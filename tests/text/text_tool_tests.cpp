// The text tool as a user meets it: the real program run headless on a new picture, with the
// pixels of its shots compared with the glyphs the font converter stored.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/resource_file.h"
#include "tests/canvas/tool_shots.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_text.h"

namespace {

using namespace tool_shots;

constexpr int kTextTool = 2;
constexpr int kMarquee = 0;
// The windowed drawing area of a 640 x 480 picture.
constexpr int kAreaRight = 623, kAreaBottom = 463;

// A converted font of this build, read as the test's own decoder sees it.
struct FontFile {
  std::vector<uint8_t> data;
  explicit FontFile(const std::string& name) {
    EXPECT_TRUE(
        e2e::ReadFile(std::string(TSYE_BINARY_DIR) + "/generated/fonts/" + name + ".fnt", &data))
        << name;
    if (data.size() < 815) data.assign(815, 0);
  }
  int Get16(size_t at) const { return static_cast<int16_t>(data[at] | (data[at + 1] << 8)); }
  int Width(uint8_t c) const { return data[35 + c]; }
  int Height() const { return Get16(805); }
  int Advance(uint8_t c) const {
    if (c == ' ') return Get16(813) + Get16(811);
    return Width(c) == 0 ? 0 : Width(c) + Get16(811);
  }
  int StringWidth(const std::string& text) const {
    int width = 0;
    for (char c : text) width += Advance(static_cast<uint8_t>(c));
    return width;
  }
  bool Ink(uint8_t c, int column, int row) const {
    const int bit = (Get16(291 + 2 * c) & 0xFFFF) + column;
    const size_t at = 815 + static_cast<size_t>(row * (Get16(807) & 0xFFFF) + bit / 8);
    return at < data.size() && (data[at] & (0x80 >> (bit % 8))) != 0;
  }
};

// The pixels of a screen rectangle as rows of '#' (black) and '.' (anything else).
using Picture = std::vector<std::string>;
constexpr int kLeft = 200, kTop = 180, kWidth = 260, kHeight = 60;

Picture Inked(const e2e::Screen& shot) {
  Picture rows;
  for (int y = kTop; y < kTop + kHeight; ++y) {
    std::string row;
    for (int x = kLeft; x < kLeft + kWidth; ++x) row += shot.At(x, y) == kBlack ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Equal pictures, or the number of pixels that differ and the first of them.
::testing::AssertionResult Same(const Picture& actual, const Picture& expected) {
  int differ = 0, first_x = -1, first_y = -1;
  for (size_t y = 0; y < expected.size(); ++y)
    for (size_t x = 0; x < expected[y].size(); ++x)
      if (actual[y][x] != expected[y][x] && differ++ == 0)
        first_x = kLeft + static_cast<int>(x), first_y = kTop + static_cast<int>(y);
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differ << " pixels differ, the first at (" << first_x << ", " << first_y << ")";
}

// The lines of text as the font draws them, each line's top-left corner given.
struct Line {
  std::string text;
  int x, y;
};
Picture Expected(const FontFile& font, const std::vector<Line>& lines) {
  Picture rows(kHeight, std::string(kWidth, '.'));
  for (const Line& line : lines) {
    int pen = line.x;
    for (char ch : line.text) {
      const auto c = static_cast<uint8_t>(ch);
      if (c == ' ') {
        pen += font.Get16(813) + font.Get16(811);
        continue;
      }
      for (int row = 0; row < font.Height(); ++row) {
        for (int column = 0; column < font.Width(c); ++column) {
          const int x = pen + column - kLeft, y = line.y + row - kTop;
          if (font.Ink(c, column, row) && x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        }
      }
      pen += font.Width(c) + font.Get16(811);
    }
  }
  return rows;
}

// Menu items: the Text menu's title at x 320..383, the Fonts menu's at 256..319; item i is the
// row 10 pixels high from y 11 + 10 i.
std::string TextMenuItem(int item) {
  return "click 343 5\nwait 30\nclick 370 " + std::to_string(16 + 10 * item) + "\nwait 30\n";
}
std::string FontsMenuItem(int item) {
  return "click 283 5\nwait 30\nclick 300 " + std::to_string(16 + 10 * item) + "\nwait 30\n";
}
constexpr int kCentreItem = 1, kRightItem = 2;
constexpr int kTwelvePointItem = 4 + 6, kElevenPointItem = 4 + 5;
constexpr int kFixedFamilyItem = 5, kScriptFamilyItem = 4;

// Typing on a new picture with the text tool, ending the entry (which hides the cursor) by
// choosing the marquee before the shot.
std::string Typing(const std::string& before_click, int x, int y, const std::string& keys) {
  return kNewPicture + PickTool(kTextTool) + before_click + Click(x, y) + keys +
         PickTool(kMarquee) + "shot typed.png\n";
}

TEST(TextTool, TheFontsMenuListsTheShippedFamiliesWithTheFirstChecked) {
  Session session;
  session.Run(kNewPicture + "click 283 5\nwait 30\nshot fonts.png\n");
  const e2e::Screen menu = session.Shot("fonts.png");
  // Item i: the mark at (272, 12 + 10 i), then a blank and the name.
  const char* families[] = {"Sans", "Serif", "Mono", "Casual", "Script", "Fixed"};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(e2e::ShowsText(menu, 288, 12 + 10 * i, families[i]));
  EXPECT_TRUE(e2e::ShowsText(menu, 272, 12, "\xFB")) << "the first family is checked";
  EXPECT_TRUE(e2e::ShowsText(menu, 272, 22, " ")) << "and no other";
}

TEST(TextTool, HelloSitsOnTheClickedPointInEachAlignment) {
  const FontFile font("Sans_12");
  const std::string hello = "Hello";
  int centre_x = 300;
  for (char c : hello) centre_x -= font.Advance(static_cast<uint8_t>(c)) / 2;
  struct Case {
    const char* name;
    std::string menu;
    int x;
  };
  const Case cases[] = {
      {"left", "", 300},
      {"centre", TextMenuItem(kCentreItem), centre_x},
      {"right", TextMenuItem(kRightItem), 300 - font.StringWidth(hello)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.Run(
        Typing(TextMenuItem(kTwelvePointItem) + c.menu, 300, 200, "type Hello\nwait 300\n"));
    EXPECT_TRUE(Same(Inked(session.Shot("typed.png")), Expected(font, {{hello, c.x, 200}})));
  }
}

TEST(TextTool, EnterStartsTheNextLineUnderTheClickInTheSameAlignment) {
  const FontFile font("Sans_12");
  Session session;
  session.Run(Typing(TextMenuItem(kTwelvePointItem) + TextMenuItem(kRightItem), 300, 190,
                     "type Hello\nwait 300\nkey Enter\nwait 20\ntype Hi there\nwait 300\n"));
  EXPECT_TRUE(Same(
      Inked(session.Shot("typed.png")),
      Expected(font, {{"Hello", 300 - font.StringWidth("Hello"), 190},
                      {"Hi there", 300 - font.StringWidth("Hi there"), 190 + font.Height()}})));
}

TEST(TextTool, BackspaceErasesTheLastCharacterAndDoesNothingOnAnEmptyText) {
  const FontFile font("Sans_12");
  Session session;
  session.Run(Typing(TextMenuItem(kTwelvePointItem) + TextMenuItem(kRightItem), 300, 200,
                     "key Backspace\nwait 20\ntype Help\nwait 300\nkey Backspace\nwait 20\n"
                     "key Backspace\nwait 20\ntype llo\nwait 300\n"));
  EXPECT_TRUE(Same(Inked(session.Shot("typed.png")),
                   Expected(font, {{"Hello", 300 - font.StringWidth("Hello"), 200}})));

  // One character and Backspace: nothing is left on the picture.
  Session one;
  one.Run(Typing("", 300, 200, "type H\nwait 300\nkey Backspace\nwait 20\n"));
  EXPECT_TRUE(Same(Inked(one.Shot("typed.png")), Picture(kHeight, std::string(kWidth, '.'))));
}

TEST(TextTool, TheTwoHundredFiftySixthCharacterIsRefused) {
  // The smallest Sans is current after New; its bar is narrow enough for 256 in the area.
  const FontFile font("Sans_6");
  const int advance = font.Advance('|');
  ASSERT_GT(advance, 0);
  ASSERT_LT(95 + 256 * advance, kAreaRight - 1);
  Session session;
  session.Run(kNewPicture + PickTool(kTextTool) + Click(95, 300) + "type " + std::string(256, '|') +
              "\nwait 3000\n" + PickTool(kMarquee) + "shot typed.png\n");
  const e2e::Screen shot = session.Shot("typed.png");
  int rightmost = 0;
  for (int x = 95; x < kAreaRight; ++x)
    for (int y = 300; y < 300 + font.Height(); ++y)
      if (shot.At(x, y) == kBlack) rightmost = x;
  // The 255th bar's last inked column lies within its advance; the 256th would be one further.
  EXPECT_GE(rightmost, 95 + 254 * advance);
  EXPECT_LT(rightmost, 95 + 255 * advance);
}

TEST(TextTool, ACharacterTheFontLacksIsNotStoredAndDoesNotMoveTheText) {
  // The script family has no box-drawing characters: U+2500 (code 196) is not in it.
  const FontFile font("Script_12");
  ASSERT_EQ(font.Width(196), 0);
  Session session;
  session.Run(Typing(FontsMenuItem(kScriptFamilyItem) + TextMenuItem(kTwelvePointItem), 300, 200,
                     "type A\xE2\x94\x80"
                     "B\nwait 300\n"));
  EXPECT_TRUE(Same(Inked(session.Shot("typed.png")), Expected(font, {{"AB", 300, 200}})));
}

TEST(TextTool, AccentedLettersTypedAsTextAreDrawn) {
  const FontFile font("Serif_12");
  Session session;
  session.Run(Typing(FontsMenuItem(1) + TextMenuItem(kTwelvePointItem), 300, 200,
                     "type caf\xC3\xA9 \xC3\xBC\xC3\x9F\xC2\xA3\nwait 300\n"));
  EXPECT_TRUE(
      Same(Inked(session.Shot("typed.png")), Expected(font, {{"caf\x82 \x81\xE1\x9C", 300, 200}})));
}

TEST(TextTool, ClicksTooNearTheRightOrBottomEdgeStartNoEntry) {
  const FontFile font("Sans_6");
  struct Case {
    int x, y;
    bool starts;
  };
  const Case cases[] = {
      {kAreaRight - 3, 300, true},
      {kAreaRight - 2, 300, false},
      {300, kAreaBottom - font.Height() - 1, true},
      {300, kAreaBottom - font.Height(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Session session;
    // A starting entry shows its cursor (an XOR line in the paper colour) one pixel right of
    // the empty text; nothing else is drawn by the click.
    session.Run(kNewPicture + PickTool(kTextTool) + Click(c.x, c.y) + "shot clicked.png\n");
    EXPECT_EQ(session.Shot("clicked.png").At(c.x + 1, c.y) == kBlack, c.starts);
  }
}

TEST(TextTool, MenuHotKeysWorkDuringAnEntryAndTheEntryGoesOn) {
  const FontFile font("Sans_12");
  Session session;
  // Alt+G switches the grid on from the keyboard in the middle of the word.
  session.Run(Typing(TextMenuItem(kTwelvePointItem), 300, 200,
                     "type He\nwait 300\nkey alt+g\nwait 20\ntype llo\nwait 300\n") +
              "click 220 5\nwait 30\nshot extra.png\n");
  EXPECT_TRUE(Same(Inked(session.Shot("typed.png")), Expected(font, {{"Hello", 300, 200}})));
  // The Extra menu's Grid item (the third) carries its check mark left of the label.
  const e2e::Screen extra = session.Shot("extra.png");
  int marked = 0;
  for (int y = 31; y < 40; ++y)
    for (int x = 200; x < 212; ++x) marked += extra.At(x, y) == kBlack;
  EXPECT_GT(marked, 3);
}

TEST(TextTool, AFamilyWithoutTheCurrentSizeSwitchesToItsFirstSize) {
  // The fixed family's strikes have no 11 points: choosing it after 11-point Sans takes its
  // first size, 6 points, and the text is set in it.
  const FontFile font("Fixed_6");
  Session session;
  session.Run(Typing(TextMenuItem(kElevenPointItem) + FontsMenuItem(kFixedFamilyItem), 300, 200,
                     "type Hi\nwait 300\n") +
              "click 343 5\nwait 30\nshot sizes.png\n");
  EXPECT_TRUE(Same(Inked(session.Shot("typed.png")), Expected(font, {{"Hi", 300, 200}})));
  // In the Text menu the 6-point item is checked and the 11-point one disabled (grey text).
  const e2e::Screen sizes = session.Shot("sizes.png");
  auto black_in_row = [&](int item, int left, int right) {
    int count = 0;
    for (int y = 11 + 10 * item; y < 21 + 10 * item; ++y)
      for (int x = left; x < right; ++x) count += sizes.At(x, y) == kBlack;
    return count;
  };
  EXPECT_GT(black_in_row(4, 336, 344), 3) << "check mark on 6 points";
  EXPECT_EQ(black_in_row(kElevenPointItem, 336, 440), 0) << "11 points disabled";
  EXPECT_GT(black_in_row(4 + 6, 344, 440), 10) << "12 points enabled";
}

// A FONT resource of one glyph: 'A', a solid block `width` pixels wide and `rows` tall.
std::vector<uint8_t> BlockFont(uint8_t family, uint8_t size, int rows, int width) {
  const int row_bytes = (width + 7) / 8;
  std::vector<uint8_t> font(static_cast<size_t>(815 + rows * row_bytes), 0);
  std::memcpy(font.data(), "Block", 5);
  font[33] = family;
  font[34] = size;
  font[35 + 'A'] = static_cast<uint8_t>(width);
  font[805] = static_cast<uint8_t>(rows), font[806] = static_cast<uint8_t>(rows >> 8);
  font[807] = static_cast<uint8_t>(row_bytes);
  font[813] = 4;
  for (int y = 0; y < rows; ++y)
    for (int bit = 0; bit < width; ++bit)
      font[static_cast<size_t>(815 + y * row_bytes + bit / 8)] |=
          static_cast<uint8_t>(0x80 >> (bit % 8));
  return font;
}

// The program run on a copy of TSYE.RES with FONT resources added after its own, whose
// families therefore follow the six of the Fonts menu.
class ExtraFonts {
 public:
  explicit ExtraFonts(const std::vector<std::vector<uint8_t>>& fonts) {
    std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive_.HostFile("TSYE.RES"));
    resources::ResourceHandle handle = resources::OpenResourceFile("D:\\TSYE.RES");
    EXPECT_NE(handle, 0);
    uint32_t id = 9000;
    for (const std::vector<uint8_t>& font : fonts)
      EXPECT_EQ(resources::AddResource(handle, "FONT", id++, static_cast<uint16_t>(font.size()),
                                       font.data()),
                1);
    resources::CloseResourceFile(handle);
  }
  void Run(const std::string& script) {
    e2e::Run run;
    run.environment = {{"TSYE_DRIVE_Z", drive_.dir.path}};
    run.script = script;
    const e2e::RunResult result = e2e::RunProgram(run, dir_.path);
    EXPECT_EQ(result.status, 0) << result.output;
    e2e::KeepShots(dir_.path, ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Black pixels in the columns left..right of every seventh row from `top`, `rows` rows down.
  int Inked(const char* shot, int left, int right, int top, int rows) const {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(dir_.File(shot), &screen)) << shot;
    int count = 0;
    for (int y = top; y < top + rows && screen.width == 640; y += 7)
      for (int x = left; x <= right; ++x) count += screen.At(x, y) == kBlack;
    return count;
  }

 private:
  e2e::EmulatedDrive drive_;
  e2e::TempDir dir_;
};

TEST(TextTool, ATextWhoseBackgroundIsTooLargeToSaveIsNotDrawnAndLeavesNothingBehind) {
  // A family of its own whose font is 400 rows tall, its 'A' 170 pixels wide: the screen under
  // one A fits a screen image, under two it passes the image's 64 KiB.
  constexpr int kRows = 400, kGlyph = 170;
  ExtraFonts program({BlockFont('T', 6, kRows, kGlyph)});
  program.Run(kNewPicture + PickTool(kTextTool) + FontsMenuItem(6) + Click(150, 40) +
              "type A\nwait 300\ntype A\nwait 300\nshot two.png\nkey Backspace\nwait 300\n" +
              PickTool(kMarquee) + "shot one.png\n");
  // Two A's could not be saved under: the text is not drawn, and the first A was taken away.
  EXPECT_EQ(program.Inked("two.png", 150, 150 + 2 * kGlyph - 1, 40, kRows), 0);
  // Backspace draws the one A that is left, and nothing of the second stays behind.
  EXPECT_GT(program.Inked("one.png", 150, 150 + kGlyph - 1, 40, kRows), 0);
  EXPECT_EQ(program.Inked("one.png", 150 + kGlyph, 150 + 2 * kGlyph - 1, 40, kRows), 0);
}

TEST(TextTool, TheFirstFontOfAFamilyAndSizeIsUsedAndAFamilyWithoutListedSizesKeepsTheFont) {
  // Family T twice in 6 points, its first 'A' 10 pixels square, its second 20; family U only in
  // 13 points, which the Text menu does not list.
  ExtraFonts program(
      {BlockFont('T', 6, 10, 10), BlockFont('T', 6, 20, 20), BlockFont('U', 13, 30, 30)});
  program.Run(kNewPicture + PickTool(kTextTool) + FontsMenuItem(6) + Click(150, 100) +
              "type A\nwait 300\n" + PickTool(kMarquee) + FontsMenuItem(7) + PickTool(kTextTool) +
              Click(300, 100) + "type A\nwait 300\n" + PickTool(kMarquee) +
              "shot typed.png\nclick 343 5\nwait 30\nshot sizes.png\n");
  for (int x : {150, 300}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(program.Inked("typed.png", x, x + 9, 100, 10), 2 * 10);
    EXPECT_EQ(program.Inked("typed.png", x + 10, x + 29, 100, 30), 0);
    EXPECT_EQ(program.Inked("typed.png", x, x + 29, 110, 20), 0);
  }
  // Family U has none of the listed sizes: every size item is disabled (grey, no black).
  EXPECT_EQ(program.Inked("sizes.png", 336, 440, 52, 168), 0);
}

}  // namespace
