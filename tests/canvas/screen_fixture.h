// The emulated screen in graphics mode with the interface colours of the start, and pictures
// in conventional memory, for the canvas and transfer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagestore/image_store.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/config_block.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace canvas_test {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_config_ = g_config;
    machine::PowerOn();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    SetInterfaceColours(15, 0, 7, 12, 3);
    ResetMouse();
    InitMainWindow();
    g_config.image_memory = 1;
    ChooseBackend(1, g_config.conventional_reserve_kb);
  }
  void TearDown() override {
    FreePictures();
    closegraph();
    machine::PowerOff();
    g_config = saved_config_;
  }

  // Through the backend in use, which must be the one that made them.
  void FreePictures() {
    for (ImageBuffer*& picture : pictures_) picture = FreePicture(picture);
    pictures_.clear();
  }

  // 1 conventional memory (the default here), 2 XMS, 3 EMS.
  static void UseMemory(uint16_t kind) {
    g_config.image_memory = kind;
    ChooseBackend(kind, g_config.conventional_reserve_kb);
  }

  // A picture freed by the fixture; every byte of it `fill`.
  ImageBuffer* Picture(uint16_t width, uint16_t height, uint16_t planes, uint8_t fill = 0) {
    const uint16_t plane_row = static_cast<uint16_t>((width + 7) / 8);
    ImageBuffer* picture = AllocatePicture(width, height, plane_row,
                                           static_cast<uint16_t>(plane_row * planes), planes, 0);
    if (!picture) return nullptr;
    std::vector<uint8_t> row(picture->stride, fill);
    for (int r = 0; r < height; ++r) WriteRow(picture, row.data(), r);
    pictures_.push_back(picture);
    return picture;
  }

 private:
  ConfigBlock saved_config_;
  std::vector<ImageBuffer*> pictures_;
};

// A colour for every pixel that differs between neighbours and between the bytes of a row,
// so that a transfer one pixel or one byte off shows.
inline uint8_t Pattern(int x, int y) {
  return static_cast<uint8_t>((x * 3 + y * 5 + (x >> 4) + (y >> 3) * 7) & 15);
}

// Every screen pixel painted with Pattern, bypassing the registers.
inline void PaintScreen() {
  for (int y = 0; y < vga::kScreenHeight; ++y)
    for (int x = 0; x < vga::kScreenWidth; ++x) vga::SetPixelDirect(x, y, Pattern(x, y));
}

inline std::vector<uint8_t> Screen() {
  std::vector<uint8_t> pixels(vga::kScreenWidth * vga::kScreenHeight);
  for (int y = 0; y < vga::kScreenHeight; ++y)
    for (int x = 0; x < vga::kScreenWidth; ++x)
      pixels[y * vga::kScreenWidth + x] = vga::PixelAt(x, y);
  return pixels;
}

// Pixel x of a stored row in the document order (plane k = colour bit k), written bit by bit.
inline void PutRowPixel(uint8_t* row, int planes, int plane_bytes, int x, int colour) {
  for (int k = 0; k < planes; ++k) {
    uint8_t& byte = row[k * plane_bytes + x / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    byte = (colour >> k) & 1 ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
  }
}

inline int RowPixel(const uint8_t* row, int planes, int plane_bytes, int x) {
  int colour = 0;
  for (int k = 0; k < planes; ++k)
    if (row[k * plane_bytes + x / 8] & (0x80 >> (x % 8))) colour |= 1 << k;
  return colour;
}

inline void ExpectProtocolRegisters() {
  EXPECT_EQ(vga::MapMask(), 0x0F);
  EXPECT_EQ(vga::BitMask(), 0xFF);
  EXPECT_EQ(vga::WriteMode(), 0);
}

}  // namespace canvas_test
