// The tool palette, the Tools menu, Undo and colour pick: the program run headless with
// scripts, and colour pick on the emulated screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/tool_palette.h"
#include "colour/colours.h"
#include "shell/program_state.h"
#include "tests/canvas/screen_fixture.h"
#include "tests/canvas/tool_shots.h"
#include "ui/glyphs.h"

namespace {

using namespace tool_shots;

constexpr int kBoxTool = 5;
constexpr int kUndo = 14;

TEST(ToolPalette, IconsStandInTwoColumnsInsideTheSunkenFrame) {
  Session session;
  session.Run(kNewPicture + "shot new.png\n" + PickTool(kBoxTool) + "shot box.png\n");
  const e2e::Screen shot = session.Shot("new.png");
  ASSERT_EQ(shot.width, 640);
  const uint32_t desktop = shot.At(4, 200);

  // The frame (8, 15)-(80, 318): dark top and left, light bottom and right, the two corners
  // where they meet in a third colour, and the desktop just outside.
  const uint32_t dark = shot.At(20, 15), light = shot.At(20, 318), corner = shot.At(80, 15);
  EXPECT_NE(dark, light);
  EXPECT_NE(dark, desktop);
  EXPECT_EQ(shot.At(8, 318), corner);
  for (int x = 8; x < 80; ++x) {
    EXPECT_EQ(shot.At(x, 15), dark) << x;
    EXPECT_EQ(shot.At(x, 14), desktop) << x;
  }
  for (int x = 9; x <= 80; ++x) EXPECT_EQ(shot.At(x, 318), light) << x;
  for (int y = 15; y < 318; ++y) {
    EXPECT_EQ(shot.At(8, y), dark) << y;
    EXPECT_EQ(shot.At(7, y), desktop) << y;
  }
  for (int y = 16; y <= 318; ++y) {
    EXPECT_EQ(shot.At(80, y), light) << y;
    EXPECT_EQ(shot.At(81, y), desktop) << y;
  }

  // Each icon covers exactly its 32 x 32 square: its edges are drawn, the pixels around it
  // (the gaps between icons and the margin inside the frame) are the desktop.
  for (int tool = 0; tool < kToolCount; ++tool) {
    const int x = IconX(tool), y = IconY(tool);
    SCOPED_TRACE("tool " + std::to_string(tool));
    for (int k = 0; k < 32; ++k) {
      EXPECT_NE(shot.At(x + k, y), desktop);
      EXPECT_NE(shot.At(x + k, y + 31), desktop);
      EXPECT_NE(shot.At(x, y + k), desktop);
      EXPECT_NE(shot.At(x + 31, y + k), desktop);
      EXPECT_EQ(shot.At(x + k, y - 1), desktop);
      EXPECT_EQ(shot.At(x + k, y + 32), desktop);
      EXPECT_EQ(shot.At(x - 1, y + k), desktop);
      EXPECT_EQ(shot.At(x + 32, y + k), desktop);
    }
  }

  // The current tool's icon is drawn pressed: choosing the box changes the marquee's and the
  // box's icons and no other.
  const e2e::Screen box = session.Shot("box.png");
  for (int tool = 0; tool < kToolCount; ++tool) {
    const int x = IconX(tool), y = IconY(tool);
    const bool same = SameIn(shot, box, x, y, x + 31, y + 31);
    EXPECT_EQ(same, tool != 0 && tool != kBoxTool) << "tool " << tool;
  }
}

TEST(ToolPalette, UndoTakesBackTheBoxUntilTheCanvasIsStored) {
  Session session;
  // Box, Undo; box, a scroll (which stores the canvas), Undo.
  session.Run(kNewPicture + "shot new.png\n" + PickTool(kBoxTool) + Drag(150, 100, 250, 180) +
              "shot box.png\n" + PickTool(kUndo) + "shot undone.png\n" + Drag(150, 300, 250, 380) +
              Click(631, 455) + "shot scrolled.png\n" + PickTool(kUndo) + "shot kept.png\n");
  const e2e::Screen fresh = session.Shot("new.png");
  const e2e::Screen box = session.Shot("box.png");
  const e2e::Screen undone = session.Shot("undone.png");
  ASSERT_EQ(box.width, 640);
  for (int x = 150; x <= 250; ++x) {
    EXPECT_EQ(box.At(x, 100), kBlack) << x;
    EXPECT_EQ(box.At(x, 180), kBlack) << x;
  }
  EXPECT_EQ(box.At(200, 140), kWhite);
  // The canvas is as it was before the box, and the box tool is current again.
  EXPECT_TRUE(SameIn(fresh, undone, 88, 16, 623, 463));
  EXPECT_TRUE(SameIn(box, undone, 0, 15, 87, 479));

  const e2e::Screen scrolled = session.Shot("scrolled.png");
  const e2e::Screen kept = session.Shot("kept.png");
  EXPECT_FALSE(SameIn(fresh, scrolled, 88, 16, 623, 463));
  EXPECT_TRUE(SameIn(scrolled, kept, 0, 15, 639, 479));
}

// The x of a menu title on the bar, found by its text; -1 when it is not there.
int MenuTitleX(const e2e::Screen& shot, const std::string& title) {
  for (int x = 0; x + 8 * static_cast<int>(title.size()) <= 640; x += 64) {
    bool all = true;
    for (size_t i = 0; i < title.size() && all; ++i)
      for (int row = 0; row < 8 && all; ++row)
        for (int column = 0; column < 8 && all; ++column) {
          const bool on = kCp437Glyphs[static_cast<uint8_t>(title[i])][row] & (0x80 >> column);
          all = (shot.At(x + 8 * static_cast<int>(i) + column, 1 + row) == kBlack) == on;
        }
    if (all) return x;
  }
  return -1;
}

TEST(ToolPalette, ToolsMenuInFullScreenShowsTheCurrentToolPressed) {
  Session first;
  first.Run(kNewPicture + "shot bar.png\n");
  const int title_x = MenuTitleX(first.Shot("bar.png"), " Tools");
  ASSERT_GE(title_x, 0);
  const int left = title_x + 16, top = 11;  // the grid's first cell
  const auto cell_centre = [&](int tool) {
    return std::to_string(left + 33 * (tool % 2) + 16) + " " +
           std::to_string(top + 33 * (tool / 2) + 16);
  };
  // Drop-down menus (the settings' default): a click on the title opens the menu, a click on
  // a cell chooses it. The menu is shot open with the marquee current, the box is chosen, and
  // the menu is shot open again.
  const std::string open_and_shoot = Click(title_x + 8, 4) + "shot ";
  Session session;
  session.Run(kNewPicture + kFullScreen + open_and_shoot + "marquee.png\nclick " +
              cell_centre(kBoxTool) + "\nwait 20\nshot chosen.png\n" + open_and_shoot +
              "box.png\nclick 300 300\nwait 20\n");
  const e2e::Screen marquee = session.Shot("marquee.png");
  const e2e::Screen box = session.Shot("box.png");
  for (int tool = 0; tool < kToolCount; ++tool) {
    const int x = left + 33 * (tool % 2), y = top + 33 * (tool / 2);
    EXPECT_EQ(SameIn(marquee, box, x, y, x + 31, y + 31), tool != 0 && tool != kBoxTool)
        << "cell " << tool;
  }
  // Full screen: the canvas begins at the left edge and no palette is drawn.
  const e2e::Screen chosen = session.Shot("chosen.png");
  for (int y = 19; y < 318; y += 7)
    for (int x = 0; x < 80; x += 5) EXPECT_EQ(chosen.At(x, y), kWhite) << x << ", " << y;
}

// Colour pick on the emulated screen: the pixel masked with the picture's colours.
class ColourPickTest : public canvas_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved_foreground_ = ForegroundColour();
    saved_background_ = BackgroundColour();
  }
  void TearDown() override {
    ForgetCurrentTool();
    TearDownCanvas();
    g_document_open = 0;
    SetForegroundColour(saved_foreground_);
    SetBackgroundColour(saved_background_);
    ScreenTest::TearDown();
  }

 private:
  uint16_t saved_foreground_ = 0, saved_background_ = 0;
};

TEST_F(ColourPickTest, PickedColourKeepsOnlyThePicturePlanes) {
  struct Case {
    int planes;
    int screen_pixel;
    uint16_t buttons;
    uint16_t foreground, background;  // afterwards, from 9 and 6
  };
  const std::vector<Case> cases = {
      {1, 15, 1, 1, 6}, {1, 14, 1, 0, 6},  {1, 15, 2, 9, 1},  {2, 13, 1, 1, 6},
      {3, 13, 2, 9, 5}, {4, 13, 1, 13, 6}, {4, 10, 2, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("planes " + std::to_string(c.planes) + ", pixel " +
                 std::to_string(c.screen_pixel));
    ImageBuffer* picture = Picture(200, 100, static_cast<uint16_t>(c.planes));
    ASSERT_NE(picture, nullptr);
    g_document_open = 0xFF;
    ASSERT_TRUE(SetUpCanvas(picture));
    SetCanvasMode(kWindowedMode);
    SelectTool(kColourPickTool);
    SetForegroundColour(9);
    SetBackgroundColour(6);
    vga::SetPixelDirect(150, 60, static_cast<uint8_t>(c.screen_pixel));
    RunTool(Point{150, 60}, c.buttons);
    EXPECT_EQ(ForegroundColour(), c.foreground);
    EXPECT_EQ(BackgroundColour(), c.background);
    ForgetCurrentTool();
    TearDownCanvas();
    FreePictures();
  }
}

}  // namespace
