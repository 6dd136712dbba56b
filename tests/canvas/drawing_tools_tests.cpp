// The shape and painting tools and the magnifier as a user meets them: a new white picture,
// the tools picked from the palette, and the pixels of the shots. Screen coordinates; the
// windowed drawing area of a 640 x 480 picture is (88, 16)-(623, 463). The foreground colour is
// black and the background colour white.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/canvas/tool_shots.h"

namespace {

using namespace tool_shots;

constexpr int kLine = 3, kFilledBox = 4, kBox = 5, kFilledOval = 6, kOval = 7, kAirbrush = 8,
              kBrush = 9, kGradientBox = 10, kFill = 11, kEraser = 12, kMagnifier = 13, kUndo = 14,
              kRevertBrush = 15;

// The Extra menu (drop-down): its item k.
std::string ExtraItem(int item) { return Click(212, 4) + Click(250, 16 + 10 * item); }
// Line widths 0 ("No line"), 1, 3, ..., 11 are the Extra menu's items 5 to 11.
std::string LineWidth(int width) { return ExtraItem(5 + (width + 1) / 2); }
// "Set Gradient": the angle's box (0, 90, 180, 270 degrees), then Ok.
std::string GradientAngle(int quarter) {
  return ExtraItem(0) + Click(69, 87 + 20 * quarter) + "key Enter\nwait 50\n";
}

// Colours as the tools leave them: black (foreground) or white (background and paper).
struct Pixel {
  int x, y;
  bool black;
};

// The same pixel checks for every black and every white pixel a rule lists in a rectangle.
std::vector<Pixel> Rule(int left, int top, int right, int bottom, bool (*black)(int, int)) {
  std::vector<Pixel> pixels;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) pixels.push_back({x, y, black(x - left, y - top)});
  return pixels;
}

constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The steep line (100, 100)-(103, 110) of width 3: x is 100 for rows 100..103, 101 for
// 104..106, 102 for 107..109 and 103 for 110, and each row covers x - 1 .. x + 1.
std::vector<Pixel> SteepLine() {
  std::vector<Pixel> pixels;
  for (int y = 100; y <= 110; ++y) {
    const int x = y <= 103 ? 100 : y <= 106 ? 101 : y <= 109 ? 102 : 103;
    for (int dx = -2; dx <= 2; ++dx) pixels.push_back({x + dx, y, std::abs(dx) <= 1});
  }
  return pixels;
}

TEST(DrawingTools, WorkedExamples) {
  struct Case {
    const char* name;
    std::string steps;  // after a new picture
    std::vector<Pixel> pixels;
  };
  const std::vector<Case> cases = {
      {"steep line of width 3", LineWidth(3) + PickTool(kLine) + Drag(100, 100, 103, 110),
       SteepLine()},
      // A click without movement: five pixels across the point, centred one pixel below it.
      {"line click of width 5",
       LineWidth(5) + PickTool(kLine) + Click(200, 200),
       {{200, 198, false},
        {200, 199, true},
        {200, 203, true},
        {200, 204, false},
        {199, 201, false},
        {201, 201, false}}},
      {"oval of a 2 x 2 box", PickTool(kOval) + Drag(100, 100, 101, 101),
       Rule(99, 99, 101, 101, [](int x, int y) { return (x == 1) != (y == 1); })},
      // 16 x 8 at 0 degrees from 0 to 256: column x has 16 x, a pixel is black where the
      // matrix (row x mod 8, column y mod 8) is below 4 x; the box's last column and row stay.
      {"gradient at 0 degrees", LineWidth(0) + PickTool(kGradientBox) + Drag(100, 100, 116, 108),
       Rule(100, 100, 116, 108,
            [](int x, int y) { return x < 16 && y < 8 && kBayer[x % 8][y % 8] < 4 * x; })},
      {"gradient at 180 degrees",
       LineWidth(0) + GradientAngle(2) + PickTool(kGradientBox) + Drag(100, 100, 116, 108),
       Rule(100, 100, 116, 108,
            [](int x, int y) { return x < 16 && y < 8 && kBayer[x % 8][y % 8] < 64 - 4 * x; })},
      // Ctrl held at the release: the gradient ANDed into the screen, so a black box under its
      // left half stays black and the white right half takes the gradient.
      {"gradient with Ctrl",
       PickTool(kFilledBox) + Drag(90, 90, 108, 120) + LineWidth(0) + PickTool(kGradientBox) +
           "hold ctrl\n" + Drag(100, 100, 116, 108) + "release ctrl\n",
       Rule(100, 100, 115, 107,
            [](int x, int y) { return x <= 8 || kBayer[x % 8][y % 8] < 4 * x; })},
      // Width 5: the box's corners are clamped 2 pixels inside the drawing area, so the outer
      // edge of the stroke lands on its last column and row.
      {"box of width 5 dragged past the corner",
       LineWidth(5) + PickTool(kBox) + Drag(500, 400, 635, 475),
       {{623, 430, true},
        {619, 430, true},
        {618, 430, false},
        {560, 463, true},
        {560, 459, true},
        {560, 458, false},
        {621, 461, true}}},
      // Grid 8 x 8 (Alt+G): (101, 101) is picture (13, 85) and snaps to (16, 88), screen
      // (104, 104); (139, 131) snaps to (136, 128).
      {"box on the grid",
       "key alt+g\nwait 20\n" + PickTool(kBox) + Drag(101, 101, 139, 131),
       {{104, 110, true},
        {103, 110, false},
        {105, 110, false},
        {136, 110, true},
        {137, 110, false},
        {120, 104, true},
        {120, 128, true},
        {120, 129, false}}},
      // Alt: the corner moves onto the diagonal, (340, 320) becomes (340, 340).
      {"square with Alt",
       PickTool(kBox) + "hold alt\n" + Drag(300, 300, 340, 320) + "release alt\n",
       {{340, 330, true}, {320, 340, true}, {320, 320, false}, {300, 340, true}}},
      {"spare tool", PickTool(17) + Drag(120, 60, 400, 300),
       Rule(120, 60, 400, 300, [](int, int) { return false; })},
      // One movement from (100, 100) to (104, 101) with the one-pixel brush: four stamps, the
      // press point not among them.
      {"brush stroke of four steps", PickTool(kBrush) + "drag 100 100 104 101 left 1\nwait 20\n",
       Rule(100, 100, 104, 101,
            [](int x, int y) { return (y == 0 && (x == 1 || x == 2)) || (y == 1 && x >= 3); })},
      // The eraser's square of 9 (left) and 17 (right) pixels on a black box, the right one
      // pressed near the drawing area's bottom-right corner and shrunk to what fits.
      {"eraser squares",
       PickTool(kFilledBox) + Drag(290, 290, 330, 330) + Drag(580, 420, 623, 463) +
           PickTool(kEraser) + Click(300, 300) + Click(615, 455, "right"),
       [] {
         std::vector<Pixel> pixels = Rule(299, 299, 309, 309, [](int x, int y) {
           return x == 0 || y == 0 || x == 10 || y == 10;
         });
         std::vector<Pixel> corner =
             Rule(614, 454, 623, 463, [](int x, int y) { return x == 0 || y == 0; });
         pixels.insert(pixels.end(), corner.begin(), corner.end());
         return pixels;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.Run(kNewPicture + c.steps + "shot result.png\n");
    const e2e::Screen shot = session.Shot("result.png");
    ASSERT_EQ(shot.width, 640);
    for (const Pixel& p : c.pixels)
      EXPECT_EQ(shot.At(p.x, p.y), p.black ? kBlack : kWhite) << "(" << p.x << ", " << p.y << ")";
  }
}

TEST(DrawingTools, UndoTakesBackEachShape) {
  struct Case {
    int tool;
    std::string drag;
  };
  // With the right button: outlines, strokes and dots in white on a black box.
  const std::string kStroke = Drag(120, 60, 400, 300, "right");
  const std::vector<Case> cases = {
      {kLine, kStroke},
      {kFilledBox, kStroke},
      {kBox, kStroke},
      {kFilledOval, kStroke},
      {kOval, kStroke},
      {kGradientBox, kStroke},
      {kBrush, kStroke},
      {kEraser, kStroke},
      {kAirbrush, "move 200 200\ndown right\nwait 300\nup\nwait 20\n"},
  };
  std::string script = kNewPicture + LineWidth(5) + "shot fresh.png\n";
  // Black first, so that the eraser's white shows.
  script += PickTool(kFilledBox) + Drag(100, 40, 500, 400) + "shot black.png\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    script += PickTool(cases[i].tool) + cases[i].drag + "shot drawn" + n + ".png\n" +
              PickTool(kUndo) + "shot undone" + n + ".png\n";
  }
  Session session;
  session.Run(script);
  const e2e::Screen fresh = session.Shot("fresh.png");
  const e2e::Screen black = session.Shot("black.png");
  EXPECT_FALSE(SameIn(fresh, black, 88, 16, 623, 463));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("tool " + std::to_string(cases[i].tool));
    const std::string n = std::to_string(i);
    const e2e::Screen drawn = session.Shot("drawn" + n + ".png");
    const e2e::Screen undone = session.Shot("undone" + n + ".png");
    EXPECT_FALSE(SameIn(black, drawn, 88, 16, 623, 463));
    EXPECT_TRUE(SameIn(black, undone, 88, 16, 623, 463));
  }
}

TEST(DrawingTools, RevertBrushPaintsTheStoredPictureBack) {
  // A line not yet stored, then the revert brush along all of it one pixel at a time, and once
  // over white paper elsewhere.
  Session session;
  session.Run(kNewPicture + "shot fresh.png\n" + PickTool(kLine) + Drag(150, 200, 250, 200) +
              "shot line.png\n" + PickTool(kRevertBrush) + "drag 150 200 250 200 left 100\n" +
              "wait 20\n" + Drag(300, 300, 340, 330) + "shot reverted.png\n");
  const e2e::Screen fresh = session.Shot("fresh.png");
  const e2e::Screen line = session.Shot("line.png");
  for (int x = 150; x <= 250; ++x) EXPECT_EQ(line.At(x, 200), kBlack) << x;
  EXPECT_TRUE(SameIn(fresh, session.Shot("reverted.png"), 88, 16, 623, 463));
}

TEST(DrawingTools, AirbrushDotsStayWithinTheRadius) {
  // Small radius 6 for widths 0 and 1, large radius 12 otherwise (the settings' defaults).
  Session session;
  session.Run(kNewPicture + PickTool(kAirbrush) + "move 200 200\ndown\nwait 1000\nup\nwait 20\n" +
              LineWidth(3) + "move 400 300\ndown\nwait 1000\nup\nwait 20\nshot dots.png\n");
  const e2e::Screen shot = session.Shot("dots.png");
  struct Spray {
    int x, y, radius;
  };
  for (const Spray s : {Spray{200, 200, 6}, Spray{400, 300, 12}}) {
    int dots = 0, outside_small = 0;
    for (int y = s.y - 20; y <= s.y + 20; ++y)
      for (int x = s.x - 20; x <= s.x + 20; ++x) {
        if (shot.At(x, y) != kBlack) continue;
        ++dots;
        const double distance = std::hypot(x - s.x, y - s.y);
        EXPECT_LT(distance, s.radius) << x << ", " << y;
        if (distance > 6.5) ++outside_small;
      }
    EXPECT_GT(dots, 10) << s.radius;
    if (s.radius == 12) {
      EXPECT_GT(outside_small, 0);
    }
  }
}

TEST(DrawingTools, FillTakesTheRegionAndBeepsOutsideTheDrawingArea) {
  // A box outline; the fill inside it, then a press left of the drawing area (inside the press
  // area) that fills nothing.
  Session session;
  session.Run(kNewPicture + PickTool(kBox) + Drag(200, 100, 300, 200) + PickTool(kFill) +
              Click(250, 150) + Click(86, 300) + "shot filled.png\n");
  const e2e::Screen shot = session.Shot("filled.png");
  for (int y = 101; y < 200; y += 7)
    for (int x = 201; x < 300; x += 7) EXPECT_EQ(shot.At(x, y), kBlack) << x << ", " << y;
  EXPECT_EQ(shot.At(199, 150), kWhite);
  EXPECT_EQ(shot.At(88, 300), kWhite);
  EXPECT_EQ(shot.At(400, 300), kWhite);
}

// The magnifier's dialog: the zoom cells start at (40, 62), 4 x 4 pixels each; "Ok" at
// (40, 273), "Cancel" right of it.
std::string ZoomCell(int i, int j) { return Click(40 + 4 * j + 1, 62 + 4 * i + 1); }
const std::string kOk = Click(50, 280);
const std::string kCancel = Click(100, 280);

TEST(DrawingTools, MagnifierPaintsIntoTheCanvasOnOkOnly) {
  // Pressed at the bottom-right corner: the area is the last 40 x 40 pixels, from the byte
  // column at or right of x 583 (584) and from row 423, so its cells (0, 0) and (39, 39) are
  // the screen pixels (584, 423) and (623, 462).
  Session session;
  session.Run(kNewPicture + "shot fresh.png\n" + PickTool(kMagnifier) + Click(623, 463) +
              ZoomCell(0, 0) + ZoomCell(39, 39) + "shot open.png\n" + kOk + "shot ok.png\n" +
              Click(300, 200) + ZoomCell(5, 5) + ZoomCell(6, 7) + kCancel + "shot cancelled.png\n");
  const e2e::Screen fresh = session.Shot("fresh.png");
  const e2e::Screen open = session.Shot("open.png");
  // The two cells, and the preview right of "Cancel" showing the pixels at their own size.
  EXPECT_EQ(open.At(40, 62), kBlack);
  EXPECT_EQ(open.At(40 + 156 + 3, 62 + 156 + 3), kBlack);
  EXPECT_EQ(open.At(152, 248), kBlack);
  EXPECT_EQ(open.At(152 + 39, 248 + 39), kBlack);
  EXPECT_EQ(open.At(153, 248), kWhite);
  const e2e::Screen ok = session.Shot("ok.png");
  EXPECT_EQ(ok.At(584, 423), kBlack);
  EXPECT_EQ(ok.At(623, 462), kBlack);
  EXPECT_EQ(ok.At(583, 423), kWhite);
  EXPECT_EQ(ok.At(623, 463), kWhite);
  EXPECT_TRUE(SameIn(fresh, ok, 88, 16, 583, 463));
  // After Cancel the canvas is as Ok left it.
  EXPECT_TRUE(SameIn(ok, session.Shot("cancelled.png"), 88, 16, 623, 463));
}

}  // namespace

TEST(DrawingTools, MagnifierEditsSurviveScrollingAndShiftPicksAColour) {
  // Pressed at (200, 100): the area starts there (byte column 14, row 84), cell (i, j) is the
  // pixel (200 + j, 100 + i). Cell (0, 0) painted black; Shift and the right button take its
  // black as the background colour, which then paints cell (0, 2); the horizontal bar's right
  // arrow held moves the area right by whole bytes, where cell (0, 0) is painted again; Ok.
  Session session;
  session.Run(kNewPicture + PickTool(kMagnifier) + Click(200, 100) + ZoomCell(0, 0) +
              "hold lshift\n" + Click(41, 63, "right") + "release lshift\n" +
              Click(40 + 4 * 2 + 1, 63, "right") + "move 193 231\ndown\nwait 700\nup\nwait 20\n" +
              ZoomCell(0, 0) + kOk + "shot ok.png\n");
  const e2e::Screen ok = session.Shot("ok.png");
  for (int x = 199; x <= 203; ++x) EXPECT_EQ(ok.At(x, 100), x == 200 || x == 202 ? kBlack : kWhite);
  std::vector<int> moved;
  for (int x = 204; x <= 623; ++x)
    if (ok.At(x, 100) == kBlack) moved.push_back(x);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ((moved[0] - 88) % 8, 0) << moved[0];
  for (int x = 88; x <= 623; ++x) EXPECT_EQ(ok.At(x, 101), kWhite) << x;
}
