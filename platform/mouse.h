// The mouse driver (interrupt 33h), functions 0, 1, 2, 3, 4, 7, 8 and 9.
//
// The driver keeps a hide counter: it starts hidden (-1); Show raises it by one up to 0,
// Hide lowers it; the pointer is visible only at 0. The pointer is never in video memory: the
// window shows it as its own cursor, built from the same two masks, and shots and the
// presenter compose it on top of the picture.
//
// The host feeds position and buttons with HostMouseInput; every position the program sees
// is limited to the range of functions 7 and 8.
#pragma once

#include <cstdint>

namespace mouse {

struct PointerShape {
  uint16_t screen_mask[16];  // ANDed with the screen, row 0 first, bit 15 leftmost
  uint16_t cursor_mask[16];  // then XORed
  int16_t hot_x, hot_y;
};

uint16_t Reset();  // function 0: FFFFh when a mouse is present, 0 when none (see SetPresent)
void Show();       // function 1
void Hide();       // function 2
// Function 3: position (CX, DX) and buttons (BL: bit 0 left, bit 1 right, bit 2 middle), and,
// as the wheel-mouse drivers report it, BH: the wheel's notches since the last call (signed,
// positive toward the user), which the call clears. Each call is one idle call of the host:
// the program asks the mouse only where it waits for input.
uint16_t Query(int16_t* x, int16_t* y);
void SetPosition(int16_t x, int16_t y);                 // function 4
void SetHorizontalRange(int16_t min_x, int16_t max_x);  // function 7
void SetVerticalRange(int16_t min_y, int16_t max_y);    // function 8
void SetPointerShape(const PointerShape& shape);        // function 9

// For the presenter and the tests.
bool PointerVisible();
int HideCounter();
const PointerShape& CurrentShape();
void CurrentPosition(int16_t* x, int16_t* y);  // without polling the host
// How many times function 3 has answered: the scripted host waits for a query to have
// seen one change of the mouse before it makes the next.
uint64_t QueryCount();
// Grows whenever the pointer's shape, hot spot or visibility changes (not its position).
uint64_t PointerChangeCount();

// Host side: the physical mouse. Positions are clamped to the range.
void HostMouseInput(int x, int y, uint16_t buttons);
void HostWheel(int notches);    // positive toward the user
void SetPresent(bool present);  // a machine without a mouse driver (default: present)

}  // namespace mouse
