#include "colour/grid.h"

#include <cstdio>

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

uint16_t GridSpacing(const char* text, uint16_t current) {
  const uint16_t typed = FieldNumber(text);
  if (typed == 0) return current;
  return typed > kLargestGridSpacing ? kLargestGridSpacing : typed;
}

bool GridSetup() {
  if (!g_document_open) return false;
  Window window;
  const Rect inner = {56, 56, 280, 162};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  const auto at_x = [&](int x) { return static_cast<int16_t>(inner.left + x); };
  const auto at_y = [&](int y) { return static_cast<int16_t>(inner.top + y); };

  ButtonControl ok;
  const uint16_t slots[] = {kMsgOk};
  AddButtonRow(&window, &ok, slots, 1, at_x(8), static_cast<int16_t>(inner.bottom - 23));
  StaticTextControl title;
  AddStaticText(&window, &title, at_x(8), at_y(10), MessageText(kMsgSetGridSize), kEnabled);
  DrawSunkenFrame(at_x(8), at_y(28), static_cast<int16_t>(inner.right - 8), at_y(70));

  char width_text[kSpacingBytes];
  char height_text[kSpacingBytes];
  std::snprintf(width_text, sizeof width_text, "%d", g_grid_width);
  std::snprintf(height_text, sizeof height_text, "%d", g_grid_height);
  EditFieldControl width_field;
  EditFieldControl height_field;
  AddEditField(&window, &width_field, at_x(16), at_y(38), kSpacingBytes, width_text, DigitFilter,
               kEnabled);
  AddEditField(&window, &height_field, at_x(16), at_y(54), kSpacingBytes, height_text, DigitFilter,
               kEnabled);
  StaticTextControl horizontal;
  StaticTextControl vertical;
  AddStaticText(&window, &horizontal, static_cast<int16_t>(width_field.box.right + 16),
                static_cast<int16_t>(width_field.y + 2), MessageText(kMsgHorizontal), kEnabled);
  AddStaticText(&window, &vertical, static_cast<int16_t>(height_field.box.right + 16),
                static_cast<int16_t>(height_field.y + 2), MessageText(kMsgVertical), kEnabled);

  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    const uint16_t flags = HitTest(point, &window);
    if (flags & kHitButton) {
      if (PressButton(FindButton(&window, point)) == &ok.header) break;
    } else if (flags & kHitEditField) {
      auto* field = reinterpret_cast<EditFieldControl*>(FindEditField(&window, point));
      if (field && ActivateEditField(field)) DrawEditField(field);
    } else {
      Beep();
    }
  }
  CloseWindow(&window);
  g_grid_width = GridSpacing(width_text, g_grid_width);
  g_grid_height = GridSpacing(height_text, g_grid_height);
  return true;
}
