// The brush shapes' pixels and extent words, and brush set files on the emulated PC's drive.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "brushes/brush_set.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"

namespace {

// The extent words hold the largest set column and row, not a size: pixels (12, 2) and (3, 10)
// give 12 and 10. An empty shape and one with only (0, 0) both give 0, 0, so the words alone can't
// tell them apart.
TEST(BrushShape, PixelsAndTheExtentOfTheSetOnes) {
  struct Case {
    std::vector<std::pair<int, int>> pixels;  // column, row
    uint16_t width_word, height_word;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{{15, 15}}, 15, 15},
      {{{0, 0}}, 0, 0},
      {{{12, 2}, {3, 10}}, 12, 10},
      {{{7, 0}, {8, 0}}, 8, 0},
      {{{0, 14}}, 0, 14},
  };
  for (const Case& c : cases) {
    uint8_t shape[kBrushShapeBytes];
    std::memset(shape, 0xEE, 4);  // stale words
    std::memset(shape + 4, 0, kBrushShapeBytes - 4);
    for (auto [column, row] : c.pixels) SetBrushPixel(shape, column, row, true);
    // Both words begin as 0xEEEE, so even the empty shape proves that they are written.
    RecomputeBrushExtent(shape);
    EXPECT_EQ(shape[0] | shape[1] << 8, c.width_word) << c.pixels.size();
    EXPECT_EQ(shape[2] | shape[3] << 8, c.height_word) << c.pixels.size();
    // Counting the whole 16 x 16 grid catches a SetBrushPixel that disturbs a neighbour.
    int set = 0;
    for (int row = 0; row < 16; ++row)
      for (int column = 0; column < 16; ++column) set += BrushPixel(shape, column, row);
    EXPECT_EQ(set, static_cast<int>(c.pixels.size()));
  }
  // Column 0 is bit 7 of a row's first byte, column 15 bit 0 of its second; clearing works.
  uint8_t shape[kBrushShapeBytes] = {};
  // Rows are two bytes each after the 4-byte header, so row 3 is at 4 + 6 and 4 + 7.
  SetBrushPixel(shape, 0, 3, true);
  SetBrushPixel(shape, 15, 3, true);
  EXPECT_EQ(shape[4 + 6], 0x80);
  EXPECT_EQ(shape[4 + 7], 0x01);
  SetBrushPixel(shape, 0, 3, false);
  EXPECT_EQ(shape[4 + 6], 0x00);
  EXPECT_EQ(shape[4 + 7], 0x01);
}

// Builds a 75-byte file header with an entry count of 1 at byte 73, then a 10-byte entry header
// with its length at byte 83. The length and the data size are separate so that an entry can
// promise more than the file holds.
std::vector<uint8_t> BrushFile(uint16_t length, size_t data_bytes) {
  std::vector<uint8_t> bytes(75 + 10, 0);
  std::memcpy(bytes.data(), "VORNRSRC", 8);
  bytes[73] = 1;
  std::memcpy(bytes.data() + 75, "BRSH", 4);
  bytes[83] = static_cast<uint8_t>(length);
  bytes[84] = static_cast<uint8_t>(length >> 8);
  for (size_t i = 0; i < data_bytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 13));
  return bytes;
}

TEST(BrushSetFile, WrittenWholeReadBackAndShortOnesRefused) {
  e2e::EmulatedDrive drive;
  uint8_t set[kBrushSetBytes];
  for (int i = 0; i < kBrushSetBytes; ++i) set[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(WriteBrushSetFile("D:\\SET.BRS", set));
  std::vector<uint8_t> file;
  ASSERT_TRUE(e2e::ReadFile(drive.HostFile("SET.BRS"), &file));
  ASSERT_EQ(file.size(), 75u + 10u + 288u);
  // The explicit length of 18 takes in the terminating zero, so the description must also end
  // there.
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 26),
            std::string("Tessary brush set\0", 18));
  EXPECT_EQ(std::string(file.begin() + 75, file.begin() + 79), "BRSH");
  EXPECT_EQ(file[83] | file[84] << 8, 288);
  EXPECT_TRUE(std::equal(set, set + kBrushSetBytes, file.begin() + 85));
  uint8_t read[kBrushSetBytes] = {};
  ASSERT_TRUE(ReadBrushSetFile("D:\\SET.BRS", read));
  EXPECT_TRUE(std::equal(set, set + kBrushSetBytes, read));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Identical to a good file but for the entry's type, so only the missing BRSH can be the reason
  // for refusal.
  std::vector<uint8_t> palette = BrushFile(288, 288);
  std::memcpy(palette.data() + 75, "CMAP", 4);
  const Case bad[] = {
      {"a BRSH of 287 bytes", BrushFile(287, 287)},
      {"cut off inside the BRSH", BrushFile(288, 200)},
      {"no BRSH", palette},
  };
  for (const Case& c : bad) {
    ASSERT_TRUE(e2e::WriteFile(drive.HostFile("BAD.BRS"), c.bytes));
    // Starts as a good set whose bytes differ from the file's, so a read that copied part of the
    // data before failing would show.
    uint8_t kept[kBrushSetBytes];
    std::memcpy(kept, set, kBrushSetBytes);
    EXPECT_FALSE(ReadBrushSetFile("D:\\BAD.BRS", kept)) << c.what;
    EXPECT_TRUE(std::equal(set, set + kBrushSetBytes, kept)) << c.what;
  }
}

}  // namespace
