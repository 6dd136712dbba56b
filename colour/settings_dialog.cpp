/*
 * Builds the window, title and button row a settings dialog starts with, and supplies the steps of
 * its loop and the handling of its number fields and check boxes. After OpenSettingsDialog
 * succeeds, a caller takes presses from NextPress and hands the point of one that hit a button to
 * PressedButton. The dialog and the button array belong to the caller.
 */
#include "colour/settings_dialog.h"

#include <cstdio>
#include <cstring>

#include "ui/input.h"
#include "ui/message_table.h"

void AddButtonRow(Window* window, ButtonControl* buttons, const uint16_t* label_slots, int count,
                  int16_t x, int16_t y) {
  for (int i = 0; i < count; ++i) {
    const char* label = MessageText(label_slots[i]);
    // A button is placed from the right edge SetButtonRect gave the one before, so the rectangles
    // must be set in order.
    const int16_t left = i == 0 ? x : static_cast<int16_t>(buttons[i - 1].rect.right + 8);
    SetButtonRect(&buttons[i].rect, label, left, y);
    AddButton(window, &buttons[i], label, kEnabled);
  }
}

bool OpenSettingsDialog(SettingsDialog* dialog, const Rect& inner, uint16_t title_slot,
                        int16_t title_x, ButtonControl* buttons, const uint16_t* label_slots,
                        int button_count) {
  dialog->inner = inner;
  if (!OpenWindow(&dialog->window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  AddButtonRow(&dialog->window, buttons, label_slots, button_count, dialog->X(8),
               static_cast<int16_t>(inner.bottom - 23));
  AddStaticText(&dialog->window, &dialog->title, dialog->X(title_x), dialog->Y(10),
                MessageText(title_slot), kEnabled);
  return true;
}

uint16_t NextPress(SettingsDialog* dialog, Point* point, uint16_t* flags) {
  DialogKeys(&dialog->window);
  const uint16_t buttons = PollMouse(point);
  if (buttons != 0) *flags = HitTest(*point, &dialog->window);
  return buttons;
}

Control* PressedButton(SettingsDialog* dialog, Point point) {
  return PressButton(FindButton(&dialog->window, point));
}

uint16_t DigitFilter(uint16_t key) { return key >= '0' && key <= '9' ? key : 0; }

void ShowFieldNumber(EditFieldControl* field, size_t size, unsigned value) {
  std::snprintf(field->text, size, "%u", value);
  const auto length = static_cast<int16_t>(std::strlen(field->text));
  // A shorter number can leave the cursor past its end: at 3 when the text becomes "16", it moves
  // back to 2.
  if (field->cursor > length) field->cursor = length;
  DrawEditField(field);
}

int SelectInGroup(CheckBoxControl* boxes, int count, int on, const Control* clicked) {
  for (int i = 0; i < count; ++i) {
    if (clicked != &boxes[i].header) continue;
    // A click on the box already on changes and redraws nothing. Otherwise on must be a valid
    // index, as boxes[on] is written unchecked.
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
