#include "colour/settings_dialog.h"

#include <cstdio>
#include <cstring>

#include "ui/message_table.h"

void AddButtonRow(Window* window, ButtonControl* buttons, const uint16_t* label_slots, int count,
                  int16_t x, int16_t y) {
  for (int i = 0; i < count; ++i) {
    const char* label = MessageText(label_slots[i]);
    const int16_t left = i == 0 ? x : static_cast<int16_t>(buttons[i - 1].rect.right + 8);
    SetButtonRect(&buttons[i].rect, label, left, y);
    AddButton(window, &buttons[i], label, kEnabled);
  }
}

uint16_t DigitFilter(uint16_t key) { return key >= '0' && key <= '9' ? key : 0; }

void ShowFieldNumber(EditFieldControl* field, size_t size, unsigned value) {
  std::snprintf(field->text, size, "%u", value);
  const auto length = static_cast<int16_t>(std::strlen(field->text));
  if (field->cursor > length) field->cursor = length;
  DrawEditField(field);
}

int SelectInGroup(CheckBoxControl* boxes, int count, int on, const Control* clicked) {
  for (int i = 0; i < count; ++i) {
    if (clicked != &boxes[i].header) continue;
    if (i != on) {
      boxes[on].checked = 0;
      DrawCheckBox(&boxes[on]);
      boxes[i].checked = 0xFF;
      DrawCheckBox(&boxes[i]);
    }
    return i;
  }
  return on;
}
