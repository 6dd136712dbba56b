#include "printing/progress_box.h"

#include <cstring>

#include "platform/graphics.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr int kHalfWidth = 95;
constexpr int kHalfHeight = 41;
constexpr int kBarBlocks = 20;
constexpr char kBlock = '\xDB';

struct Box {
  Window window;
  Rect inner;
  bool open;
  int blocks;  // drawn last
};

Box box = {};

int16_t At(int16_t origin, int offset) { return static_cast<int16_t>(origin + offset); }

}  // namespace

bool OpenProgressBox(const char* message) {
  box.open = false;
  box.blocks = 0;
  const int centre_x = (getmaxx() + 1) / 2;
  const int centre_y = (getmaxy() + 1) / 2;
  SetRect(&box.inner, static_cast<int16_t>(centre_x - kHalfWidth),
          static_cast<int16_t>(centre_y - kHalfHeight), static_cast<int16_t>(centre_x + kHalfWidth),
          static_cast<int16_t>(centre_y + kHalfHeight));
  if (!OpenWindow(&box.window, box.inner, kDialogStyle)) return false;
  box.open = true;
  const int16_t left = box.inner.left;
  const int16_t top = box.inner.top;
  const int ink = g_interface_colours[kInk];
  const int shade = g_interface_colours[kLightShade];
  DrawText(At(left, 8), At(top, 10), MessageText(kMsgWait), ink, shade);
  DrawText(At(left, 8), At(top, 26), message, ink, shade);
  DrawSunkenFrame(At(left, 7), At(top, 37), At(left, 183), At(top, 52));
  DrawText(At(left, 8), At(top, 58), MessageText(kMsgHitEscToAbortWait), ink, shade);
  return true;
}

void UpdateProgressBox(uint32_t row, uint32_t total) {
  if (!box.open || total == 0) return;
  uint32_t blocks = static_cast<uint32_t>(static_cast<uint64_t>(row) * (kBarBlocks + 1) / total);
  if (blocks > kBarBlocks) blocks = kBarBlocks;
  if (static_cast<int>(blocks) == box.blocks) return;
  box.blocks = static_cast<int>(blocks);
  char bar[kBarBlocks + 1];
  std::memset(bar, kBlock, blocks);
  bar[blocks] = '\0';
  DrawText(At(box.inner.left, 15), At(box.inner.top, 41), bar, g_interface_colours[kDarkShade],
           g_interface_colours[kLightShade]);
}

void CloseProgressBox() {
  if (box.open) CloseWindow(&box.window);
  box.open = false;
}
