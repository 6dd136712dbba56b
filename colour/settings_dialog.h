// Pieces the drawing-settings dialogs share: the window at its fixed place with its title and
// button row, the turns of the dialog loop, digits-only number fields and one-of-several
// check-box groups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/dialog.h"

// A dialog window; positions inside it are given from its inner rectangle's top-left corner.
struct SettingsDialog {
  Window window;
  Rect inner;
  StaticTextControl title;
  int16_t X(int x) const { return static_cast<int16_t>(inner.left + x); }
  int16_t Y(int y) const { return static_cast<int16_t>(inner.top + y); }
};

// Opens the window on the light shade with its buttons along the row 23 pixels above the
// bottom, from x 8 (see AddButtonRow), and the title text of `title_slot` at (title_x, 10).
// False, after a beep, when the window cannot be opened; nothing is drawn then.
bool OpenSettingsDialog(SettingsDialog* dialog, const Rect& inner, uint16_t title_slot,
                        int16_t title_x, ButtonControl* buttons, const uint16_t* label_slots,
                        int button_count);

// One turn of the dialog loop: the keys, then the mouse. 0 while no button is down; otherwise
// the buttons, with the press's point and its hit-test flags.
uint16_t NextPress(SettingsDialog* dialog, Point* point, uint16_t* flags);
// The button a press on a button showed pressed, or null when it only beeped.
Control* PressedButton(SettingsDialog* dialog, Point point);

// Buttons labelled with the message slots, left to right from (x, y), each 8 pixels right of
// the one before, appended in this order (so the first answers Enter and the second Esc).
void AddButtonRow(Window* window, ButtonControl* buttons, const uint16_t* label_slots, int count,
                  int16_t x, int16_t y);

// The edit filter of number fields: digits only.
uint16_t DigitFilter(uint16_t key);

// Writes `value` with "%u" into the field's buffer of `size` bytes, keeps the cursor within
// the new text and redraws the field.
void ShowFieldNumber(EditFieldControl* field, size_t size, unsigned value);

// The group's clicked box is switched on and the one that was on is switched off, both
// redrawn. Returns the index of the box now on (the old one when `clicked` is not in the group).
int SelectInGroup(CheckBoxControl* boxes, int count, int on, const Control* clicked);
