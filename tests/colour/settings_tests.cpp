// The drawing settings and their dialogs on the emulated PC: colours, the Colour menu's
// swatches and labels, the gradient limits, the grid and the line width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_menu.h"
#include "colour/colours.h"
#include "colour/grid.h"
#include "colour/swatch_labels.h"
#include "platform/farheap.h"
#include "platform/host_link.h"
#include "shell/program_state.h"
#include "tests/support/played_input.h"
#include "ui/glyphs.h"
#include "ui/menu.h"

namespace {

using toolkit_test::PlayInput;

// BIOS codes as the keyboard buffer holds them.
std::string Key(uint16_t code) {
  // The longest result is "key FFFF", nine bytes with its ending zero, so 16 hold any 16-bit code.
  char text[16];
  std::snprintf(text, sizeof text, "key %04X", code);
  return text;
}
// The high byte is the scan code and the low byte the ASCII code: 1C and 0D for Enter, 2D and 18
// for Ctrl+X.
constexpr uint16_t kEnter = 0x1C0D, kCtrlX = 0x2D18;

std::vector<std::string> Click(int x, int y) {
  return {"move " + std::to_string(x) + " " + std::to_string(y), "down", "up"};
}
// A click into a field, its text cleared and `text` typed.
std::vector<std::string> Retype(int x, int y, const std::string& text) {
  std::vector<std::string> steps = Click(x, y);
  steps.push_back(Key(kCtrlX));
  // A typed character has no scan code, so '3' is sent as "key 0033". The cast keeps a character
  // above 7F from being sign-extended into the high byte.
  for (char c : text) steps.push_back(Key(static_cast<uint8_t>(c)));
  steps.push_back("nop");
  return steps;
}
void Append(std::vector<std::string>* steps, const std::vector<std::string>& more) {
  steps->insert(steps->end(), more.begin(), more.end());
}

// Gives each test a freshly powered-on screen and an open picture. The commands under test refuse
// to work without one, so tests of the refusal set g_document_open to 0 themselves.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_test::PowerOnScreen();
    g_document_open = 0xFF;
  }
  // The settings are globals that outlast a test, so they are put back here; otherwise a later
  // test would start from the colours, limits or grid this one left.
  void TearDown() override {
    g_document_open = 0;
    ResetGradient();
    ResetGrid();
    ResetColours(16);
    InstallHost(nullptr);
  }
};

// --- Colours and the Colour menu ---------------------------------------------------------------

TEST_F(SettingsTest, ResetsGiveTheColoursOfTheDepthAndNoBackgroundWithoutAPicture) {
  for (uint16_t colours : {2, 4, 8, 16}) {
    // The foreground is moved off 0 first, so that the reset visibly brings it back. The
    // background becomes the last colour of the depth, for example 15 of 16.
    SetForegroundColour(5);
    ResetColours(colours);
    EXPECT_EQ(ForegroundColour(), 0);
    EXPECT_EQ(BackgroundColour(), colours - 1);
  }
  ClearColours();
  EXPECT_EQ(ForegroundColour(), 0);
  // 16 is one past the last colour, so no swatch can match it and carry a background label. The
  // loop starts at 1 because colour 0 is still the foreground.
  EXPECT_EQ(BackgroundColour(), 16);
  for (uint16_t colour = 1; colour < 16; ++colour) EXPECT_EQ(SwatchLabel(colour), nullptr);
}

TEST_F(SettingsTest, ChooseColourByButtonsAndTheLabels) {
  struct Case {
    uint16_t buttons;
    uint16_t foreground, background;
  };
  ResetColours(16);
  // Buttons are bits: 1 sets the foreground, 2 the background, 3 both. The cases run on from one
  // another: the first keeps the background 15 of the reset, the second the foreground 3 of the
  // first.
  for (Case c : {Case{1, 3, 15}, Case{2, 3, 3}, Case{3, 3, 3}}) {
    EXPECT_TRUE(ChooseColour(3, c.buttons));
    EXPECT_EQ(ForegroundColour(), c.foreground) << c.buttons;
    EXPECT_EQ(BackgroundColour(), c.background) << c.buttons;
  }
  EXPECT_STREQ(SwatchLabel(3), "F/B");
  // Colour 3 was both until now. Moving the foreground to 9 leaves it only the background, so its
  // label changes from F/B to BACK.
  ChooseColour(9, 1);
  EXPECT_STREQ(SwatchLabel(9), "FORE");
  EXPECT_STREQ(SwatchLabel(3), "BACK");
  EXPECT_EQ(SwatchLabel(4), nullptr);
  EXPECT_FALSE(ChooseColour(16, 1)) << "no sixteenth cell";
  g_document_open = 0;
  EXPECT_FALSE(ChooseColour(4, 1));
  EXPECT_EQ(ForegroundColour(), 9) << "nothing chosen without a picture";
}

TEST_F(SettingsTest, LabelPictureIsTheGlyphsSideBySide) {
  ResetColours(16);
  // The reset made 15 the background, so making it the foreground too gives the three-letter
  // label.
  SetForegroundColour(15);
  uint8_t* picture = SwatchLabelPicture(15);
  ASSERT_NE(picture, nullptr);
  // The picture starts with two little-endian words, width and height, each less one: 3 x 8 - 1 =
  // 23 and 8 - 1 = 7.
  EXPECT_EQ(picture[0] | picture[1] << 8, 23) << "three glyphs wide";
  EXPECT_EQ(picture[2] | picture[3] << 8, 7);
  // After the four header bytes each row has one byte per glyph, so row 2 of the middle glyph is
  // at 4 + 3 x 2 + 1 = 11.
  for (int row = 0; row < 8; ++row)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(picture[4 + 3 * row + c], kCp437Glyphs[static_cast<uint8_t>("F/B"[c])][row]);
  // The picture is allocated on the far heap and belongs to the caller. An unlabelled colour gives
  // null, with nothing to free.
  farheap::Free(picture);
  EXPECT_EQ(SwatchLabelPicture(7), nullptr);
}

TEST_F(SettingsTest, ColourMenuCellsAreReadyImagesOfTheirColourAndSizeWithThePicture) {
  const int before = g_menu_count;
  BuildColourMenu();
  ASSERT_EQ(g_menu_count, before + 1);
  EXPECT_EQ(g_menu_table[before], &g_colour_menu);
  EXPECT_STREQ(g_colour_menu.title, " Colour");
  EXPECT_EQ(g_colour_menu.kind, kGridMenu);
  ASSERT_EQ(g_colour_menu.count, 16);
  for (uint16_t colour = 0; colour < 16; ++colour) {
    const MenuIcon* icon = g_colour_menu.items[colour].picture;
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->kind, 1);
    EXPECT_EQ(icon->overlay, SwatchLabelPicture);
    // A 32-pixel row takes 16 bytes, four for each of four planes. Colour 5 (binary 0101) has
    // planes 0 and 2 all zero and planes 1 and 3 all FF.
    const uint8_t* image = icon->picture;
    EXPECT_EQ(image[0] | image[1] << 8, 31);
    EXPECT_EQ(image[2] | image[3] << 8, 31);
    // Every row: four bytes per plane, colour bit 3 first.
    for (int row = 0; row < 32; ++row)
      for (int plane = 0; plane < 4; ++plane)
        for (int b = 0; b < 4; ++b)
          ASSERT_EQ(image[4 + row * 16 + plane * 4 + b], (colour >> (3 - plane)) & 1 ? 0xFF : 0)
              << "colour " << colour << " row " << row << " plane " << plane;
  }
  // The cells stand two to a row, so the rows are half the colours. The last pass leaves the menu
  // at its full 16 cells for the checks below.
  for (auto [colours, rows] : {std::pair{2, 1}, {4, 2}, {8, 4}, {16, 8}}) {
    SizeColourMenu(static_cast<uint16_t>(colours));
    EXPECT_EQ(g_colour_menu.count, colours);
    EXPECT_EQ(g_colour_menu.rows, rows);
  }
  g_colour_menu.items[4].picture->flag = 1;
  ResetColourMenu();
  for (uint16_t colour = 0; colour < 16; ++colour)
    EXPECT_EQ(g_colour_menu.items[colour].picture->flag, 0);
  // Takes the menu off the bar again; the table and its count are shared with the other tests.
  g_menu_count = before;
}

TEST_F(SettingsTest, ColourMenuIsNotAddedWhenItsImagesDoNotFit) {
  const int before = g_menu_count;
  // With no far heap the images cannot be allocated. The capacity is restored straight after the
  // call, so that later tests can allocate, and the count must show that no half-built menu was
  // added.
  farheap::SetCapacityKb(0);
  BuildColourMenu();
  farheap::SetCapacityKb(65536);
  EXPECT_EQ(g_menu_count, before);
}

// --- Gradient ----------------------------------------------------------------------------------

TEST(GradientLimits, CorrectionsEndWithMinimumBelowMaximumAndAtMost256) {
  struct Case {
    uint16_t minimum, maximum;
    uint16_t want_minimum, want_maximum;
  };
  // The maximum is first brought into 1 to 256, then a minimum not below it becomes the maximum
  // less one. So 300 and 400 give 256 and then 255, while 7 and 0 give 1 and then 0.
  const Case cases[] = {
      {0, 256, 0, 256},        // as after New
      {10, 200, 10, 200},      // already right
      {0, 300, 0, 256},        // maximum above 256
      {50, 50, 49, 50},        // equal: the minimum steps down
      {80, 20, 19, 20},        // minimum above the maximum
      {0, 0, 0, 1},            // a maximum of 0 leaves room for a minimum of 0
      {7, 0, 0, 1},            //   whatever the minimum
      {300, 400, 255, 256},    // both too high
      {256, 256, 255, 256},    //
      {255, 65535, 255, 256},  // the largest a field gives
      {65535, 65535, 255, 256},
      {0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    // The limits are corrected in place, so copies are passed and the case keeps its inputs for
    // the failure message.
    uint16_t minimum = c.minimum, maximum = c.maximum;
    CorrectGradientLimits(&minimum, &maximum);
    EXPECT_EQ(minimum, c.want_minimum) << c.minimum << ", " << c.maximum;
    EXPECT_EQ(maximum, c.want_maximum) << c.minimum << ", " << c.maximum;
  }
}

TEST(FieldNumber, EmptyIsZeroAndLongNumbersStopAt65535) {
  // Numbers too big for 16 bits must stop at the top, not wrap: cut to 16 bits, 65536 would read
  // as 0 and 99999 as 34463.
  const std::pair<const char*, uint16_t> cases[] = {
      {"", 0},          {"0", 0},         {"40", 40},   {"65535", 65535},
      {"65536", 65535}, {"99999", 65535}, {"00012", 12}};
  for (auto [text, want] : cases) EXPECT_EQ(FieldNumber(text), want) << text;
}

TEST_F(SettingsTest, GradientDialogCorrectsTheFieldsOnAClickAndStoresThemAfterOk) {
  // Window (48, 48): the fields at (136, 178) and (136, 198), the angle boxes at (64, 82 + 20 i).
  std::vector<std::string> steps;
  Append(&steps, Click(70, 122));  // 180 degrees
  // The maximum is typed first so that the click into the minimum field finds 300 there and
  // corrects it before Ok.
  Append(&steps, Retype(140, 199, "300"));
  Append(&steps, Retype(140, 179, "50"));
  steps.push_back(Key(kEnter));
  // The input is laid ready before the call, because SetGradient runs the whole dialog and returns
  // only when the closing Enter has been played.
  PlayInput(steps);
  ASSERT_TRUE(SetGradient());
  EXPECT_EQ(Gradient().angle, 180);
  EXPECT_EQ(Gradient().minimum, 50);
  EXPECT_EQ(Gradient().maximum, 256) << "300 was corrected when the minimum field was clicked";

  // 50 and 50 typed, then Ok with no click between: corrected all the same.
  steps.clear();
  Append(&steps, Retype(140, 199, "50"));
  Append(&steps, Click(70, 82));  // 0 degrees
  Append(&steps, Retype(140, 179, "50"));
  steps.push_back(Key(kEnter));
  PlayInput(steps);
  ASSERT_TRUE(SetGradient());
  EXPECT_EQ(Gradient().angle, 0);
  EXPECT_EQ(Gradient().minimum, 49);
  EXPECT_EQ(Gradient().maximum, 50);

  // An emptied maximum.
  steps = Retype(140, 199, "");
  steps.push_back(Key(kEnter));
  PlayInput(steps);
  ASSERT_TRUE(SetGradient());
  // The empty field reads as 0 and is raised to 1; the stored minimum of 49 is then too high and
  // drops to 0.
  EXPECT_EQ(Gradient().minimum, 0);
  EXPECT_EQ(Gradient().maximum, 1);

  g_document_open = 0;
  EXPECT_FALSE(SetGradient()) << "no picture, no dialog";
}

// --- Grid and line width -----------------------------------------------------------------------

TEST(GridSpacing, AboveThirtyTwoIsThirtyTwoAndZeroOrEmptyKeepsTheSpacing) {
  // The second argument is the spacing in force, 5 here, which comes back when the text amounts to
  // zero.
  const std::pair<const char*, uint16_t> cases[] = {{"40", 32}, {"32", 32}, {"1", 1}, {"99999", 32},
                                                    {"0", 5},   {"", 5},    {"00", 5}};
  for (auto [text, want] : cases) EXPECT_EQ(GridSpacing(text, 5), want) << text;
}

TEST_F(SettingsTest, GridSetupDialogStoresTheTypedSpacings) {
  // Window (56, 56): the fields at (72, 94) and (72, 110).
  std::vector<std::string> steps = Retype(76, 95, "40");
  Append(&steps, Retype(76, 111, "0"));
  steps.push_back(Key(kEnter));
  // Sets the spacing of 8 that the typed 0 has to leave in place; the 40 typed for the width is
  // cut to 32.
  ResetGrid();
  PlayInput(steps);
  ASSERT_TRUE(GridSetup());
  EXPECT_EQ(g_grid_width, 32);
  EXPECT_EQ(g_grid_height, 8) << "a spacing of 0 keeps the one before";
}

TEST_F(SettingsTest, GridToggleChecksItsItemAndNeedsAPicture) {
  MenuItem item = {kMarkEnabled, "Grid", {nullptr}, nullptr};
  ResetGrid();
  ASSERT_TRUE(ToggleGrid(&item));
  EXPECT_EQ(g_grid_on, 0xFF);
  EXPECT_EQ(item.mark, kMarkChecked);
  ASSERT_TRUE(ToggleGrid(&item));
  EXPECT_EQ(g_grid_on, 0);
  EXPECT_EQ(item.mark, kMarkEnabled);
  g_document_open = 0;
  EXPECT_FALSE(ToggleGrid(&item));
  EXPECT_EQ(g_grid_on, 0);
}

TEST(LineWidth, OneItemCheckedAndItsWidth) {
  Menu menu = {};
  menu.count = 15;
  const int16_t widths[] = {0, 1, 3, 5, 7, 9, 11};
  // The item number alone picks the width, by its distance from the first line item: the fourth
  // item gives 5.
  for (uint16_t item = kFirstLineItem; item <= kLastLineItem; ++item) {
    ASSERT_TRUE(SetLineWidth(&menu, item));
    EXPECT_EQ(LineWidth(), widths[item - kFirstLineItem]);
    // Looks at all seven items after each choice, so a check mark left on the previous item would
    // show.
    for (uint16_t other = kFirstLineItem; other <= kLastLineItem; ++other)
      EXPECT_EQ(menu.items[other].mark, other == item ? kMarkChecked : kMarkEnabled);
  }
  menu.items[4].mark = kMarkDisabled;
  EXPECT_FALSE(SetLineWidth(&menu, 4));
  EXPECT_FALSE(SetLineWidth(&menu, 12));
  // Both refused calls leave the width of the last item chosen in the loop.
  EXPECT_EQ(LineWidth(), 11);
  EXPECT_EQ(menu.items[4].mark, kMarkDisabled) << "items outside the seven are left alone";
  // The width is a global and this test has no fixture to restore it, so it ends on the second
  // item, 1 wide.
  SetLineWidth(&menu, kFirstLineItem + 1);
}

}  // namespace
