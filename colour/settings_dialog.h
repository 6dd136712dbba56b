// Pieces the drawing-settings dialogs share: their button rows, digits-only number fields and
// one-of-several check-box groups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/dialog.h"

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
