/*
 * Writes screens to temporary files through the shot functions and reads them back with
 * independent readers, libpng for graphics and plain line reading for text. The screens are drawn
 * through the global vga, video_bios and console state, so each drawing test sets that state up
 * before it draws and clears the screen at the end.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/shot.h"
#include "platform/console.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("tsye_host_") +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + name))
      .string();
}

TEST(ScreenShot, GraphicsScreenReadsBackAs640By480Rgb) {
  vga::Reset();
  video_bios::Reset();
  // Colour 4 reaches its DAC register through the palette, so the register is looked up rather
  // than assumed to be number 4.
  video_bios::SetDacRegister(video_bios::PaletteRegister(4), 63, 32, 1);
  vga::SetPixelDirect(0, 0, 4);
  // Opposite corners show up a flipped or shifted picture, and the neighbours checked below must
  // keep colour 0.
  vga::SetPixelDirect(639, 479, 4);
  uint32_t colours[16];
  video_bios::ScreenColours(colours);

  std::string path = TempPath("screen.png");
  ASSERT_TRUE(shot::WriteGraphicsScreen(path.c_str()));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  // Set after the header is read, which fills in the file's own format; this asks libpng to
  // convert to three bytes a pixel and fixes the buffer size below.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  std::filesystem::remove(path);

  // Packs a pixel as 0xRRGGBB to match ScreenColours. The last pixel starts at (479 * 640 + 639) *
  // 3 = 921597, three bytes before the buffer's end.
  auto at = [&](int x, int y) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * 640 + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  EXPECT_EQ(at(0, 0), colours[4]);
  EXPECT_EQ(at(639, 479), colours[4]);
  EXPECT_EQ(at(1, 0), colours[0]);
  EXPECT_EQ(at(639, 478), colours[0]);
  vga::Reset();
}

TEST(ScreenShot, UnwritablePathFails) {
  // A valid 1 by 1 picture, so that only the missing directory can make the write fail.
  uint32_t pixel = 0;
  EXPECT_FALSE(shot::WritePng("/nonexistent/dir/x.png", &pixel, 1, 1));
  EXPECT_FALSE(shot::WriteTextScreen("/nonexistent/dir/x.txt"));
}

TEST(ScreenShot, TextScreenIs25LinesOf80WithHexAttributes) {
  console::SetAttribute(0x07);
  console::Clear();
  // Column and row count from 1, so the text lands in lines[1] from index 3.
  console::GotoXY(4, 2);
  console::SetAttribute(0x70);
  console::Puts("F1");
  console::SetAttribute(0x07);

  std::string path = TempPath("screen.txt");
  ASSERT_TRUE(shot::WriteTextScreen(path.c_str()));
  std::ifstream text(path), attributes(path + ".attr");
  std::vector<std::string> lines, attribute_lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  for (std::string line; std::getline(attributes, line);) attribute_lines.push_back(line);
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".attr");

  ASSERT_EQ(lines.size(), 25u);
  ASSERT_EQ(attribute_lines.size(), 25u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 80u);
  // Two hex digits for each of the 80 cells.
  for (const std::string& line : attribute_lines) EXPECT_EQ(line.size(), 160u);
  EXPECT_EQ(lines[1].substr(0, 6), "   F1 ");
  // Three cells of 07, two of 70 under "F1", then 07 again.
  EXPECT_EQ(attribute_lines[1].substr(0, 12), "070707707007");
  console::Clear();
}

}  // namespace
