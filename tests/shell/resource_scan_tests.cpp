// The start-up scan over a resource file, on the emulated screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brushes/brush_set.h"
#include "canvas/tool_palette.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/vga.h"
#include "shell/resource_scan.h"
#include "tests/support/emulated_drive.h"
#include "ui/alerts.h"
#include "ui/message_table.h"

namespace {

using resources::ResourceHandle;

class ResourceScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(resources::CreateResourceFile("D:\\SCAN.RES", "scan"), 1);
    handle = resources::OpenResourceFile("D:\\SCAN.RES");
    ASSERT_NE(handle, 0);
    // Emptied first, so that a slot found filled after the scan was filled by it.
    for (uint8_t*& icon : g_tool_icons) icon = nullptr;
  }
  void TearDown() override {
    resources::CloseResourceFile(handle);
    // The icon table is global and outlives the test; its blocks are freed and the slots cleared
    // so that no stale pointer reaches the next test.
    for (uint8_t*& icon : g_tool_icons) {
      farheap::Free(icon);
      icon = nullptr;
    }
    closegraph();
  }
  void Add(const char* type, uint32_t id, const std::vector<uint8_t>& data) {
    ASSERT_EQ(
        resources::AddResource(handle, type, id, static_cast<uint16_t>(data.size()), data.data()),
        1);
  }
  e2e::EmulatedDrive drive;
  ResourceHandle handle = 0;
};

// A monochrome picture `width` x `height` with every byte `fill`.
std::vector<uint8_t> Picture(int width, int height, uint8_t fill) {
  // Four header bytes hold width - 1 and height - 1, low byte first; then come rows of one bit per
  // pixel, padded to whole bytes. 64 x 20 gives 4 + 8 * 20 = 164 bytes.
  std::vector<uint8_t> data(4 + (width + 7) / 8 * height, fill);
  data[0] = static_cast<uint8_t>(width - 1);
  data[1] = static_cast<uint8_t>((width - 1) >> 8);
  data[2] = static_cast<uint8_t>(height - 1);
  data[3] = static_cast<uint8_t>((height - 1) >> 8);
  return data;
}

TEST_F(ResourceScanTest, StartupPictureIsDrawnCentredWhiteOnBlack) {
  std::vector<uint8_t> picture = Picture(64, 20, 0x00);
  picture[4] = 0x80;  // the top-left pixel white
  Add("BTMP", 0, picture);
  ScanResources(handle);
  // x = (639 - 63 - 1) / 2, y = (479 - 19 - 1) / 2
  const int left = 287, top = 229;
  EXPECT_EQ(vga::PixelAt(left, top), 15);
  // The top bit of a byte is its leftmost pixel, so 0x80 whitens left alone and left + 1 is
  // already black.
  EXPECT_EQ(vga::PixelAt(left + 1, top), 0);
  EXPECT_EQ(vga::PixelAt(left + 63, top + 19), 0);
  EXPECT_EQ(vga::PixelAt(left - 1, top), 0) << "the screen around it as it was";
}

TEST_F(ResourceScanTest, IconsAreInvertedAndOnlyIdsBelowEighteenCount) {
  Add("ICON", 3, Picture(32, 32, 0x0F));
  Add("ICON", 18, Picture(32, 32, 0x0F));
  // The low word alone is 4, so an id cut to 16 bits would fill slot 4, which must stay null.
  Add("ICON", 0x10000 + 4, Picture(32, 32, 0x0F));  // a high id word
  std::vector<uint8_t> short_icon = Picture(32, 32, 0x0F);
  // A 32 x 32 picture takes 4 + 4 * 32 = 132 bytes; 40 leave only 9 of the 32 rows.
  short_icon.resize(40);  // fewer rows than its header says
  Add("ICON", 5, short_icon);
  ScanResources(handle);
  ASSERT_NE(g_tool_icons[3], nullptr);
  EXPECT_EQ(g_tool_icons[3][0], 31) << "the header stays";
  EXPECT_EQ(g_tool_icons[3][4], 0xF0);
  EXPECT_EQ(g_tool_icons[3][4 + 4 * 32 - 1], 0xF0);
  EXPECT_EQ(g_tool_icons[4], nullptr);
  EXPECT_EQ(g_tool_icons[5], nullptr) << "a picture shorter than its header is not taken";
}

TEST_F(ResourceScanTest, BrushesAndTextsReplaceOnlyWhatFits) {
  std::memset(g_brush_set.shapes, 0, kBrushSetBytes);
  std::vector<uint8_t> brushes(kBrushSetBytes, 0x5A);
  Add("BRSH", 0, brushes);
  // A replacement text has to be exactly 43 bytes long with a NUL among the first 42; this one
  // meets both, and the next two break one rule each.
  std::vector<uint8_t> text(43, 0);
  std::memcpy(text.data(), "Bonjour", 7);
  Add("TEXT", 0, text);
  std::vector<uint8_t> no_nul(43, 'x');
  Add("TEXT", 1, no_nul);
  std::vector<uint8_t> wrong_length(42, 0);
  std::memcpy(wrong_length.data(), "Nein", 4);
  Add("TEXT", 15, wrong_length);
  Add("TEXT", 117, text);
  // Copied before the scan, to be compared with the wording found afterwards.
  std::string cancel = MessageText(1), yes = MessageText(15);
  ScanResources(handle);
  EXPECT_EQ(g_brush_set.shapes[0], 0x5A);
  EXPECT_EQ(g_brush_set.shapes[kBrushSetBytes - 1], 0x5A);
  EXPECT_STREQ(MessageText(0), "Bonjour");
  EXPECT_EQ(MessageText(1), cancel) << "no NUL in the slot's 42 bytes";
  EXPECT_EQ(MessageText(15), yes) << "not 43 bytes long";
  // The fixture does not reset the message table, so slot 0 is given a plain text again in place
  // of Bonjour.
  ReplaceMessage(0, "Ok");
}

}  // namespace
