// The airbrush with a radius of 0 in the settings block: every dot lands at the pointer
// instead of dividing by zero.
#include <gtest/gtest.h>

#include "canvas/canvas.h"
#include "canvas/tool_palette.h"
#include "colour/colours.h"
#include "imagestore/image_store.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "tests/support/played_input.h"

namespace {

TEST(Airbrush, RadiusZeroSpraysAtThePointer) {
  const ConfigBlock saved = g_config;
  toolkit_test::PowerOnScreen();
  g_config.image_memory = 1;
  g_config.airbrush_small = 0;
  ChooseBackend(1, g_config.conventional_reserve_kb);
  ImageBuffer* picture = AllocatePicture(640, 480, 80, 320, 4, 0);
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(SetUpCanvas(picture));
  g_document_open = 0xFF;
  SetCanvasMode(kWindowedMode);
  SelectTool(kAirbrushTool);
  const Rect area = CanvasDrawingArea();
  for (int y = area.top; y <= area.bottom; ++y)
    for (int x = area.left; x <= area.right; ++x) vga::SetPixelDirect(x, y, 15);
  SetForegroundColour(0);
  ASSERT_EQ(LineWidth(), 1);  // the small radius

  // The played pointer rests at (320, 240) with the button down for a few polls.
  toolkit_test::PlayInput({"down", "nop", "nop", "nop", "up"});
  RunTool(Point{320, 240}, 1);
  for (int y = area.top; y <= area.bottom; ++y)
    for (int x = area.left; x <= area.right; ++x)
      ASSERT_EQ(vga::PixelAt(x, y), x == 320 && y == 240 ? 0 : 15) << x << ", " << y;

  ForgetCurrentTool();
  TearDownCanvas();
  g_document_open = 0;
  FreePicture(picture);
  machine::PowerOff();
  g_config = saved;
}

}  // namespace
