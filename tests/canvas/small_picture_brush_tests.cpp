// The brush and the revert brush on a picture smaller than the brush: the stamps stay inside the
// drawing area, and the menu bar, the desktop and the frame around the picture keep their
// pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brushes/brush_set.h"
#include "canvas/canvas.h"
#include "canvas/tool_palette.h"
#include "colour/colours.h"
#include "imagestore/image_store.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "tests/canvas/screen_fixture.h"
#include "tests/support/played_input.h"

namespace {

constexpr int kStored = 5;    // every pixel of the picture
constexpr int kPending = 15;  // the drawing area on the screen before the stroke
constexpr int kPaint = 0;     // the foreground colour

TEST(SmallPictureBrush, StampsAndRevertedPixelsStayInsideTheDrawingArea) {
  const ConfigBlock saved_config = g_config;
  const BrushSet saved_brushes = g_brush_set;
  struct Case {
    const char* name;
    int width, height;  // of the picture
    int tool;
    int inside;  // what the drawing area holds afterwards
  };
  const Case cases[] = {
      {"brush, narrower and lower", 9, 5, kBrushTool, kPaint},
      {"brush, lower only", 40, 5, kBrushTool, kPaint},
      {"brush, narrower only", 9, 40, kBrushTool, kPaint},
      {"revert brush, narrower and lower", 9, 5, kRevertBrushTool, kStored},
      {"revert brush, lower only", 40, 5, kRevertBrushTool, kStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit_test::PowerOnScreen();
    g_config.image_memory = 1;
    ChooseBackend(1, g_config.conventional_reserve_kb);
    const auto plane_row = static_cast<uint16_t>((c.width + 7) / 8);
    ImageBuffer* picture =
        AllocatePicture(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height), plane_row,
                        static_cast<uint16_t>(4 * plane_row), 4, 0);
    ASSERT_NE(picture, nullptr);
    std::vector<uint8_t> row(picture->stride);
    for (int x = 0; x < c.width; ++x)
      canvas_test::PutRowPixel(row.data(), 4, plane_row, x, kStored);
    for (int y = 0; y < c.height; ++y) WriteRow(picture, row.data(), y);
    ASSERT_TRUE(SetUpCanvas(picture));
    g_document_open = 0xFF;
    SetCanvasMode(kWindowedMode);

    // A 16 x 16 brush with every pixel set.
    std::memset(g_brush_set.shapes, 0, kBrushSetBytes);
    g_brush_set.shapes[0] = 15;
    g_brush_set.shapes[2] = 15;
    std::memset(g_brush_set.shapes + 4, 0xFF, 32);
    g_brush_set.current = 0;
    SetForegroundColour(kPaint);
    SelectTool(c.tool);

    const Rect area = CanvasDrawingArea();
    ASSERT_EQ(area.right - area.left + 1, c.width);
    canvas_test::PaintScreen();
    for (int y = area.top; y <= area.bottom; ++y)
      for (int x = area.left; x <= area.right; ++x) vga::SetPixelDirect(x, y, kPending);

    // Pressed and released without moving, two pixels inside the drawing area's corner.
    const Point press = {static_cast<int16_t>(area.left + 2), static_cast<int16_t>(area.top + 2)};
    toolkit_test::PlayInput({"move " + std::to_string(press.x) + " " + std::to_string(press.y),
                             "down", "nop", "nop", "up"});
    RunTool(press, 1);

    // Along a side the brush fits in, the stamp covers its 16 pixels from the press point; along
    // a shorter side it covers the whole drawing area.
    const auto covered = [](int v, int first, int last) {
      return last - first + 1 < 16 ? v >= first && v <= last : v >= first + 2 && v < first + 18;
    };
    int wrong = 0;
    for (int y = 0; y < vga::kScreenHeight; ++y)
      for (int x = 0; x < vga::kScreenWidth; ++x) {
        const bool inside = x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
        const bool stamped = covered(x, area.left, area.right) && covered(y, area.top, area.bottom);
        const int expected = !inside ? canvas_test::Pattern(x, y) : stamped ? c.inside : kPending;
        if (vga::PixelAt(x, y) != expected && wrong++ == 0)
          ADD_FAILURE() << "(" << x << ", " << y << ") is " << int{vga::PixelAt(x, y)} << ", not "
                        << expected;
      }
    EXPECT_EQ(wrong, 0);

    ForgetCurrentTool();
    TearDownCanvas();
    g_document_open = 0;
    FreePicture(picture);
    machine::PowerOff();
  }
  g_brush_set = saved_brushes;
  g_config = saved_config;
}

}  // namespace
