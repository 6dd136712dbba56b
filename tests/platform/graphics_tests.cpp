/*
 * Checks the drawing calls pixel by pixel against worked-out results, and then the mode set itself
 * against a substitute host. The fixture opens graphics before each of its tests and closes it
 * afterwards, and the tests count on the mode set leaving a screen of colour 0. Drawing goes in
 * through the graphics calls and is read back with getpixel, as a set of lit pixels, or as a copy
 * of the raw plane words. The write mode, line style, colours and pending error are state shared
 * by successive calls, so the order of the calls within a test matters. The last test uses no
 * fixture, because it installs its own host before any mode is set.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/vga.h"

namespace {

using Pixel = std::pair<int, int>;

// A colour for every pixel that differs between neighbours and between rows.
uint8_t PatternColour(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3 + x / 5) & 15); }

class GraphicsTest : public ::testing::Test {
 protected:
  // DETECT makes initgraph choose the driver and mode and write them back through the pointers. A
  // fatal failure here makes GoogleTest skip the test body, so no test draws without a mode.
  void SetUp() override {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
  }
  void TearDown() override { closegraph(); }

  // Colours run over all 16 values, so every plane takes part, and a pixel read from a wrong place
  // usually shows. For example (37, 11) gives 259 + 33 + 7 = 299, and 299 & 15 = 11.
  static void PaintPattern() {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) putpixel(x, y, PatternColour(x, y));
    }
  }
  // One word covers eight pixels in all four planes, so a row is 640 / 8 = 80 words. The words are
  // copied because the plane memory goes on changing as the test draws.
  static std::vector<uint32_t> Snapshot() {
    const uint32_t* words = vga::PlaneWords();
    return std::vector<uint32_t>(words, words + 80 * 480);
  }
  // The pixels of a screen area that are not colour 0.
  static std::set<Pixel> LitPixels(int left, int top, int right, int bottom) {
    // All four bounds are inclusive. The set forgets the order of drawing, and also the colour, so
    // tests that care about the colour ask getpixel as well.
    std::set<Pixel> lit;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        if (getpixel(x, y) != 0) lit.insert({x, y});
      }
    }
    return lit;
  }
};

// One row of a getimage image for a 3-pixel-wide image of one colour: planes 3, 2, 1, 0.
std::vector<uint8_t> SolidImage3x2(int colour) {
  // The header holds width - 1 and height - 1 as 16-bit values, low byte first: 2 and 1. Three
  // pixels fill the top three bits of a byte, hence 0xE0 for a plane that is set. Colour 6 (0110b)
  // gives the row 00 E0 E0 00, and the image is 4 + 2 * 4 = 12 bytes.
  std::vector<uint8_t> image = {2, 0, 1, 0};
  for (int row = 0; row < 2; ++row) {
    for (int plane = 3; plane >= 0; --plane) image.push_back((colour >> plane) & 1 ? 0xE0 : 0x00);
  }
  return image;
}

// The colours are 4-bit values, and expected is the operation applied bit by bit: 10 XOR 6 is
// 1010b ^ 0110b = 1100b = 12. NOT_PUT ignores the screen and stores the inverted image, so 6
// becomes 9.
struct PutCase {
  int operation;
  int screen, image, expected;
};

class PutImageTest : public GraphicsTest, public ::testing::WithParamInterface<PutCase> {};

TEST_P(PutImageTest, CombinesImageAndScreenOnlyInsideTheImage) {
  const PutCase c = GetParam();
  // The bar reaches beyond the image on every side, so the loop below also sees damage to
  // neighbours that share a byte with the image.
  setfillstyle(SOLID_FILL, c.screen);
  bar(10, 5, 25, 12);
  const std::vector<uint8_t> image = SolidImage3x2(c.image);
  putimage(14, 7, image.data(), c.operation);  // pixels 14..16 cross a byte boundary
  for (int y = 5; y <= 12; ++y) {
    for (int x = 10; x <= 25; ++x) {
      const bool inside = x >= 14 && x <= 16 && y >= 7 && y <= 8;
      EXPECT_EQ(getpixel(x, y), static_cast<unsigned>(inside ? c.expected : c.screen))
          << "(" << x << ", " << y << ")";
    }
  }
}

// Screen 1010b and image 0110b, screen 0101b and image 0011b.
INSTANTIATE_TEST_SUITE_P(Operations, PutImageTest,
                         ::testing::Values(PutCase{COPY_PUT, 10, 6, 6}, PutCase{XOR_PUT, 10, 6, 12},
                                           PutCase{OR_PUT, 10, 6, 14}, PutCase{AND_PUT, 10, 6, 2},
                                           PutCase{NOT_PUT, 10, 6, 9}, PutCase{COPY_PUT, 5, 3, 3},
                                           PutCase{XOR_PUT, 5, 3, 6}, PutCase{OR_PUT, 5, 3, 7},
                                           PutCase{AND_PUT, 5, 3, 1}, PutCase{NOT_PUT, 5, 3, 12}));

TEST_F(GraphicsTest, GetImageStoresPlanesThreeToZeroWithClearPadding) {
  putpixel(20, 4, 15);  // just left of the image
  putpixel(21, 4, 8);
  putpixel(22, 4, 1);
  putpixel(30, 4, 15);
  putpixel(31, 4, 15);  // just right of the image
  putpixel(25, 5, 6);
  // Ten pixels need 2 bytes per plane, so two rows of four planes take 16 bytes, plus 4 for the
  // header.
  ASSERT_EQ(imagesize(21, 4, 30, 5), 20u);
  uint8_t image[20];
  getimage(21, 4, 30, 5, image);
  // Bits count from the left edge of the image, not from the screen's byte boundaries. Pixel 21 is
  // bit 0x80 of the first byte; pixel 30 is the tenth, so it is 0x40 of the second byte, in all
  // four planes for colour 15. Pixel 31 would show as 0x20, which must stay clear.
  const uint8_t expected[20] = {
      9,    0,    1,    0,                             // width - 1, height - 1
      0x80, 0x40, 0x00, 0x40, 0x00, 0x40, 0x40, 0x40,  // row 0: planes 3, 2, 1, 0
      0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00,  // row 1
  };
  for (int i = 0; i < 20; ++i) EXPECT_EQ(image[i], expected[i]) << "byte " << i;
}

TEST_F(GraphicsTest, GetImageThenPutImageReproducesTheArea) {
  PaintPattern();
  constexpr int kLeft = 37, kTop = 11, kRight = 100, kBottom = 40;
  std::vector<uint8_t> image(imagesize(kLeft, kTop, kRight, kBottom));
  getimage(kLeft, kTop, kRight, kBottom, image.data());
  // The area starts at bit 5 of a byte (37 % 8) and is 64 pixels wide. The targets start at bit 5
  // again, at bit 0 and at bit 3, so the image is put back at the same alignment, on a byte
  // boundary and at another shift.
  for (int x : {205, 200, 3}) {
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, 639, 479);
    putimage(x, 300, image.data(), COPY_PUT);
    for (int y = 0; y <= kBottom - kTop; ++y) {
      for (int i = 0; i <= kRight - kLeft; ++i) {
        ASSERT_EQ(getpixel(x + i, 300 + y), PatternColour(kLeft + i, kTop + y))
            << "x " << x << " pixel " << i << ", " << y;
      }
    }
    EXPECT_EQ(getpixel(x - 1, 300), 0u);
    EXPECT_EQ(getpixel(x + kRight - kLeft + 1, 300), 0u);
  }
}

TEST_F(GraphicsTest, XorOutlinesDrawnTwiceRestoreTheScreen) {
  PaintPattern();
  const std::vector<uint32_t> before = Snapshot();
  setwritemode(XOR_PUT);
  setcolor(9);
  const int polyline[] = {300, 200, 400, 260, 320, 330, 300, 200};  // closed
  for (int thickness : {NORM_WIDTH, THICK_WIDTH}) {
    setlinestyle(SOLID_LINE, 0, thickness);
    rectangle(50, 60, 200, 150);
    // Corners and vertices are shared by two edges yet flipped once.
    EXPECT_EQ(getpixel(50, 60), PatternColour(50, 60) ^ 9u);
    EXPECT_EQ(getpixel(200, 150), PatternColour(200, 150) ^ 9u);
    // Pixels beside the outline, in the same bytes, are left alone.
    EXPECT_EQ(getpixel(53, 100), PatternColour(53, 100));
    EXPECT_EQ(getpixel(46, 100), PatternColour(46, 100));
    rectangle(50, 60, 200, 150);
    drawpoly(4, polyline);
    EXPECT_EQ(getpixel(400, 260), PatternColour(400, 260) ^ 9u);
    EXPECT_EQ(getpixel(300, 200), PatternColour(300, 200) ^ 9u);
    drawpoly(4, polyline);
    // Comparing the whole screen catches stray changes far from the outlines too. It also means
    // that the second thickness starts from the same picture as the first.
    EXPECT_EQ(Snapshot(), before) << "thickness " << thickness;
  }
}

TEST_F(GraphicsTest, ThinLinesAreBresenhamLinesInEitherDirection) {
  setcolor(4);
  // The exact y values are 0, 0.4, 0.8, 1.2, 1.6 and 2, which round to 0, 0, 1, 1, 2, 2. No value
  // lies halfway, so both directions must give the same pixels.
  const std::set<Pixel> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  line(0, 0, 5, 2);
  EXPECT_EQ(LitPixels(0, 0, 10, 10), expected);
  setfillstyle(SOLID_FILL, 0);
  bar(0, 0, 10, 10);
  line(5, 2, 0, 0);
  EXPECT_EQ(LitPixels(0, 0, 10, 10), expected);
  // Steep: y is the major axis.
  bar(0, 0, 10, 10);
  line(1, 1, 2, 6);
  EXPECT_EQ(LitPixels(0, 0, 10, 10),
            (std::set<Pixel>{{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}}));
}

TEST_F(GraphicsTest, ThickLinesAreThreeStrokesAcrossTheMajorAxis) {
  setcolor(12);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  line(10, 20, 13, 21);  // more horizontal: rows y - 1 .. y + 1
  EXPECT_EQ(LitPixels(0, 0, 30, 30), (std::set<Pixel>{{10, 19},
                                                      {10, 20},
                                                      {10, 21},
                                                      {11, 19},
                                                      {11, 20},
                                                      {11, 21},
                                                      {12, 20},
                                                      {12, 21},
                                                      {12, 22},
                                                      {13, 20},
                                                      {13, 21},
                                                      {13, 22}}));
  line(100, 100, 100, 102);  // vertical: columns x - 1 .. x + 1
  EXPECT_EQ(LitPixels(90, 90, 110, 110), (std::set<Pixel>{{99, 100},
                                                          {100, 100},
                                                          {101, 100},
                                                          {99, 101},
                                                          {100, 101},
                                                          {101, 101},
                                                          {99, 102},
                                                          {100, 102},
                                                          {101, 102}}));
  // With dx equal to dy the strokes are offset in x: each row y holds columns y - 1 to y + 1,
  // three pixels per row.
  line(200, 200, 202, 202);  // diagonal counts as not more horizontal: columns
  EXPECT_EQ(LitPixels(190, 190, 210, 210), (std::set<Pixel>{{199, 200},
                                                            {200, 200},
                                                            {201, 200},
                                                            {200, 201},
                                                            {201, 201},
                                                            {202, 201},
                                                            {201, 202},
                                                            {202, 202},
                                                            {203, 202}}));
}

TEST_F(GraphicsTest, DrawingIsClippedAtTheScreenEdges) {
  setcolor(3);
  line(-10, 5, 700, 5);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(getpixel(x, 5), 3u) << x;
  // A run that went past x = 639 would continue at the start of row 6, and one that started at x =
  // -10 would touch the end of row 4.
  EXPECT_EQ(getpixel(0, 6), 0u);
  EXPECT_EQ(getpixel(639, 4), 0u);
  line(100, -50, 100, 10);
  EXPECT_EQ(LitPixels(90, 0, 110, 20).size(), 11u + 21u - 1u);  // column 0..10 plus row 5
  // Absurd coordinates end, and still draw the visible part.
  line(-2000000000, 300, 2000000000, 300);
  EXPECT_EQ(getpixel(0, 300), 3u);
  EXPECT_EQ(getpixel(639, 300), 3u);

  setfillstyle(SOLID_FILL, 7);
  // Only x 0..3 and y 470..479 of this bar are on the screen, 4 * 10 pixels. The next bar leaves x
  // 636..639 and y 0..1, 4 * 2 pixels.
  bar(-5, 470, 3, 500);
  bar(636, -5, 700, 1);
  EXPECT_EQ(LitPixels(0, 470, 10, 479).size(), 4u * 10u);
  EXPECT_EQ(LitPixels(630, 0, 639, 3).size(), 4u * 2u);
  EXPECT_EQ(getpixel(0, 2), 0u);  // nothing wrapped into the next row

  // An 8 x 1 image of colour 10 put over the right and the left edge.
  const uint8_t image[] = {7, 0, 0, 0, 0xFF, 0x00, 0xFF, 0x00};
  putimage(636, 400, image, COPY_PUT);
  // Clipping on the left must skip the first four image pixels rather than move the image to x =
  // 0.
  putimage(-4, 410, image, COPY_PUT);
  EXPECT_EQ(LitPixels(0, 400, 639, 400),
            (std::set<Pixel>{{636, 400}, {637, 400}, {638, 400}, {639, 400}}));
  EXPECT_EQ(getpixel(0, 401), 0u);
  EXPECT_EQ(LitPixels(0, 410, 639, 410), (std::set<Pixel>{{0, 410}, {1, 410}, {2, 410}, {3, 410}}));
  EXPECT_EQ(getpixel(0, 410), 10u);

  // getimage reads pixels off the screen as colour 0.
  uint8_t grabbed[8];
  // The image starts on the screen and ends four pixels beyond it. Colour 10 is 1010b, so planes 3
  // and 1 hold the four visible pixels as 0xF0, with the low half clear.
  getimage(636, 400, 643, 400, grabbed);
  EXPECT_EQ(grabbed[4], 0xF0);  // plane 3
  EXPECT_EQ(grabbed[6], 0xF0);  // plane 1
}

TEST_F(GraphicsTest, ImageSizeCountsFourPlanesOfWholeBytes) {
  EXPECT_EQ(imagesize(10, 10, 10, 10), 4u + 4u);
  // Seventeen pixels need 3 bytes per plane, and the corners may come in either order. The full
  // screen would need 4 + 4 * 80 * 480 = 153604 bytes, more than 16 bits can hold, so the result
  // is 0xFFFF.
  EXPECT_EQ(imagesize(0, 0, 16, 16), 4u + 4u * 3u * 17u);
  EXPECT_EQ(imagesize(16, 16, 0, 0), 4u + 4u * 3u * 17u);
  EXPECT_EQ(imagesize(0, 0, 639, 479), 0xFFFFu);
}

// The host decides whether there is a display.
bool host_has_display = true;
int screens_opened = 0, screens_closed = 0;
HostOps TestHost() {
  // Starts from the current host's operations, so only opening and closing the screen are
  // replaced. The lambdas capture nothing and therefore keep their state in the variables above.
  HostOps ops = Host();
  ops.open_screen = [] {
    ++screens_opened;
    return host_has_display;
  };
  ops.close_screen = [] { ++screens_closed; };
  return ops;
}

TEST(GraphicsModeTest, InitGraphNeedsADisplayFromTheHost) {
  const HostOps ops = TestHost();
  // The host is passed by address and ops is a local, so InstallHost(nullptr) has to run before
  // the test returns. The checks are all EXPECT for that reason to hold: an ASSERT would leave the
  // test early and skip the last lines.
  InstallHost(&ops);
  screens_opened = screens_closed = 0;

  EXPECT_GE(registerbgidriver(kEgaVgaDriver), 0);
  EXPECT_EQ(registerbgidriver("something else"), grInvalidDriver);
  EXPECT_EQ(graphresult(), grInvalidDriver);
  // Reading the result resets it, so an error is reported once. The later checks rely on this to
  // see the outcome of their own call.
  EXPECT_EQ(graphresult(), grOk);

  host_has_display = false;
  int driver = DETECT, mode = 0;
  detectgraph(&driver, &mode);
  EXPECT_EQ(driver, grNotDetected);
  EXPECT_LT(graphresult(), 0);
  driver = DETECT;
  initgraph(&driver, &mode, "");
  EXPECT_LT(graphresult(), 0);
  EXPECT_FALSE(GraphicsActive());

  host_has_display = true;
  driver = DETECT;
  detectgraph(&driver, &mode);
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, VGAHI);
  // Written while no mode is set, so that the getpixel after initgraph can tell a cleared screen
  // from one that kept its contents.
  putpixel(5, 5, 4);
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_TRUE(GraphicsActive());
  EXPECT_EQ(getpixel(5, 5), 0u);  // the mode set clears the screen
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxy(), 479);
  closegraph();
  EXPECT_FALSE(GraphicsActive());
  // One close over the whole test: neither the detection nor the refused initgraph may call
  // close_screen. The number of opens is only bounded from below.
  EXPECT_EQ(screens_closed, 1);
  EXPECT_GE(screens_opened, 1);
  InstallHost(nullptr);
}

}  // namespace
