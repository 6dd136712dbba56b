#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/mouse.h"
#include "platform/presenter.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

namespace {

constexpr int kWidth = presenter::kFrameWidth;
constexpr int kPixels = presenter::kFrameWidth * presenter::kFrameHeight;
constexpr uint32_t kGuard = 0xDEADBEEF;

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vga::Reset();
    video_bios::Reset();
    mouse::Reset();
    mouse::SetHorizontalRange(0, 639);
    mouse::SetVerticalRange(0, 479);
    // Room for a few pixels past the frame, to see that nothing is written there.
    frame_.assign(kPixels + 64, kGuard);
  }
  void TearDown() override {
    mouse::Reset();
    video_bios::Reset();
  }

  uint32_t At(int x, int y) const { return frame_[y * kWidth + x]; }
  void Render(bool with_pointer) { presenter::RenderFrame(frame_.data(), with_pointer); }
  static void Fill(int left, int top, int right, int bottom, uint8_t colour) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) vga::SetPixelDirect(x, y, colour);
    }
  }

  std::vector<uint32_t> frame_;
};

TEST_F(PresenterTest, PowerOnShowsTheSixteenDefaultColours) {
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // Two byte columns of one row, one colour a pixel, then the same colours reversed on
  // the next row, so every pixel position of a byte meets several colours.
  for (int i = 0; i < 16; ++i) {
    vga::SetPixelDirect(16 + i, 7, static_cast<uint8_t>(i));
    vga::SetPixelDirect(16 + i, 8, static_cast<uint8_t>(15 - i));
  }
  Render(false);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(At(16 + i, 7), expected[i]) << "colour " << i;
    EXPECT_EQ(At(16 + i, 8), expected[15 - i]) << "colour " << 15 - i;
  }
  EXPECT_EQ(frame_[kPixels], kGuard);
}

TEST_F(PresenterTest, PixelGoesThroughItsPaletteRegisterAndTheDac) {
  vga::SetPixelDirect(100, 50, 5);
  vga::SetPixelDirect(101, 50, 6);
  video_bios::SetPaletteRegister(5, 40);
  video_bios::SetDacRegister(40, 63, 32, 1);
  video_bios::SetDacRegister(6, 0, 0, 0);  // not the register colour 5 uses any more
  Render(false);
  // 6-bit components widened: 63 -> FFh, 32 -> 82h, 1 -> 04h.
  EXPECT_EQ(At(100, 50), 0xFF8204u);
  EXPECT_EQ(At(101, 50), 0x000000u);
}

// A pointer whose first row shows all four cases of the two masks and is transparent
// elsewhere. Columns: 0 screen 0 / cursor 1, 1 screen 1 / cursor 1, 2 screen 0 / cursor 0,
// 3 screen 1 / cursor 0.
mouse::PointerShape FourCaseShape() {
  mouse::PointerShape shape{};
  for (int r = 0; r < 16; ++r) shape.screen_mask[r] = 0xFFFF;
  shape.screen_mask[0] = 0x5FFF;
  shape.cursor_mask[0] = 0xC000;
  shape.hot_x = 2;
  shape.hot_y = 1;
  return shape;
}

TEST_F(PresenterTest, PointerIsAndedThenXoredOverThePicture) {
  Fill(290, 190, 320, 210, 6);  // brown: 0AA5500h
  mouse::SetPointerShape(FourCaseShape());
  mouse::SetPosition(300, 200);
  mouse::Show();
  ASSERT_TRUE(mouse::PointerVisible());
  Render(true);
  // Top-left of the pointer at (300 - 2, 200 - 1).
  EXPECT_EQ(At(298, 199), 0xFFFFFFu);    // 0 XOR 15
  EXPECT_EQ(At(299, 199), 0x5555FFu);    // 6 XOR 15 = 9
  EXPECT_EQ(At(300, 199), 0x000000u);    // 6 AND 0
  EXPECT_EQ(At(301, 199), 0xAA5500u);    // unchanged
  EXPECT_EQ(At(298, 200), 0xAA5500u);    // transparent rows
  EXPECT_EQ(vga::PixelAt(298, 199), 6);  // video memory never holds the pointer

  Render(false);
  EXPECT_EQ(At(298, 199), 0xAA5500u);
  mouse::Hide();
  Render(true);
  EXPECT_EQ(At(298, 199), 0xAA5500u);
}

TEST_F(PresenterTest, PointerIsClippedAtTheScreenEdges) {
  mouse::PointerShape block{};  // a solid square: every pixel becomes colour 15
  for (int r = 0; r < 16; ++r) block.cursor_mask[r] = 0xFFFF;
  mouse::SetPointerShape(block);
  mouse::Show();

  mouse::SetPosition(637, 477);
  Render(true);
  for (int y = 477; y <= 479; ++y) {
    for (int x = 637; x <= 639; ++x) EXPECT_EQ(At(x, y), 0xFFFFFFu) << x << ", " << y;
  }
  EXPECT_EQ(At(636, 477), 0u);
  EXPECT_EQ(At(637, 476), 0u);
  // What would have run past the right edge must not reach the start of the next row.
  for (int x = 0; x < 13; ++x) EXPECT_EQ(At(x, 478), 0u) << x;
  for (int i = kPixels; i < kPixels + 64; ++i) ASSERT_EQ(frame_[i], kGuard) << i;

  block.hot_x = block.hot_y = 5;  // pointer starts at (-5, -5)
  mouse::SetPointerShape(block);
  mouse::SetPosition(0, 0);
  Render(true);
  EXPECT_EQ(At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(10, 10), 0xFFFFFFu);
  EXPECT_EQ(At(11, 10), 0u);
  // Columns left of the screen must not land at the end of the row above.
  EXPECT_EQ(At(635, 4), 0u);
  EXPECT_EQ(At(639, 9), 0u);
}

}  // namespace

namespace {

// The vector path gives the plain path's bytes for every pixel value in every position and
// a palette whose sixteen colours differ in all three channels, pointer and all.
TEST_F(PresenterTest, VectorAndPlainPathsGiveTheSameBytes) {
  if (!presenter::VectorPathAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  uint32_t* words = vga::MutablePlaneWords();
  uint32_t state = 12345;
  for (int i = 0; i < vga::kBytesPerRow * vga::kScreenHeight; ++i) {
    state = state * 1103515245u + 12345u;
    words[i] = state ^ (state >> 13);
  }
  vga::MarkChanged();
  for (int i = 0; i < 16; ++i) {
    video_bios::SetPaletteRegister(static_cast<uint8_t>(i), static_cast<uint8_t>(15 - i));
    video_bios::SetDacRegister(static_cast<uint8_t>(15 - i), static_cast<uint8_t>(4 * i + 1),
                               static_cast<uint8_t>(63 - 3 * i), static_cast<uint8_t>(i * i % 64));
  }
  mouse::Show();
  mouse::HostMouseInput(300, 200, 0);
  const size_t pixels = presenter::kFrameWidth * presenter::kFrameHeight;
  std::vector<uint32_t> plain(pixels, 1), vector(pixels, 2);
  presenter::RenderFrameBy(presenter::Path::kPlain, plain.data(), true);
  presenter::RenderFrameBy(presenter::Path::kVector, vector.data(), true);
  EXPECT_EQ(plain, vector);
  mouse::Hide();
}

}  // namespace
