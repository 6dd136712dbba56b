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

struct Driver {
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

Driver driver;

int16_t Clamp(int value, int16_t low, int16_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int16_t>(value);
}

// Moves the pointer inside the range. Only the pointer changes: video memory never holds it.
void MoveTo(int x, int y) {
  driver.x = Clamp(x, driver.min_x, driver.max_x);
  driver.y = Clamp(y, driver.min_y, driver.max_y);
}

void PointerLooksDifferent() { ++driver.pointer_changes; }

}  // namespace

uint16_t Reset() {
  if (!driver.present) return 0;
  bool was_visible = PointerVisible();
  driver.hide_counter = -1;
  driver.min_x = 0;
  driver.max_x = kScreenMaxX;
  driver.min_y = 0;
  driver.max_y = kScreenMaxY;
  driver.shape = kDefaultShape;
  driver.wheel = 0;
  MoveTo(vga::kScreenWidth / 2, vga::kScreenHeight / 2);
  if (was_visible) PointerLooksDifferent();
  return 0xFFFF;
}

void Show() {
  if (driver.hide_counter >= 0) return;
  ++driver.hide_counter;
  if (driver.hide_counter == 0) PointerLooksDifferent();
}

void Hide() {
  if (driver.hide_counter == 0) PointerLooksDifferent();
  --driver.hide_counter;
}

uint16_t Query(int16_t* x, int16_t* y) {
  HostIdle();
  ++driver.queries;
  *x = driver.x;
  *y = driver.y;
  const int wheel = driver.wheel < -128 ? -128 : driver.wheel > 127 ? 127 : driver.wheel;
  driver.wheel = 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(wheel) << 8) | (driver.buttons & 7));
}

void SetPosition(int16_t x, int16_t y) {
  MoveTo(x, y);
  Host().pointer_moved(driver.x, driver.y);
}

// Functions 7 and 8 accept the limits in either order and pull the pointer inside at once.
void SetHorizontalRange(int16_t min_x, int16_t max_x) {
  if (min_x > max_x) {
    int16_t swap = min_x;
    min_x = max_x;
    max_x = swap;
  }
  driver.min_x = min_x;
  driver.max_x = max_x;
  MoveTo(driver.x, driver.y);
}

void SetVerticalRange(int16_t min_y, int16_t max_y) {
  if (min_y > max_y) {
    int16_t swap = min_y;
    min_y = max_y;
    max_y = swap;
  }
  driver.min_y = min_y;
  driver.max_y = max_y;
  MoveTo(driver.x, driver.y);
}

void SetPointerShape(const PointerShape& shape) {
  driver.shape = shape;
  PointerLooksDifferent();
}

bool PointerVisible() { return driver.present && driver.hide_counter == 0; }

int HideCounter() { return driver.hide_counter; }

const PointerShape& CurrentShape() { return driver.shape; }

void CurrentPosition(int16_t* x, int16_t* y) {
  *x = driver.x;
  *y = driver.y;
}

uint64_t QueryCount() { return driver.queries; }

uint64_t PointerChangeCount() { return driver.pointer_changes; }

void HostMouseInput(int x, int y, uint16_t buttons) {
  MoveTo(x, y);
  driver.buttons = buttons & 7;
}

void HostWheel(int notches) {
  if (driver.present) driver.wheel += notches;
}

void SetPresent(bool present) { driver.present = present; }

}  // namespace mouse
