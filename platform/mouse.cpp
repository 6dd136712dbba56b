// The mouse driver. The driver's own state is what a program can observe through interrupt
// 33h: the hide counter, the position limited to the range, the buttons and the graphics
// pointer. The host feeds the physical mouse with HostMouseInput; the presenter draws the
// pointer from CurrentShape and CurrentPosition whenever PointerVisible says so.
#include "platform/mouse.h"

#include "platform/host_link.h"
#include "platform/vga.h"

namespace mouse {
namespace {

// The driver's default graphics pointer after a reset: an arrow with its tip at (0, 0).
constexpr PointerShape kDefaultShape = {
    {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF, 0x10FF,
     0x30FF, 0xF87F, 0xF87F, 0xFC7F},
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600,
     0x0600, 0x0300, 0x0300, 0x0000},
    0,
    0};

constexpr int16_t kScreenMaxX = vga::kScreenWidth - 1;
constexpr int16_t kScreenMaxY = vga::kScreenHeight - 1;

struct State {
  bool present = true;
  int hide_counter = -1;
  int16_t x = vga::kScreenWidth / 2;
  int16_t y = vga::kScreenHeight / 2;
  uint16_t buttons = 0;
  int16_t min_x = 0, max_x = kScreenMaxX;
  int16_t min_y = 0, max_y = kScreenMaxY;
  PointerShape shape = kDefaultShape;
  uint64_t queries = 0;
  int wheel = 0;  // notches since the last function 3
  uint64_t pointer_changes = 0;
};

State state;

int16_t Clamp(int value, int16_t low, int16_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int16_t>(value);
}

// Moves the pointer inside the range. Only the pointer changes: video memory never holds it.
void MoveTo(int x, int y) {
  state.x = Clamp(x, state.min_x, state.max_x);
  state.y = Clamp(y, state.min_y, state.max_y);
}

void PointerLooksDifferent() { ++state.pointer_changes; }

}  // namespace

uint16_t Reset() {
  if (!state.present) return 0;
  bool was_visible = PointerVisible();
  state.hide_counter = -1;
  state.min_x = 0;
  state.max_x = kScreenMaxX;
  state.min_y = 0;
  state.max_y = kScreenMaxY;
  state.shape = kDefaultShape;
  state.wheel = 0;
  MoveTo(vga::kScreenWidth / 2, vga::kScreenHeight / 2);
  if (was_visible) PointerLooksDifferent();
  return 0xFFFF;
}

void Show() {
  if (state.hide_counter >= 0) return;
  ++state.hide_counter;
  if (state.hide_counter == 0) PointerLooksDifferent();
}

void Hide() {
  if (state.hide_counter == 0) PointerLooksDifferent();
  --state.hide_counter;
}

uint16_t Query(int16_t* x, int16_t* y) {
  HostIdle();
  ++state.queries;
  *x = state.x;
  *y = state.y;
  const int wheel = state.wheel < -128 ? -128 : state.wheel > 127 ? 127 : state.wheel;
  state.wheel = 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(wheel) << 8) | (state.buttons & 7));
}

void SetPosition(int16_t x, int16_t y) {
  MoveTo(x, y);
  Host().pointer_moved(state.x, state.y);
}

// Functions 7 and 8 accept the limits in either order and pull the pointer inside at once.
void SetHorizontalRange(int16_t min_x, int16_t max_x) {
  if (min_x > max_x) {
    int16_t swap = min_x;
    min_x = max_x;
    max_x = swap;
  }
  state.min_x = min_x;
  state.max_x = max_x;
  MoveTo(state.x, state.y);
}

void SetVerticalRange(int16_t min_y, int16_t max_y) {
  if (min_y > max_y) {
    int16_t swap = min_y;
    min_y = max_y;
    max_y = swap;
  }
  state.min_y = min_y;
  state.max_y = max_y;
  MoveTo(state.x, state.y);
}

void SetPointerShape(const PointerShape& shape) {
  state.shape = shape;
  PointerLooksDifferent();
}

bool PointerVisible() { return state.present && state.hide_counter == 0; }

int HideCounter() { return state.hide_counter; }

const PointerShape& CurrentShape() { return state.shape; }

void CurrentPosition(int16_t* x, int16_t* y) {
  *x = state.x;
  *y = state.y;
}

uint64_t QueryCount() { return state.queries; }

uint64_t PointerChangeCount() { return state.pointer_changes; }

void HostMouseInput(int x, int y, uint16_t buttons) {
  MoveTo(x, y);
  state.buttons = buttons & 7;
}

void HostWheel(int notches) {
  if (state.present) state.wheel += notches;
}

void SetPresent(bool present) { state.present = present; }

}  // namespace mouse
