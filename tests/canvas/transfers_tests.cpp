// Blocks between the planar screen and capture buffers, checked pixel by pixel against the
// screen before and after.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "canvas/transfers.h"
#include "platform/farheap.h"
#include "screen_fixture.h"

namespace {

using canvas_test::ExpectProtocolRegisters;
using canvas_test::PaintScreen;
using canvas_test::Pattern;
using canvas_test::PutRowPixel;
using canvas_test::RowPixel;
using canvas_test::Screen;

// Swaps bit 0 with bit 3 and bit 1 with bit 2, so 1 becomes 8 and 13 (1101) becomes 11 (1011).
// Applied twice it gives the value back, so it converts both to and from the stored plane order.
int Reverse4(int c) { return ((c & 1) << 3) | ((c & 2) << 1) | ((c & 4) >> 1) | ((c & 8) >> 3); }

// The colours a test image holds: unrelated to the screen's pattern.
uint8_t ImageColour(int i, int r) { return static_cast<uint8_t>((i * 7 + r * 11 + 3) & 15); }

// The top left pixel and a size in pixels. Calls that take inclusive corners therefore need x +
// width - 1 and y + height - 1.
struct Block {
  int x, y, width, height;
};

// Names a test case: {93, 40, 3, 1} becomes 93_40_3x1. GoogleTest accepts only letters, digits and
// underscores here and wants unique names, so a negative coordinate or a repeated block would not
// do.
std::string Name(const Block& b) {
  return std::to_string(b.x) + "_" + std::to_string(b.y) + "_" + std::to_string(b.width) + "x" +
         std::to_string(b.height);
}

// Buffers put in images_ belong to the fixture, which frees them in TearDown; a test that
// allocates one itself has to add it to the list.
class TransferTest : public canvas_test::ScreenTest {
 protected:
  // A capture buffer holding colour(i, r) at each pixel, written through its stored planes:
  // stored plane k holds colour bit 3 - k.
  ImageBuffer* Image(int width, int height, const std::function<int(int, int)>& colour) {
    ImageBuffer* image =
        AllocateCaptureBuffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    if (!image) return nullptr;
    // Listed before it is filled, so it is freed however the test ends.
    images_.push_back(image);
    // One row buffer serves all the rows without being cleared, so PutRowPixel has to clear plane
    // bits as well as set them.
    std::vector<uint8_t> row(image->stride, 0);
    for (int r = 0; r < height; ++r) {
      for (int i = 0; i < width; ++i) {
        // Colour 1 goes in as 8, whose only set bit lands in stored plane 3.
        PutRowPixel(row.data(), 4, image->bytes_per_plane_row, i, Reverse4(colour(i, r)));
      }
      WriteRow(image, row.data(), r);
    }
    return image;
  }
  // A selection mask (0 bits inside) with bit(i, r) at each pixel.
  static std::vector<uint8_t> Mask(int width, int height, const std::function<int(int, int)>& bit) {
    // Rounds up to whole bytes: 21 pixels give 28 / 8 = 3.
    const int bytes = (width - 1 + 8) / 8;
    std::vector<uint8_t> mask(4 + bytes * height, 0);
    // The header is width - 1 and height - 1 as little-endian words: a width of 638 is stored as
    // 637, bytes 0x7D 0x02.
    mask[0] = static_cast<uint8_t>((width - 1) & 0xFF);
    mask[1] = static_cast<uint8_t>((width - 1) >> 8);
    mask[2] = static_cast<uint8_t>((height - 1) & 0xFF);
    mask[3] = static_cast<uint8_t>((height - 1) >> 8);
    // The leftmost pixel is the top bit: pixel 10 is 0x20 in byte 1 of its row. Spare bits at a
    // row's end stay 0, which means "inside" to a masked draw, so a draw that ran past the width
    // would show up beside the block.
    for (int r = 0; r < height; ++r)
      for (int i = 0; i < width; ++i)
        if (bit(i, r)) mask[4 + r * bytes + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return mask;
  }
  void FreeImages() {
    // The loop goes by reference so that each entry takes FreePicture's result; clearing the list
    // lets a test call this midway without TearDown freeing the same buffers again.
    for (ImageBuffer*& image : images_) image = FreePicture(image);
    images_.clear();
  }
  void TearDown() override {
    // The buffers go first, while what the base fixture set up is still in place.
    FreeImages();
    ScreenTest::TearDown();
  }
  // Every screen pixel: expected(x, y, old) inside the block, old outside it.
  static void ExpectScreen(const std::vector<uint8_t>& before, const Block& b,
                           const std::function<int(int, int, int)>& expected) {
    // Counts every wrong pixel but reports only the first five, or one misplaced block could print
    // thousands of failures.
    int wrong = 0;
    for (int y = 0; y < vga::kScreenHeight; ++y) {
      for (int x = 0; x < vga::kScreenWidth; ++x) {
        const int old = before[y * vga::kScreenWidth + x];
        const bool inside = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
        // The callback gets coordinates relative to the block, as ImageColour and the mask
        // functions do, and the pixel's earlier colour for modes that combine.
        const int want = inside ? expected(x - b.x, y - b.y, old) : old;
        if (vga::PixelAt(x, y) != want && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{vga::PixelAt(x, y)}
                        << ", expected " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  std::vector<ImageBuffer*> images_;
};

// Blocks at every alignment within a byte, narrow and wide, at the screen's edges.
const Block kBlocks[] = {{0, 0, 8, 1},       {93, 40, 3, 1}, {88, 16, 16, 4},
                         {95, 100, 9, 3},    {3, 7, 13, 5},  {7, 200, 40, 2},
                         {600, 470, 40, 10}, {1, 1, 638, 2}, {124, 33, 1, 6}};

// Adds a block as parameter to the fixture, so each TEST_P runs once for each of the nine kBlocks.
class BlockTest : public TransferTest, public ::testing::WithParamInterface<Block> {};

// Checks the buffer's raw bits, without the drawing code: stored plane s must hold colour bit 3 -
// s.
TEST_P(BlockTest, GrabStoresColourBitThreeFirst) {
  const Block b = GetParam();
  PaintScreen();
  ImageBuffer* image =
      AllocateCaptureBuffer(static_cast<uint16_t>(b.width), static_cast<uint16_t>(b.height));
  images_.push_back(image);
  // The corners are inclusive: a block 3 wide at x 93 ends at 95.
  GrabScreen(b.x, b.y, b.x + b.width - 1, b.y + b.height - 1, image);
  const int bytes = (b.width + 7) / 8;
  // An assertion, because the loop below uses this as the distance between planes.
  ASSERT_EQ(image->bytes_per_plane_row, bytes);
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* row = RowAddress(image, r);
    for (int i = 0; i < b.width; ++i) {
      // The four planes of a row follow each other. In a block 13 wide (2 bytes a plane), pixel 9
      // of stored plane 3 is bit 6 of byte 3 * 2 + 1 = 7.
      for (int stored = 0; stored < 4; ++stored) {
        const int bit = (row[stored * bytes + i / 8] >> (7 - i % 8)) & 1;
        ASSERT_EQ(bit, (Pattern(b.x + i, b.y + r) >> (3 - stored)) & 1)
            << "pixel " << i << " of row " << r << ", stored plane " << stored;
      }
    }
  }
}

TEST_P(BlockTest, GrabThenDrawPutsTheBlockBack) {
  const Block b = GetParam();
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  ImageBuffer* image =
      AllocateCaptureBuffer(static_cast<uint16_t>(b.width), static_cast<uint16_t>(b.height));
  images_.push_back(image);
  GrabScreen(b.x, b.y, b.x + b.width - 1, b.y + b.height - 1, image);
  // Blacks out the block first; otherwise a DrawImage that did nothing would pass.
  setfillstyle(SOLID_FILL, 0);
  bar(b.x, b.y, b.x + b.width - 1, b.y + b.height - 1);
  DrawImage(b.x, b.y, image, kDrawReplace);
  EXPECT_TRUE(Screen() == before);
}

// The image is built by the test, not grabbed, so a plane order wrong in the same way in
// GrabScreen and DrawImage can't cancel out as it could in a round trip.
TEST_P(BlockTest, ReplaceDrawsTheImageAndNothingBeside) {
  const Block b = GetParam();
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  ImageBuffer* image = Image(b.width, b.height, ImageColour);
  DrawImage(b.x, b.y, image, kDrawReplace);
  ExpectScreen(before, b, [](int i, int r, int) { return ImageColour(i, r); });
}

// The AND works on the colour number bit by bit: 13 on the screen with 6 in the image leaves 4.
TEST_P(BlockTest, AndCombinesEveryPlaneBit) {
  const Block b = GetParam();
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  ImageBuffer* image = Image(b.width, b.height, ImageColour);
  DrawImage(b.x, b.y, image, kDrawAnd);
  ExpectScreen(before, b, [](int i, int r, int old) { return old & ImageColour(i, r); });
}

// A 1 bit keeps the screen. The pattern shifts from row to row, keeping pixels 0, 3, 6 in row 0
// and 1, 4, 7 in row 1, so a mask row read at the wrong offset shows.
TEST_P(BlockTest, MaskedDrawTouchesOnlyZeroBits) {
  const Block b = GetParam();
  auto outside = [](int i, int r) { return (i + 2 * r) % 3 == 0; };
  std::vector<uint8_t> mask = Mask(b.width, b.height, outside);
  // Each mode starts from a freshly painted screen, since the draw before it has changed the
  // block.
  for (int mode : {int{kDrawReplace}, int{kDrawAnd}}) {
    PaintScreen();
    const std::vector<uint8_t> before = Screen();
    ImageBuffer* image = Image(b.width, b.height, ImageColour);
    DrawImageMasked(b.x, b.y, image, mode, mask.data());
    ExpectScreen(before, b, [&](int i, int r, int old) {
      if (outside(i, r)) return old;
      return mode == kDrawAnd ? old & ImageColour(i, r) : int{ImageColour(i, r)};
    });
  }
}

// The mask has the opposite sense to DrawImageMasked here: 1 bits are painted and 0 bits keep the
// screen. Row 0 skips pixels 1, 5, 9 and so on.
TEST_P(BlockTest, FillThroughMaskSetsOneBits) {
  const Block b = GetParam();
  auto fill = [](int i, int r) { return (i * 5 + r) % 4 != 1; };
  std::vector<uint8_t> mask = Mask(b.width, b.height, fill);
  // No planes, two planes and all four: the fill has to clear plane bits as well as set them.
  for (int colour : {0, 10, 15}) {
    PaintScreen();
    const std::vector<uint8_t> before = Screen();
    FillThroughMask(b.x, b.y, mask.data(), colour);
    ExpectScreen(before, b, [&](int i, int r, int old) { return fill(i, r) ? colour : old; });
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockTest, ::testing::ValuesIn(kBlocks),
                         [](const ::testing::TestParamInfo<Block>& case_info) {
                           return Name(case_info.param);
                         });

// Pixels 93 to 95 are the last three bits of the screen byte covering 88 to 95, so its other five
// pixels must survive the write.
TEST_F(TransferTest, ThreePixelsAtX93ChangeOnlyThoseThree) {
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  DrawImage(93, 40, Image(3, 1, [](int, int) { return 9; }), kDrawReplace);
  for (int x = 80; x < 112; ++x) {
    const int want = x >= 93 && x <= 95 ? 9 : before[40 * vga::kScreenWidth + x];
    EXPECT_EQ(vga::PixelAt(x, 40), want) << "x " << x;
  }
}

// The first draw must leave the screen untouched, which is why the same copy serves as the
// "before" of the second.
TEST_F(TransferTest, AndWithWhiteKeepsTheScreenAndWithBlackClearsIt) {
  const Block b = {37, 50, 21, 7};
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  DrawImage(b.x, b.y, Image(b.width, b.height, [](int, int) { return 15; }), kDrawAnd);
  EXPECT_TRUE(Screen() == before);
  DrawImage(b.x, b.y, Image(b.width, b.height, [](int, int) { return 0; }), kDrawAnd);
  ExpectScreen(before, b, [](int, int, int) { return 0; });
}

// A width of 29 leaves three spare 0 bits in each 4-byte mask row; they must not draw pixels 90 to
// 92 either.
TEST_F(TransferTest, MaskOfOnesChangesNothing) {
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  std::vector<uint8_t> mask = Mask(29, 4, [](int, int) { return 1; });
  DrawImageMasked(61, 9, Image(29, 4, ImageColour), kDrawReplace, mask.data());
  EXPECT_TRUE(Screen() == before);
}

// Widths 28 and 29 both take 4 bytes a row, so only the width word in the header tells them apart.
// The mask is all 0 bits, so a draw that was not refused would show.
TEST_F(TransferTest, MaskOfAnotherSizeIsRefused) {
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  std::vector<uint8_t> mask = Mask(28, 4, [](int, int) { return 0; });
  DrawImageMasked(61, 9, Image(29, 4, ImageColour), kDrawReplace, mask.data());
  EXPECT_TRUE(Screen() == before);
}

TEST_F(TransferTest, OtherModesAndNullBuffersDrawNothing) {
  PaintScreen();
  const std::vector<uint8_t> before = Screen();
  ImageBuffer* image = Image(16, 2, ImageColour);
  // Only replace (0) and AND (3) are drawing modes; other numbers are ignored, not treated as one
  // of these.
  for (int mode : {1, 2, 4, -1}) DrawImage(10, 10, image, mode);
  DrawImage(10, 10, nullptr, kDrawReplace);
  GrabScreen(0, 0, 7, 0, nullptr);
  EXPECT_TRUE(Screen() == before);
}

TEST_F(TransferTest, ColourOneLandsInTheFourthStoredPlane) {
  // x 16 is a multiple of 8, so the pixel becomes the top bit of its byte, and at 8 pixels wide
  // each stored plane is a single byte.
  vga::SetPixelDirect(16, 20, 1);
  ImageBuffer* image = AllocateCaptureBuffer(8, 1);
  images_.push_back(image);
  GrabScreen(16, 20, 23, 20, image);
  const uint8_t* row = RowAddress(image, 0);
  EXPECT_EQ(row[3], 0x80);
  EXPECT_EQ(row[0] | row[1] | row[2], 0);
  // GetRowPixel makes plane 3 bit 3 of its result, so colour 1 reads as 8 until the table turns it
  // round.
  EXPECT_EQ(GetRowPixel(row, 4, 1, 0), 8);
  EXPECT_EQ(kReversedColour[GetRowPixel(row, 4, 1, 0)], 1);
}

TEST_F(TransferTest, ReversalTableReversesTheFourBits) {
  for (int c = 0; c < 16; ++c) EXPECT_EQ(kReversedColour[c], Reverse4(c)) << c;
}

TEST_F(TransferTest, RowPixelsGoToTheirPlanes) {
  struct Case {
    int planes, bytes, x, colour;
  };
  for (const Case& c : {Case{4, 2, 9, 5}, Case{4, 2, 15, 15}, Case{1, 3, 17, 3}, Case{3, 1, 0, 6},
                        Case{2, 4, 31, 2}}) {
    // Four bytes more than the planes need, to catch a write past the last one.
    std::vector<uint8_t> row(c.planes * c.bytes + 4, 0);
    SetRowPixel(row.data(), c.planes, c.bytes, c.x, c.colour);
    std::vector<uint8_t> want(row.size(), 0);
    // Colour bits beyond the plane count are dropped: {1, 3, 17, 3} sets only 0x40 in byte 2 and
    // reads back as 1.
    for (int k = 0; k < c.planes; ++k)
      if (c.colour >> k & 1) want[k * c.bytes + c.x / 8] = static_cast<uint8_t>(0x80 >> (c.x % 8));
    EXPECT_EQ(row, want) << "planes " << c.planes << " x " << c.x;
    EXPECT_EQ(GetRowPixel(row.data(), c.planes, c.bytes, c.x), c.colour & ((1 << c.planes) - 1));
    // Writing colour 0 has to clear the bits set above.
    SetRowPixel(row.data(), c.planes, c.bytes, c.x, 0);
    EXPECT_EQ(row, std::vector<uint8_t>(row.size(), 0));
  }
}

TEST_F(TransferTest, PlotAndInvertChangeOnePixel) {
  PaintScreen();
  std::vector<uint8_t> expected = Screen();
  PlotPixel(93, 40, 9);
  expected[40 * vga::kScreenWidth + 93] = 9;
  EXPECT_TRUE(Screen() == expected);
  // Inverting flips all four bits, so 6 becomes 9.
  InvertPixel(94, 41);
  expected[41 * vga::kScreenWidth + 94] ^= 15;
  EXPECT_TRUE(Screen() == expected);
  // Off-screen points must be dropped: in a linear layout x 640 of row 40 would be x 0 of row 41.
  PlotPixel(-1, 40, 9);
  PlotPixel(640, 40, 9);
  PlotPixel(0, 480, 9);
  EXPECT_TRUE(Screen() == expected);
}

TEST_F(TransferTest, EveryOperationLeavesTheRegistersAsTheLibraryExpects) {
  PaintScreen();
  ImageBuffer* image = Image(21, 3, ImageColour);
  ImageBuffer* copy = Image(21, 3, [](int, int) { return 0; });
  std::vector<uint8_t> mask = Mask(21, 3, [](int i, int) { return i & 1; });
  uint8_t line[kScreenRowBytes];
  // These run in order on the same buffers, and only the registers are checked, not the pixels.
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"GrabScreen", [&] { GrabScreen(45, 30, 65, 32, image); }},
      {"DrawImage replace", [&] { DrawImage(45, 30, image, kDrawReplace); }},
      {"DrawImage and", [&] { DrawImage(45, 30, image, kDrawAnd); }},
      {"DrawImageMasked replace", [&] { DrawImageMasked(45, 30, image, 0, mask.data()); }},
      {"DrawImageMasked and", [&] { DrawImageMasked(45, 30, image, 3, mask.data()); }},
      {"FillThroughMask", [&] { FillThroughMask(45, 30, mask.data(), 6); }},
      {"CopyImage", [&] { CopyImage(copy, image); }},
      {"PlotPixel", [&] { PlotPixel(5, 5, 3); }},
      {"InvertPixel", [&] { InvertPixel(5, 5); }},
      {"ReadScreenRow", [&] { ReadScreenRow(7, line); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // Reset each time, so what one operation leaves behind is not blamed on the next.
    vga::ResetRegisters();
    operation();
    ExpectProtocolRegisters();
  }
}

// In EMS both pictures' rows appear in the same page of the page frame, in XMS in their
// transfer buffers: the copy must not write the destination from the source's row pointer.
TEST_F(TransferTest, CopyImageCopiesEveryRowInEveryMemoryKind) {
  for (uint16_t kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    // Must come before the buffers are allocated, as it decides the memory they are meant to get.
    UseMemory(kind);
    ImageBuffer* source = Image(45, 6, ImageColour);
    ImageBuffer* destination = Image(45, 6, [](int, int) { return 0; });
    ASSERT_NE(destination, nullptr);
    // Without this, a buffer placed in another kind of memory would pass without testing this one.
    ASSERT_EQ(destination->kind, kind);
    ASSERT_TRUE(CopyImage(destination, source));
    for (int r = 0; r < 6; ++r) {
      const uint8_t* stored = RowAddress(source, r);
      // Copied out before the next RowAddress call, which may bring the destination's row into the
      // same page or buffer and so change what stored points at.
      std::vector<uint8_t> want(stored, stored + source->stride);
      const uint8_t* got = RowAddress(destination, r);
      EXPECT_TRUE(std::memcmp(got, want.data(), want.size()) == 0) << "row " << r;
    }
    // Freed before the next pass switches to another kind of memory.
    FreeImages();
  }
}

TEST_F(TransferTest, CopyImageRefusesDifferentRowsAndFailsWithoutMemory) {
  ImageBuffer* source = Image(45, 6, ImageColour);
  ImageBuffer* narrow = Image(16, 6, [](int, int) { return 0; });
  EXPECT_FALSE(CopyImage(narrow, source));
  EXPECT_FALSE(CopyImage(nullptr, source));
  ImageBuffer* destination = Image(45, 6, [](int, int) { return 0; });
  // Capacity is cut only after both buffers exist, so it is the copy itself that fails.
  farheap::SetCapacityKb(0);
  EXPECT_FALSE(CopyImage(destination, source));
  // The refused copy must not have written any row: the destination still holds its zeros.
  for (int r = 0; r < 6; ++r) {
    const uint8_t* row = RowAddress(destination, r);
    EXPECT_EQ(std::vector<uint8_t>(row, row + destination->stride),
              std::vector<uint8_t>(destination->stride, 0));
  }
}

TEST_F(TransferTest, GrabWithoutMemoryLeavesTheBufferAsItWas) {
  PaintScreen();
  ImageBuffer* image = Image(24, 2, [](int, int) { return 5; });
  // A copy of the row's bytes, not a pointer, since the grab could change what a pointer shows.
  std::vector<uint8_t> before(RowAddress(image, 1), RowAddress(image, 1) + image->stride);
  farheap::SetCapacityKb(0);
  GrabScreen(3, 3, 26, 4, image);
  const uint8_t* row = RowAddress(image, 1);
  EXPECT_EQ(std::vector<uint8_t>(row, row + image->stride), before);
}

// Screen rows run from plane 0 up, the reverse of capture buffers, so RowPixel gives the colour
// directly; 80 is the 640 / 8 bytes of one plane. A row outside 0 to 479 or a null buffer gives
// null.
TEST_F(TransferTest, ScreenRowComesPlaneZeroFirst) {
  PaintScreen();
  uint8_t line[kScreenRowBytes];
  for (int y : {0, 123, 479}) {
    ASSERT_EQ(ReadScreenRow(y, line), line);
    for (int x = 0; x < vga::kScreenWidth; ++x) {
      EXPECT_EQ(RowPixel(line, 4, 80, x), Pattern(x, y)) << "x " << x << " y " << y;
    }
  }
  EXPECT_EQ(ReadScreenRow(-1, line), nullptr);
  EXPECT_EQ(ReadScreenRow(480, line), nullptr);
  EXPECT_EQ(ReadScreenRow(0, nullptr), nullptr);
}

}  // namespace
