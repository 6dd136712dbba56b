/*
 * Keeps the grid switch and its two spacings, and lets two menu commands change them. ToggleGrid
 * flips the switch and the menu mark together. GridSetup edits text copies of the spacings in a
 * dialog and converts them with GridSpacing after Ok, so the globals do not change while the
 * dialog is open. A new spacing leaves the switch as it is.
 */
#include "colour/grid.h"

#include <cstdio>
#include <initializer_list>

#include "colour/colours.h"
#include "colour/settings_dialog.h"
#include "shell/program_state.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_table.h"
#include "ui/window.h"

uint8_t g_grid_on = 0;
uint16_t g_grid_width = 8;
uint16_t g_grid_height = 8;

namespace {
constexpr uint16_t kFreshSpacing = 8;
constexpr int kSpacingBytes = 6;  // five digits and the NUL
}  // namespace

void ResetGrid() {
  g_grid_on = 0;
  g_grid_width = kFreshSpacing;
  g_grid_height = kFreshSpacing;
}

bool ToggleGrid(MenuItem* item) {
  if (!g_document_open) return false;
  g_grid_on = g_grid_on ? 0 : 0xFF;
  item->mark = g_grid_on ? kMarkChecked : kMarkEnabled;
  return true;
}

// FieldNumber stops at 65535 instead of wrapping, so "65540" ends up as 32 and not as 4.
uint16_t GridSpacing(const char* text, uint16_t current) {
  const uint16_t typed = FieldNumber(text);
  if (typed == 0) return current;
  return typed > kLargestGridSpacing ? kLargestGridSpacing : typed;
}

bool GridSetup() {
  if (!g_document_open) return false;
  SettingsDialog dialog;
  ButtonControl ok;
  const uint16_t slots[] = {kMsgOk};
  if (!OpenSettingsDialog(&dialog, {56, 56, 280, 162}, kMsgSetGridSize, 8, &ok, slots, 1))
    return false;
  Window* window = &dialog.window;
  DrawSunkenFrame(dialog.X(8), dialog.Y(28), static_cast<int16_t>(dialog.inner.right - 8),
                  dialog.Y(70));

  // The fields start with the present spacings, so Ok without any typing stores the same values
  // again.
  char width_text[kSpacingBytes];
  char height_text[kSpacingBytes];
  std::snprintf(width_text, sizeof width_text, "%d", g_grid_width);
  std::snprintf(height_text, sizeof height_text, "%d", g_grid_height);
  EditFieldControl width_field;
  EditFieldControl height_field;
  StaticTextControl horizontal;
  StaticTextControl vertical;
  struct Spacing {
    EditFieldControl* field;
    char* text;
    StaticTextControl* label;
    uint16_t label_slot;
    int y;
  };
  // The label's position is taken from the field's box, so the field has to be added first.
  for (const Spacing& s : {Spacing{&width_field, width_text, &horizontal, kMsgHorizontal, 38},
                           Spacing{&height_field, height_text, &vertical, kMsgVertical, 54}}) {
    AddEditField(window, s.field, dialog.X(16), dialog.Y(s.y), kSpacingBytes, s.text, DigitFilter,
                 kEnabled);
    // The label 16 pixels right of the field's box, 2 pixels below its top.
    AddStaticText(window, s.label, static_cast<int16_t>(s.field->box.right + 16),
                  static_cast<int16_t>(s.field->y + 2), MessageText(s.label_slot), kEnabled);
  }

  for (;;) {
    Point point;
    uint16_t flags;
    if (NextPress(&dialog, &point, &flags) == 0) continue;
    if (flags & kHitButton) {
      if (PressedButton(&dialog, point) == &ok.header) break;
    } else if (flags & kHitEditField) {
      auto* field = As<EditFieldControl>(FindEditField(window, point));
      if (field && ActivateEditField(field)) DrawEditField(field);
    } else {
      Beep();
    }
  }
  CloseWindow(window);
  // The typed text is read from the local buffers handed to AddEditField, which outlive the
  // window. Each direction falls back to its own old value: "0" and "12" change the height alone.
  g_grid_width = GridSpacing(width_text, g_grid_width);
  g_grid_height = GridSpacing(height_text, g_grid_height);
  return true;
}
