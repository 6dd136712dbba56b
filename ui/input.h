// The toolkit's only contact with the input devices and the speaker: the pointer, mouse
// polling, the two pointer shapes, keys through the key filter, and the error beep.
//
// Key codes: an ordinary key read with ReadKey is its character (1..255); an extended key is
// its scan code * 256 (Home 4700h, Left 4B00h, Alt+1 7800h). PeekKey returns the BIOS form
// (scan code * 256 + character).
#pragma once

#include <cstdint>

struct Point {
  int16_t x, y;
};

// The press a dialog's keyboard handler posts; (-1, -1) when none.
extern Point g_posted_press;

using KeyFilter = uint16_t (*)(uint16_t key);

// The Alt+letter and Alt+digit codes and their characters, ending with key FFFFh.
struct AltKey {
  uint16_t key;
  uint16_t character;
};
extern const AltKey kAltKeyTable[];

uint16_t ResetMouse();  // 0 when there is no mouse driver
void ShowPointer();
void HidePointer();
// Buttons (bit 0 left, bit 1 right) and the position; a posted press comes first, once, as a
// left press at the posted point.
uint16_t PollMouse(Point* point);
// The wheel's notches the last PollMouse reported (positive toward the user), as wheel-mouse
// drivers count them; 0 after a posted press. A loop that scrolls reads it after its poll;
// every other loop leaves it, and the next poll replaces it.
int WheelNotches();
void MousePosition(Point* point);
uint16_t MouseButtons();
void SetMousePosition(Point point);
void SetMouseRange(int16_t min_x, int16_t min_y, int16_t max_x, int16_t max_y);
void SetBusyPointer();
void SetArrowPointer();

bool KeyWaiting();
uint16_t PeekKey();
// One key through the key filter; 0 when the filter consumed it.
uint16_t ReadKey();
void SetKeyFilter(KeyFilter filter);
// Reads away every key typed so far, past the key filter: a question that guards the user's
// work calls it when it appears, so that no key typed before can answer it.
void DiscardTypedKeys();

// 220 Hz for 5 ms, then waits until the mouse buttons are released.
void Beep();
