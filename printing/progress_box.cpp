/*
 * Draws a centred dialog with three texts and a bar that grows as rows are done. One file-wide
 * state serves a single box at a time: opening resets it, updating redraws the bar when its block
 * count changes, and closing releases the window. The open flag decides whether the last two act.
 */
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

struct State {
  Window window = {};
  Rect inner = {};
  bool open = false;
  int blocks = 0;  // drawn last
};

State state;

int16_t At(int16_t origin, int offset) { return static_cast<int16_t>(origin + offset); }

}  // namespace

bool OpenProgressBox(const char* message) {
  // Cleared before the window is tried, so a failed open leaves the later calls nothing to act on.
  state.open = false;
  state.blocks = 0;
  const int centre_x = (getmaxx() + 1) / 2;
  const int centre_y = (getmaxy() + 1) / 2;
  SetRect(&state.inner, static_cast<int16_t>(centre_x - kHalfWidth),
          static_cast<int16_t>(centre_y - kHalfHeight), static_cast<int16_t>(centre_x + kHalfWidth),
          static_cast<int16_t>(centre_y + kHalfHeight));
  if (!OpenWindow(&state.window, state.inner, kDialogStyle)) return false;
  state.open = true;
  const int16_t left = state.inner.left;
  const int16_t top = state.inner.top;
  const int ink = g_interface_colours[kInk];
  const int shade = g_interface_colours[kLightShade];
  DrawText(At(left, 8), At(top, 10), MessageText(kMsgWait), ink, shade);
  DrawText(At(left, 8), At(top, 26), message, ink, shade);
  DrawSunkenFrame(At(left, 7), At(top, 37), At(left, 183), At(top, 52));
  DrawText(At(left, 8), At(top, 58), MessageText(kMsgHitEscToAbortWait), ink, shade);
  return true;
}

void UpdateProgressBox(uint32_t row, uint32_t total) {
  if (!state.open || total == 0) return;
  // The factor 21 lets the full bar show during the last rows: of 200, row 10 gives 210 / 200 = 1
  // and row 199 gives 4179 / 200 = 20. A 64-bit product cannot wrap.
  uint32_t blocks = static_cast<uint32_t>(static_cast<uint64_t>(row) * (kBarBlocks + 1) / total);
  // A row equal to the total gives 21, one more than the buffer holds beside its NUL.
  if (blocks > kBarBlocks) blocks = kBarBlocks;
  if (static_cast<int>(blocks) == state.blocks) return;
  state.blocks = static_cast<int>(blocks);
  char bar[kBarBlocks + 1];
  std::memset(bar, kBlock, blocks);
  bar[blocks] = '\0';
  DrawText(At(state.inner.left, 15), At(state.inner.top, 41), bar, g_interface_colours[kDarkShade],
           g_interface_colours[kLightShade]);
}

void CloseProgressBox() {
  if (state.open) CloseWindow(&state.window);
  state.open = false;
}
