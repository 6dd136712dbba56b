// The flood fill on the emulated screen, and where the magnifier places its area.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/flood_fill.h"
#include "canvas/magnifier.h"
#include "platform/farheap.h"
#include "tests/canvas/screen_fixture.h"

namespace {

constexpr int kWall = 0, kOpen = 15, kPaint = 4;

class FillTest : public canvas_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ImageBuffer* picture = Picture(640, 480, 4);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(SetUpCanvas(picture));
    SetCanvasMode(kWindowedMode);
    area_ = CanvasDrawingArea();
  }
  void TearDown() override {
    TearDownCanvas();
    ScreenTest::TearDown();
  }

  // The whole screen in kOpen, the drawing area painted by `wall` (true: kWall) in picture
  // coordinates of the area.
  void Paint(const std::function<bool(int, int)>& wall) {
    for (int y = 0; y < vga::kScreenHeight; ++y)
      for (int x = 0; x < vga::kScreenWidth; ++x) vga::SetPixelDirect(x, y, kOpen);
    for (int y = area_.top; y <= area_.bottom; ++y)
      for (int x = area_.left; x <= area_.right; ++x)
        if (wall(x - area_.left, y - area_.top)) vga::SetPixelDirect(x, y, kWall);
  }

  // Every pixel of the screen is what `expected` says.
  ::testing::AssertionResult ScreenIs(const std::function<int(int, int)>& expected) const {
    for (int y = 0; y < vga::kScreenHeight; ++y)
      for (int x = 0; x < vga::kScreenWidth; ++x)
        if (vga::PixelAt(x, y) != expected(x, y))
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << int{vga::PixelAt(x, y)} << ", not "
                 << expected(x, y);
    return ::testing::AssertionSuccess();
  }
  bool Inside(int x, int y) const {
    return x >= area_.left && x <= area_.right && y >= area_.top && y <= area_.bottom;
  }

  Rect area_;
};

// Mazes over the whole drawing area whose open part is one 4-connected region, filled from one
// pixel: every open pixel of the area takes the colour, walls and everything outside the area
// keep theirs. The lattice and the comb need far more pending segments than 1024.
TEST_F(FillTest, EveryPixelOfAConvolutedRegionIsFilled) {
  struct Maze {
    const char* name;
    std::function<bool(int, int)> wall;
    Point seed;
  };
  const std::vector<Maze> mazes = {
      {"open area", [](int, int) { return false; }, {300, 200}},
      {"lattice of wall dots", [](int x, int y) { return x % 2 == 1 && y % 2 == 1; }, {88, 16}},
      // Vertical walls on odd columns, each open at the top or bottom row in turn.
      {"serpentine",
       [](int x, int y) { return x % 2 == 1 && y != ((x / 2) % 2 == 0 ? 447 : 0); },
       {88, 16}},
      // Teeth: walls on odd columns from row 1 down, all joined by row 0.
      {"comb", [](int x, int y) { return x % 2 == 1 && y > 0; }, {400, 400}},
      // Nested square rings of 1-pixel walls two pixels apart, each wall with one gap.
      {"rings",
       [](int x, int y) {
         const int d = std::min({x, y, 535 - x, 447 - y});
         if (d % 2 == 1) return false;
         // Each ring's wall has a gap in its left column, one row below the ring's top.
         return !(x == d && y == d + 1 && d > 0);
       },
       {88 + 267, 16 + 223}},
  };
  for (const Maze& maze : mazes) {
    SCOPED_TRACE(maze.name);
    Paint(maze.wall);
    EXPECT_EQ(FloodFill(maze.seed, area_, kPaint), 0);
    EXPECT_TRUE(ScreenIs([&](int x, int y) {
      if (!Inside(x, y)) return kOpen;
      return maze.wall(x - area_.left, y - area_.top) ? kWall : kPaint;
    }));
  }
}

TEST_F(FillTest, FillStaysInItsRegionAndItsWindow) {
  // Two open squares touching only at a corner, in a wall: only the pressed one is filled.
  const auto squares = [](int x, int y) {
    const bool first = x >= 10 && x < 20 && y >= 10 && y < 20;
    const bool second = x >= 20 && x < 30 && y >= 20 && y < 30;
    return !(first || second);
  };
  // With memory for the table of the window's pixels, and with room for the segment stack
  // only (every test then reads the screen, every fill writes it).
  for (const bool table : {true, false}) {
    SCOPED_TRACE(table ? "with the pixel table" : "without the pixel table");
    Paint(squares);
    if (!table) farheap::SetCapacityKb(farheap::BytesInUse() / 1024 + 20);
    const uint16_t result = FloodFill(Point{98 + 5, 26 + 5}, area_, kPaint);
    farheap::SetCapacityKb(65536);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ScreenIs([&](int x, int y) {
      if (!Inside(x, y)) return kOpen;
      const int px = x - area_.left, py = y - area_.top;
      if (px >= 10 && px < 20 && py >= 10 && py < 20) return kPaint;
      return squares(px, py) ? kWall : kOpen;
    }));
  }

  // The colour the area already has, and a seed outside the window: nothing changes.
  Paint([](int, int) { return false; });
  EXPECT_EQ(FloodFill(Point{300, 200}, area_, kOpen), 0);
  EXPECT_EQ(FloodFill(Point{20, 200}, area_, kPaint), 0);
  EXPECT_TRUE(ScreenIs([](int, int) { return kOpen; }));
}

TEST_F(FillTest, WithoutMemoryForTheStackNothingIsFilled) {
  Paint([](int, int) { return false; });
  farheap::SetCapacityKb(farheap::BytesInUse() / 1024 + 4);
  const uint16_t result = FloodFill(Point{300, 200}, area_, kPaint);
  farheap::SetCapacityKb(65536);
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(ScreenIs([](int, int) { return kOpen; }));
}

TEST(MagnifierArea, FortyPixelsSquareInsideTheDrawingArea) {
  struct Case {
    const char* name;
    Rect drawing;
    Point press;
    Rect area;
  };
  const std::vector<Case> cases = {
      {"inside", {88, 16, 623, 463}, {200, 100}, {200, 100, 240, 140}},
      {"bottom-right corner", {88, 16, 623, 463}, {623, 463}, {583, 423, 623, 463}},
      {"left of and above the area", {88, 16, 623, 463}, {85, 13}, {88, 16, 128, 56}},
      {"a 32 x 20 drawing area", {88, 16, 119, 35}, {100, 30}, {88, 16, 119, 35}},
      {"press right of a small area", {88, 16, 119, 35}, {122, 38}, {88, 16, 119, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect area = MagnifierArea(c.press, c.drawing);
    EXPECT_EQ(area.left, c.area.left);
    EXPECT_EQ(area.top, c.area.top);
    EXPECT_EQ(area.right, c.area.right);
    EXPECT_EQ(area.bottom, c.area.bottom);
  }
}

}  // namespace
