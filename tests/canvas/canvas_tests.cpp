// The canvas view: layouts, the whole-canvas transfers, the mapping and the point and
// rectangle operations, on the emulated screen with pictures in conventional memory.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/transfers.h"
#include "colour/grid.h"
#include "desk/fixed_menus.h"
#include "platform/farheap.h"
#include "platform/keyboard.h"
#include "screen_fixture.h"
#include "shell/program_state.h"

// Found by argument-dependent lookup, so beside the records' own namespace.
bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// GoogleTest prints a failed comparison through this operator; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

namespace {

using canvas_test::ExpectProtocolRegisters;
using canvas_test::Pattern;
using canvas_test::PutRowPixel;
using canvas_test::RowPixel;

// Gives each test an emulated screen with the document flag set. The canvas, the grid and the
// shift state are globals that outlive a test, so TearDown puts them back before the base class
// finishes.
class CanvasTest : public canvas_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    g_document_open = 0xFF;
  }
  void TearDown() override {
    TearDownCanvas();
    g_document_open = 0;
    g_grid_on = 0;
    g_grid_width = g_grid_height = 8;
    keyboard::HostSetShiftState(0);
    ScreenTest::TearDown();
  }
  // A picture holding Pattern (limited to its planes) at every pixel of every plane row,
  // including the bits after the last pixel of a row's last byte.
  ImageBuffer* PatternPicture(uint16_t width, uint16_t height, uint16_t planes) {
    // The pictures start out filled with 0xA5, so a byte that no pixel covers can later be
    // recognised as untouched.
    ImageBuffer* picture = Picture(width, height, planes, 0xA5);
    if (!picture) return nullptr;
    std::vector<uint8_t> row(picture->stride);
    for (int y = 0; y < height; ++y) {
      // The row is copied out first so that bytes beyond the plane data go back unchanged when the
      // whole row is written.
      std::copy(RowAddress(picture, y), RowAddress(picture, y) + picture->stride, row.begin());
      // Runs to the end of the last byte, not to the width: a picture 700 pixels wide has 88 bytes
      // per plane row, so x goes on to 703.
      for (int x = 0; x < 8 * picture->bytes_per_plane_row; ++x)
        PutRowPixel(row.data(), planes, picture->bytes_per_plane_row, x, Pattern(x, y));
      WriteRow(picture, row.data(), y);
    }
    return picture;
  }
  // Reads picture memory, not the screen, so drawing shows up here only after it has been stored.
  static int PicturePixel(ImageBuffer* picture, int x, int y) {
    return RowPixel(RowAddress(picture, y), picture->planes, picture->bytes_per_plane_row, x);
  }
  // Lays out a picture in a mode, as document set-up does.
  ImageBuffer* Show(uint16_t width, uint16_t height, uint16_t planes, int16_t mode) {
    // A failed allocation passes a null picture on. SetUpCanvas refuses it, the expectation
    // records the failure, and the caller gets null back.
    ImageBuffer* picture = PatternPicture(width, height, planes);
    EXPECT_TRUE(SetUpCanvas(picture));
    // Must follow SetUpCanvas, because without a picture the mode call lays nothing out. It also
    // paints the view, so tests at offset 0 need no redraw of their own.
    SetCanvasMode(mode);
    return picture;
  }
  // Sets the bar values and paints nothing; the screen follows at the next RedrawCanvas. The
  // horizontal unit is a byte of 8 pixels and the vertical unit one row, so Scroll(13, 32) puts
  // picture pixel (104, 32) at the top left.
  static void Scroll(int horizontal, int vertical) {
    g_canvas.horizontal_bar.value = static_cast<int16_t>(horizontal);
    g_canvas.vertical_bar.value = static_cast<int16_t>(vertical);
  }
  // Every pixel of the drawing area shows the picture pixel the mapping names.
  static void ExpectViewShows(ImageBuffer* picture) {
    const Rect area = CanvasDrawingArea();
    // Keeps the colour bits the picture has planes for: 15 for four planes, 1 for one.
    const int mask = (1 << picture->planes) - 1;
    int wrong = 0;
    for (int y = area.top; y <= area.bottom; ++y) {
      for (int x = area.left; x <= area.right; ++x) {
        const Point p = ScreenToPicture({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        const int want = Pattern(p.x, p.y) & mask;
        // Every mismatch is counted but only the first five are reported, so a wholly wrong view
        // does not flood the log.
        if (vga::PixelAt(x, y) != want && ++wrong <= 5) {
          ADD_FAILURE() << "screen (" << x << ", " << y << ") shows " << int{vga::PixelAt(x, y)}
                        << ", picture " << p << " is " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

struct Bar {
  bool present;
  int16_t x, y, length, maximum;
};

constexpr Bar kNoBar = {false, 0, 0, 0, 0};

// One expected layout. For 640 by 480 in a window, 536 by 448 pixels are visible, so the vertical
// maximum is 480 - 448 = 32 rows and the horizontal one 80 - 67 = 13 bytes. A bar starts one pixel
// before the drawing area and is one longer than it: y 15 and length 449 beside rows 16 to 463. In
// a window the press area reaches 4 pixels past the drawing area on every side; in full screen the
// two are equal.
struct Layout {
  const char* name;
  uint16_t width, height;
  int16_t mode;
  int vw, vh;
  Rect drawing, press;
  Bar vertical, horizontal;
};

// clang-format off
const Layout kLayouts[] = {
    // name                     picture      mode             vw   vh   drawing area
    //   press area            vertical bar: x, y, length, max  horizontal bar
    {"Vga640x480Windowed",       640, 480,  kWindowedMode,   536, 448, {88, 16, 623, 463},
     {84, 12, 627, 467},         {true, 624, 15, 449, 32},   {true, 87, 464, 537, 13}},
    {"Small320x200Windowed",     320, 200,  kWindowedMode,   320, 200, {88, 16, 407, 215},
     {84, 12, 411, 219},         kNoBar,                     kNoBar},
    {"Vga640x480FullScreen",     640, 480,  kFullScreenMode, 624, 452, {0, 12, 623, 463},
     {0, 12, 623, 463},          {true, 624, 11, 453, 28},   {true, 0, 464, 625, 2}},
    {"Wide700Windowed",          700, 300,  kWindowedMode,   536, 300, {88, 16, 623, 315},
     {84, 12, 627, 319},         kNoBar,                     {true, 87, 316, 537, 21}},
    {"Tall320x1000FullScreen",   320, 1000, kFullScreenMode, 320, 452, {0, 12, 319, 463},
     {0, 12, 319, 463},          {true, 320, 11, 453, 548},  kNoBar},
    {"ExactView536x448Windowed", 536, 448,  kWindowedMode,   536, 448, {88, 16, 623, 463},
     {84, 12, 627, 467},         kNoBar,                     kNoBar},
};
// clang-format on

class LayoutTest : public CanvasTest, public ::testing::WithParamInterface<Layout> {};

// Checks the control the canvas hands out together with the record behind it. An absent bar must
// give a null control and an all-zero record, so that nothing stale survives from an earlier
// layout.
void ExpectBar(const char* which, Control* control, const ScrollBar& record, uint16_t kind,
               const Bar& want) {
  SCOPED_TRACE(which);
  if (!want.present) {
    EXPECT_EQ(control, nullptr);
    const ScrollBar zero = {};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof zero), 0) << "an absent bar's record is zero";
    return;
  }
  // Ends this helper at once on a mismatch, but the calling test carries on.
  ASSERT_EQ(control, &record.header);
  EXPECT_EQ(record.header.kind, kind);
  EXPECT_EQ(record.x, want.x);
  EXPECT_EQ(record.y, want.y);
  EXPECT_EQ(record.length, want.length);
  EXPECT_EQ(record.minimum, 0);
  EXPECT_EQ(record.maximum, want.maximum);
  EXPECT_EQ(record.value, 0);
  EXPECT_EQ(record.state, kEnabled);
}

TEST_P(LayoutTest, GeometryBarsAndFrame) {
  const Layout& l = GetParam();
  Show(l.width, l.height, 4, l.mode);
  EXPECT_EQ(g_canvas.visible_width, l.vw);
  EXPECT_EQ(g_canvas.visible_height, l.vh);
  // Rounded up to whole bytes: 536 pixels give 543 >> 3 = 67, and 320 give 40.
  EXPECT_EQ(g_canvas.visible_bytes, (l.vw + 7) >> 3);
  EXPECT_EQ(CanvasDrawingArea(), l.drawing);
  EXPECT_EQ(CanvasPressArea(), l.press);
  EXPECT_EQ(CanvasFullScreen(), l.mode != kWindowedMode);
  EXPECT_EQ(CanvasVerticalOffset(), 0);
  EXPECT_EQ(CanvasHorizontalOffset(), 0);
  ExpectBar("vertical", CanvasVerticalBar(), g_canvas.vertical_bar, kVerticalScrollBarKind,
            l.vertical);
  ExpectBar("horizontal", CanvasHorizontalBar(), g_canvas.horizontal_bar, kHorizontalScrollBarKind,
            l.horizontal);

  // The main window's chain: the vertical bar, then the horizontal bar, each only if needed.
  std::vector<Control*> chain;
  // The walk keeps the order of the links, so the comparison below fails on swapped bars as well
  // as on a missing or extra one.
  for (Control* c = g_main_window.header.next; c; c = c->next) chain.push_back(c);
  std::vector<Control*> bars;
  if (l.vertical.present) bars.push_back(&g_canvas.vertical_bar.header);
  if (l.horizontal.present) bars.push_back(&g_canvas.horizontal_bar.header);
  EXPECT_EQ(chain, bars);

  const bool full = l.mode != kWindowedMode;
  // In the PC character set 0xFB is the check mark, and 0x20 is a blank.
  EXPECT_EQ(g_extra_menu.items[kExtraFullScreen].mark, full ? 0xFB : 0x20);
  // The one-pixel ink frame around the drawing area.
  const Rect& d = l.drawing;
  EXPECT_EQ(vga::PixelAt(d.left + 5, d.top - 1), 0);
  EXPECT_EQ(vga::PixelAt(d.right + 1, d.top + 5), 0);
  EXPECT_EQ(vga::PixelAt(d.left + 5, d.bottom + 1), 0);
  // In full screen the drawing area starts at x 0, so there is no column to its left to look at.
  if (!full) {
    EXPECT_EQ(vga::PixelAt(d.left - 1, d.top + 5), 0);
  }
  // The corner square: filled in light shade (windowed) or paper (full screen), ink outline.
  if (l.vertical.present && l.horizontal.present) {
    // The square starts where the vertical bar ends. In a window that is y 15 + 449 = 464, and in
    // full screen 11 + 453 = 464, so its far corner is pixel (639, 479) in both.
    const int x = l.vertical.x, y = l.vertical.y + l.vertical.length;
    EXPECT_EQ(vga::PixelAt(x + 8, y + 8), full ? 15 : 12);
    EXPECT_EQ(vga::PixelAt(x + 15, y + 15), 0);
    EXPECT_EQ(vga::PixelAt(x + 15, y + 8), 0);
  }
  ExpectProtocolRegisters();
}

TEST_P(LayoutTest, RedrawShowsThePictureFromItsFirstPixel) {
  const Layout& l = GetParam();
  ImageBuffer* picture = Show(l.width, l.height, 4, l.mode);
  ExpectViewShows(picture);
  // Checked without ScreenToPicture, so a mapping error shared by the redraw and the helper above
  // still shows up.
  EXPECT_EQ(vga::PixelAt(l.drawing.left, l.drawing.top), Pattern(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& case_info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs the names to be unique, so the table names have no spaces.
                           return std::string(case_info.param.name);
                         });

// Both bars stand at their maximum: 13 bytes are 104 pixels, so screen column 623 is picture
// column 623 - 88 + 104 = 639 and row 463 is 463 - 16 + 32 = 479, the last pixel of the picture.
TEST_F(CanvasTest, RightmostOffsetShowsColumns104To639) {
  ImageBuffer* picture = Show(640, 480, 4, kWindowedMode);
  Scroll(13, 32);
  RedrawCanvas();
  EXPECT_EQ(ScreenToPicture({88, 16}), (Point{104, 32}));
  EXPECT_EQ(ScreenToPicture({623, 463}), (Point{639, 479}));
  ExpectViewShows(picture);
  ExpectProtocolRegisters();
}

TEST_F(CanvasTest, OffsetsInBothModes) {
  for (int16_t mode : {kWindowedMode, kFullScreenMode}) {
    ImageBuffer* picture = Show(800, 700, 4, mode);
    Scroll(7, 101);
    RedrawCanvas();
    ExpectViewShows(picture);
    // Releases this canvas before the next turn sets one up for a new picture.
    TearDownCanvas();
  }
}

// The view is 67 whole bytes wide and the picture row 88, so at the maximum of 21 the last 4
// screen columns lie past the picture's width. They must show the padding bits as stored.
TEST_F(CanvasTest, At700PixelsTheLastColumnsShowTheBitsAfterThePicture) {
  ImageBuffer* picture = Show(700, 300, 4, kWindowedMode);
  ASSERT_EQ(g_canvas.horizontal_bar.maximum, 21);
  Scroll(21, 0);
  RedrawCanvas();
  // Byte 21 onwards: screen x 88 is picture x 168, and x 620..623 are pixels 700..703.
  EXPECT_EQ(ScreenToPicture({620, 16}).x, 700);
  for (int y = 16; y < 316; y += 37) {
    EXPECT_EQ(vga::PixelAt(619, y), PicturePixel(picture, 699, y - 16));
    for (int x = 620; x < 624; ++x) {
      EXPECT_EQ(vga::PixelAt(x, y), PicturePixel(picture, x - 620 + 700, y - 16)) << x;
    }
  }
}

TEST_F(CanvasTest, OnePlaneRedrawWritesZeroPlanesAndStoreTakesOnlyPlaneZero) {
  ImageBuffer* picture = Show(320, 200, 1, kWindowedMode);
  ExpectViewShows(picture);  // colours 0 and 1 only: planes 1 to 3 are zero
  // Colour 7 has bit 0 set, so plane 0 fills with ones over the 40 bytes of a 320-pixel row. Bits
  // 1 and 2 have no plane to go to, and the bytes from 40 on must keep their 0xA5.
  setfillstyle(SOLID_FILL, 7);
  bar(88, 16, 407, 215);
  StoreCanvas();
  for (int y = 0; y < 200; y += 13) {
    const uint8_t* row = RowAddress(picture, y);
    for (int i = 0; i < picture->stride; ++i) {
      EXPECT_EQ(row[i], i < 40 ? 0xFF : 0xA5) << "row " << y << " byte " << i;
    }
  }
}

// Draws at picture offset (80, 50), first to see a redraw discard the drawing, then to see a store
// keep it. The single pixels at (88, 16) and (623, 463) test the extreme corners of the view.
TEST_F(CanvasTest, StoreAndRedrawRoundTripAtAnOffset) {
  ImageBuffer* picture = Show(800, 600, 4, kWindowedMode);
  Scroll(10, 50);
  RedrawCanvas();
  setfillstyle(SOLID_FILL, 9);
  bar(100, 30, 300, 200);
  PlotPixel(88, 16, 3);
  PlotPixel(623, 463, 6);
  MarkPendingDrawing();
  RedrawCanvas();  // takes the drawing back: the picture has not changed
  // A redraw neither stores nor clears the pending mark.
  EXPECT_TRUE(CanvasPendingDrawing());
  // Screen (150, 100) is picture (142, 134) here, and the pattern is back where the bar had been.
  EXPECT_EQ(vga::PixelAt(150, 100), Pattern(150 - 88 + 80, 100 - 16 + 50));

  // Drawn a second time because the redraw above wiped it off the screen.
  bar(100, 30, 300, 200);
  PlotPixel(88, 16, 3);
  PlotPixel(623, 463, 6);
  const std::vector<uint8_t> drawn = canvas_test::Screen();
  StoreCanvas();
  EXPECT_FALSE(CanvasPendingDrawing());
  EXPECT_EQ(vga::MapMask(), 0x0F);
  EXPECT_EQ(vga::ReadMap(), 3) << "left at the last plane read";
  int wrong = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      // The visible part is columns 80 to 615 and rows 50 to 497. Inside it the picture must match
      // the saved screen, drawn on or not; outside it the store must have changed nothing.
      const bool visible = x >= 80 && x < 80 + 536 && y >= 50 && y < 50 + 448;
      const Point s = PictureToScreen({static_cast<int16_t>(x), static_cast<int16_t>(y)});
      // The saved screen is indexed only for visible pixels, since the others map outside the
      // drawing area.
      const int want = visible ? drawn[s.y * 640 + s.x] : Pattern(x, y);
      if (PicturePixel(picture, x, y) != want && ++wrong <= 5) {
        ADD_FAILURE() << "picture (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  // Scrolling away and back repaints from memory, so an equal screen shows that the stored picture
  // is enough to rebuild it.
  Scroll(0, 0);
  RedrawCanvas();
  Scroll(10, 50);
  RedrawCanvas();
  EXPECT_TRUE(canvas_test::Screen() == drawn);
}

TEST_F(CanvasTest, StoreWritesBackInEveryMemoryKind) {
  for (uint16_t kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    UseMemory(kind);
    ImageBuffer* picture = Show(640, 480, 4, kWindowedMode);
    ASSERT_NE(picture, nullptr);
    // Makes sure the picture really landed in the requested memory, so that a fallback to another
    // kind cannot pass unnoticed.
    ASSERT_EQ(picture->kind, kind);
    Scroll(2, 3);
    RedrawCanvas();
    setfillstyle(SOLID_FILL, 11);
    bar(90, 20, 95, 25);
    StoreCanvas();
    // Screen (90, 20) is picture (18, 7) at this offset. The bar ends at screen column 95, so
    // column 96, picture column 24, must still hold the pattern.
    EXPECT_EQ(PicturePixel(picture, 90 - 88 + 16, 20 - 16 + 3), 11);
    EXPECT_EQ(PicturePixel(picture, 96 - 88 + 16, 20 - 16 + 3), Pattern(24, 7));
    Scroll(0, 0);
    RedrawCanvas();
    EXPECT_EQ(vga::PixelAt(88 + 18, 16 + 7), 11);
    ExpectProtocolRegisters();
    // The canvas goes first because it still refers to the picture.
    TearDownCanvas();
    FreePictures();
  }
}

// PointInRect does not count the left edge as inside. In full screen that edge is column 0; in a
// window it is 84, so 85 is the first column that counts.
TEST_F(CanvasTest, PressAreas) {
  Show(640, 480, 4, kFullScreenMode);
  EXPECT_FALSE(PointInRect({0, 100}, CanvasPressArea())) << "the left column reaches no tool";
  EXPECT_TRUE(PointInRect({1, 100}, CanvasPressArea()));
  SetCanvasMode(kWindowedMode);
  EXPECT_TRUE(PointInRect({85, 100}, CanvasPressArea()));
  EXPECT_FALSE(PointInRect({84, 100}, CanvasPressArea()));
  Point p = {85, 13};
  // A press in the margin is inside the press area, and clamping brings it to the nearest drawing
  // pixel.
  ClampPoint(&p, CanvasDrawingArea());
  EXPECT_EQ(p, (Point{88, 16}));
}

// A snapping case. The points in and out are screen positions, while the grid lines are multiples
// of the spacing in picture coordinates, so the scroll offsets take part in the result.
struct Snap {
  const char* name;
  uint16_t grid_width, grid_height;
  uint16_t picture_width, picture_height;
  int horizontal, vertical;
  Point in, out;
};

// At offset 0, screen x 92 is picture 4, halfway between 0 and 8, and goes up to 8, which is
// screen 96. With spacing 5 and offset 8, x 92 is picture 12 and goes to 10, screen 90. A column
// that would land on the width steps back a line: 639 goes to 640, then 632, screen 616. A row may
// land on the height itself, as 636 does with spacing 4, but not past it: with spacing 8 it would
// reach 640 and steps back to 632, screen 460.
const Snap kSnaps[] = {
    {"TieGoesUp", 8, 8, 640, 480, 0, 0, {92, 20}, {96, 24}},
    {"NearerLowerLine", 8, 8, 640, 480, 0, 0, {91, 19}, {88, 16}},
    {"LeftOfThePicture", 8, 8, 640, 480, 0, 0, {85, 13}, {88, 16}},
    {"NegativeBecomesUpper", 2, 2, 640, 480, 0, 0, {85, 13}, {88, 16}},
    {"LinesFollowThePicture", 5, 5, 640, 480, 1, 3, {92, 20}, {90, 18}},
    {"ColumnAtWidthSnapsDown", 8, 8, 640, 480, 13, 0, {623, 20}, {616, 24}},
    {"ColumnTieAtWidthSnapsDown", 8, 8, 640, 480, 13, 0, {620, 20}, {616, 24}},
    {"RowAtHeightStays", 4, 4, 640, 636, 0, 188, {89, 463}, {88, 464}},
    {"RowPastHeightSnapsDown", 8, 8, 640, 636, 0, 188, {90, 464}, {88, 460}},
};

class SnapTest : public CanvasTest, public ::testing::WithParamInterface<Snap> {};

TEST_P(SnapTest, SnapsToThePictureGrid) {
  const Snap& s = GetParam();
  Show(s.picture_width, s.picture_height, 4, kWindowedMode);
  Scroll(s.horizontal, s.vertical);
  g_grid_width = s.grid_width;
  g_grid_height = s.grid_height;
  Point p = s.in;
  SnapToGrid(&p);
  // The first call must leave the point alone, which also lets the second call start from the same
  // input.
  EXPECT_EQ(p, s.in) << "the grid is off";
  g_grid_on = 0xFF;
  SnapToGrid(&p);
  EXPECT_EQ(p, s.out);
}

INSTANTIATE_TEST_SUITE_P(Snaps, SnapTest, ::testing::ValuesIn(kSnaps),
                         [](const ::testing::TestParamInfo<Snap>& case_info) {
                           return std::string(case_info.param.name);
                         });

// Only the width is zero, yet y must stay as well: row 21 is picture row 5 and would otherwise
// snap to 8. One zero spacing turns off snapping on both axes.
TEST_F(CanvasTest, ZeroGridSpacingLeavesThePoint) {
  Show(640, 480, 4, kWindowedMode);
  g_grid_on = 0xFF;
  g_grid_width = 0;
  Point p = {92, 21};
  SnapToGrid(&p);
  EXPECT_EQ(p, (Point{92, 21}));
}

// The right and bottom edges belong to the rectangle, so (623, 463) stays. The axes are clamped
// separately: (-5, 470) becomes (88, 463).
TEST(CanvasPoints, ClampPoint) {
  const Rect r = {88, 16, 623, 463};
  struct Case {
    Point in, out;
  };
  for (const Case& c :
       {Case{{87, 10}, {88, 16}}, Case{{623, 463}, {623, 463}}, Case{{622, 462}, {622, 462}},
        Case{{700, 500}, {623, 463}}, Case{{88, 16}, {88, 16}}, Case{{-5, 470}, {88, 463}}}) {
    Point p = c.in;
    ClampPoint(&p, r);
    EXPECT_EQ(p, c.out) << "from " << c.in;
  }
}

// The rectangle is moved and never resized: 0 to 20 against a left bound of 10 becomes 10 to 30.
// One that is too large is aligned at its right and bottom, so 0 to 100 becomes -40 to 60 and
// hangs over on the left.
TEST(CanvasPoints, KeepRectInside) {
  const Rect bounds = {10, 10, 60, 40};
  struct Case {
    Rect in, out;
  };
  for (const Case& c :
       {Case{{0, 20, 20, 30}, {10, 20, 30, 30}}, Case{{50, 20, 70, 30}, {40, 20, 60, 30}},
        Case{{20, 0, 30, 5}, {20, 10, 30, 15}}, Case{{20, 35, 30, 45}, {20, 30, 30, 40}},
        Case{{20, 20, 30, 30}, {20, 20, 30, 30}},
        // Larger than the bounds: right and bottom edges end on them.
        Case{{0, 0, 100, 50}, {-40, -10, 60, 40}}}) {
    Rect r = c.in;
    KeepRectInside(&r, bounds);
    EXPECT_EQ(r, c.out) << "from " << c.in;
  }
}

// A proper rectangle needs the first corner strictly less on both axes, so zero width or height
// fails. OrderCorners sorts each axis by itself: here the x values change places and the y values
// stay.
TEST(CanvasPoints, ProperRectsAndCorners) {
  EXPECT_TRUE(IsProperRect({1, 2}, {3, 4}));
  EXPECT_FALSE(IsProperRect({1, 2}, {1, 4}));
  EXPECT_FALSE(IsProperRect({1, 2}, {3, 2}));
  Point a = {30, 5}, b = {10, 20};
  OrderCorners(&a, &b);
  EXPECT_EQ(a, (Point{10, 5}));
  EXPECT_EQ(b, (Point{30, 20}));
  Rect r = {1, 2, 3, 4};
  OffsetRect(&r, -5, 7);
  EXPECT_EQ(r, (Rect{-4, 9, -2, 11}));
}

// One key combination and target, with the end point expected from ConstrainLine and from
// ConstrainBox.
struct Constraint {
  uint8_t shift_state;
  Point to;
  Point line, box;
};

TEST(CanvasPoints, ShiftAndAltConstraints) {
  const Point anchor = {100, 100};
  // Bits of the BIOS shift state.
  const uint8_t kRight = 1, kLeft = 2, kAlt = 8;
  // Alt takes the longer distance for both axes and keeps the signs: (3, -10) from the anchor
  // becomes (10, -10), so (110, 90). Left Shift makes a line horizontal and right Shift vertical;
  // left wins if both are down, and Shift wins over Alt. Boxes ignore Shift, so with Alt (30, -23)
  // becomes (30, -30), giving (130, 70).
  for (const Constraint& c : {
           Constraint{0, {103, 90}, {103, 90}, {103, 90}},
           Constraint{kAlt, {103, 90}, {110, 90}, {110, 90}},
           Constraint{kAlt, {90, 103}, {90, 110}, {90, 110}},
           Constraint{kAlt, {100, 120}, {120, 120}, {120, 120}},  // vertical still diagonal
           Constraint{kAlt, {80, 100}, {80, 120}, {80, 120}},     // sign(0) is +1
           Constraint{kLeft, {130, 77}, {130, 100}, {130, 77}},
           Constraint{kRight, {130, 77}, {100, 77}, {130, 77}},
           Constraint{kLeft | kRight, {130, 77}, {130, 100}, {130, 77}},
           Constraint{kLeft | kAlt, {130, 77}, {130, 100}, {130, 70}},
           Constraint{kRight | kAlt, {130, 77}, {100, 77}, {130, 70}},
       }) {
    keyboard::HostSetShiftState(c.shift_state);
    Point line = c.to, box = c.to;
    ConstrainLine(anchor, &line);
    ConstrainBox(anchor, &box);
    EXPECT_EQ(line, c.line) << "shift " << int{c.shift_state} << " to " << c.to;
    EXPECT_EQ(box, c.box) << "shift " << int{c.shift_state} << " to " << c.to;
  }
  // This test has no fixture to reset the keyboard state for the next one.
  keyboard::HostSetShiftState(0);
}

TEST_F(CanvasTest, ToggleStoresPendingDrawingAndSwitchesLayout) {
  ImageBuffer* picture = Show(640, 480, 4, kWindowedMode);
  setfillstyle(SOLID_FILL, 5);
  bar(100, 100, 120, 120);
  MarkPendingDrawing();
  ASSERT_TRUE(ToggleFullScreen());
  EXPECT_FALSE(CanvasPendingDrawing());
  // The toggle must store before it repaints, or the pending bar would be lost. Screen (100, 100)
  // is picture (12, 84).
  EXPECT_EQ(PicturePixel(picture, 100 - 88, 100 - 16), 5);
  EXPECT_EQ(g_config.full_screen, 0xFFFF);
  EXPECT_EQ(g_extra_menu.items[kExtraFullScreen].mark, 0xFB);
  EXPECT_EQ(CanvasDrawingArea(), (Rect{0, 12, 623, 463}));
  // The same picture pixel in the new layout, whose drawing area starts at (0, 12).
  EXPECT_EQ(vga::PixelAt(12, 84 + 12), 5);
  ASSERT_TRUE(ToggleFullScreen());
  EXPECT_EQ(g_config.full_screen, 0);
  EXPECT_EQ(g_extra_menu.items[kExtraFullScreen].mark, 0x20);
  EXPECT_EQ(CanvasDrawingArea(), (Rect{88, 16, 623, 463}));
}

TEST_F(CanvasTest, ToggleWithoutADocumentDoesNothing) {
  Show(640, 480, 4, kWindowedMode);
  // The canvas stays laid out, so the document flag alone decides that the toggle is refused.
  g_document_open = 0;
  const std::vector<uint8_t> before = canvas_test::Screen();
  EXPECT_FALSE(ToggleFullScreen());
  EXPECT_EQ(g_config.full_screen, 0);
  EXPECT_TRUE(canvas_test::Screen() == before);
}

// Without SetUpCanvas the calls must do nothing, not fail. The press area stays all zero, which no
// point can lie inside.
TEST_F(CanvasTest, NothingIsLaidOutBeforeSetUp) {
  const std::vector<uint8_t> before = canvas_test::Screen();
  SetCanvasMode(kWindowedMode);
  RedrawCanvas();
  StoreCanvas();
  EXPECT_TRUE(canvas_test::Screen() == before);
  EXPECT_EQ(g_main_window.header.next, nullptr);
  EXPECT_EQ(CanvasPressArea(), (Rect{0, 0, 0, 0}));
}

TEST_F(CanvasTest, TearDownForgetsTheLayoutAndFreesTheWorkRow) {
  ImageBuffer* picture = PatternPicture(640, 480, 4);
  // Taken after the picture is allocated, so the growth that follows belongs to the canvas. At
  // least two strides are expected.
  const uint32_t in_use = farheap::BytesInUse();
  ASSERT_TRUE(SetUpCanvas(picture));
  EXPECT_GT(farheap::BytesInUse(), in_use + 2u * picture->stride - 1);
  SetCanvasMode(kWindowedMode);
  MarkPendingDrawing();
  TearDownCanvas();
  // Back to the earlier figure exactly: the work row is freed and the picture, which the canvas
  // does not own, is still allocated.
  EXPECT_EQ(farheap::BytesInUse(), in_use);
  EXPECT_EQ(g_main_window.header.next, nullptr);
  EXPECT_EQ(CanvasVerticalBar(), nullptr);
  EXPECT_EQ(CanvasHorizontalBar(), nullptr);
  EXPECT_EQ(CanvasPressArea(), (Rect{0, 0, 0, 0}));
  EXPECT_FALSE(CanvasPendingDrawing());
}

TEST_F(CanvasTest, SetUpFailsWithoutMemoryForTheWorkRow) {
  ImageBuffer* picture = PatternPicture(640, 480, 4);
  // Lowered only once the picture exists, so that the work row is the allocation that fails. No
  // picture may stay attached after that.
  farheap::SetCapacityKb(0);
  EXPECT_FALSE(SetUpCanvas(picture));
  EXPECT_EQ(g_canvas.picture, nullptr);
  EXPECT_FALSE(SetUpCanvas(nullptr));
}

}  // namespace
