/*
 * Passes pointer, key and speaker requests to the platform layer and adds the state the toolkit
 * needs on top. The mouse queries here go through QueryMouse, which saves wheel notches until
 * PollMouse collects them. PollMouse also delivers a posted press ahead of the real mouse, so a
 * key can act as a click. ReadKey folds extended keys into one code before the key filter sees
 * them.
 */
#include "ui/input.h"

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/timer.h"

Point g_posted_press = {-1, -1};

const AltKey kAltKeyTable[] = {
    {0x1000, 'Q'}, {0x1100, 'W'}, {0x1200, 'E'}, {0x1300, 'R'}, {0x1400, 'T'}, {0x1500, 'Y'},
    {0x1600, 'U'}, {0x1700, 'I'}, {0x1800, 'O'}, {0x1900, 'P'}, {0x1E00, 'A'}, {0x1F00, 'S'},
    {0x2000, 'D'}, {0x2100, 'F'}, {0x2200, 'G'}, {0x2300, 'H'}, {0x2400, 'J'}, {0x2500, 'K'},
    {0x2600, 'L'}, {0x2C00, 'Z'}, {0x2D00, 'X'}, {0x2E00, 'C'}, {0x2F00, 'V'}, {0x3000, 'B'},
    {0x3100, 'N'}, {0x3200, 'M'}, {0x7800, '1'}, {0x7900, '2'}, {0x7A00, '3'}, {0x7B00, '4'},
    {0x7C00, '5'}, {0x7D00, '6'}, {0x7E00, '7'}, {0x7F00, '8'}, {0x8000, '9'}, {0x8100, '0'},
    {0xFFFF, 0},
};

namespace {

struct State {
  // Null lets keys through unchanged.
  KeyFilter key_filter = nullptr;
};
State state;
// Notches the driver reported to queries other than PollMouse wait for the next PollMouse.
int wheel_unreported = 0;
// Kept apart from wheel_unreported, so reading it does not use it up.
int wheel_notches = 0;

// Function 3, keeping the wheel's notches it reports.
uint16_t QueryMouse(Point* point) {
  const uint16_t reply = mouse::Query(&point->x, &point->y);
  // The high byte is a signed notch count: a reply of FF01h adds -1 and returns 1, the left
  // button.
  wheel_unreported += static_cast<int8_t>(reply >> 8);
  return reply & 0xFF;
}

// The two pointers in the driver's format: screen mask, cursor mask, hot spot.
const mouse::PointerShape kBusyPointer = {
    {0x0000, 0x0000, 0x0000, 0x8001, 0xC003, 0xE007, 0xF00F, 0xE007, 0xC003, 0x8001, 0x0000, 0x0000,
     0x0000, 0x0000, 0xFFFF, 0xFFFF},
    {0x0000, 0x7FFE, 0x6006, 0x300C, 0x1818, 0x0C30, 0x0660, 0x03C0, 0x0660, 0x0C30, 0x1998, 0x33CC,
     0x67E6, 0x7FFE, 0x0000, 0x0000},
    7,
    7};
const mouse::PointerShape kArrowPointer = {
    {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF, 0x10FF,
     0x30FF, 0xF87F, 0xF87F, 0xFC7F},
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600,
     0x0600, 0x0300, 0x0300, 0x0000},
    0,
    0};

}  // namespace

uint16_t ResetMouse() { return mouse::Reset(); }
void ShowPointer() { mouse::Show(); }
void HidePointer() { mouse::Hide(); }

uint16_t PollMouse(Point* point) {
  // Cleared first, so the early return for a posted press reports no notches; those still
  // unreported wait for the next real poll.
  wheel_notches = 0;
  if (g_posted_press.x != -1 && g_posted_press.y != -1) {
    *point = g_posted_press;
    // Cleared before returning, or loops that wait for the release would never end.
    g_posted_press = {-1, -1};
    return 1;
  }
  uint16_t buttons = QueryMouse(point);
  wheel_notches = wheel_unreported;
  wheel_unreported = 0;
  // Only the left and right buttons count, so a middle button held alone reads as released.
  return buttons & 3;
}

int WheelNotches() { return wheel_notches; }

// Reads the real pointer and leaves a posted press waiting for PollMouse.
void MousePosition(Point* point) { QueryMouse(point); }

uint16_t MouseButtons() {
  Point point;
  return QueryMouse(&point) & 3;
}

void SetMousePosition(Point point) { mouse::SetPosition(point.x, point.y); }

void SetMouseRange(int16_t min_x, int16_t min_y, int16_t max_x, int16_t max_y) {
  mouse::SetHorizontalRange(min_x, max_x);
  mouse::SetVerticalRange(min_y, max_y);
}

void SetBusyPointer() { mouse::SetPointerShape(kBusyPointer); }
void SetArrowPointer() { mouse::SetPointerShape(kArrowPointer); }

bool KeyWaiting() { return keyboard::KeyWaiting(); }
uint16_t PeekKey() { return keyboard::PeekKey(); }

void DiscardTypedKeys() { keyboard::Flush(); }

uint16_t ReadKey() {
  uint16_t key = keyboard::DirectConsoleInput();
  // DOS delivers an extended key as a 0 and then its scan code: Alt+Q arrives as 0, 10h and
  // becomes 1000h.
  if (key == 0) key = static_cast<uint16_t>(keyboard::DirectConsoleInput() << 8);
  return state.key_filter ? state.key_filter(key) : key;
}

void SetKeyFilter(KeyFilter filter) { state.key_filter = filter; }

void Beep() {
  timer::Sound(220);
  timer::Delay(5);
  timer::NoSound();
  // The wait goes through PollMouse, so it also uses up a posted press.
  Point point;
  while (PollMouse(&point) != 0) {
  }
}
