/*
 * Holds the current drawing settings in one `state` object that the functions below read and
 * change. The colour setters store what they are given without a range check, so callers must pass
 * valid indexes. SetGradient runs a dialog: it fills the controls from `state`, loops over presses
 * until Ok, and stores an angle as soon as it is picked but the limits after the window has
 * closed. Typed limits go through FieldNumber and then CorrectGradientLimits, so the stored
 * minimum stays below the stored maximum.
 */
#include "colour/colours.h"

#include "colour/settings_dialog.h"
#include "shell/program_state.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr uint16_t kNoColour = 16;

struct State {
  uint16_t foreground = 0;
  uint16_t background = 15;
  GradientSettings gradient;
  int16_t line_width = 1;
};
State state;

// Indexed by item - kFirstLineItem, so it needs one entry per line item, in menu order: item 5
// gives 0, item 7 gives 3 and item 11 gives 11.
constexpr int16_t kLineWidths[] = {0, 1, 3, 5, 7, 9, 11};

// --- Set Gradient ----------------------------------------------------------------------------

constexpr int kAngles = 4;
constexpr int16_t kAngleDegrees[kAngles] = {0, 90, 180, 270};
const char* const kAngleLabels[kAngles] = {"0 degrees", "90 degrees", "180 degrees", "270 degrees"};
constexpr int kLimitBytes = 6;  // five digits and the NUL

// An angle outside the table yields index 0, so the group has a checked box in any case.
int AngleIndex(int16_t angle) {
  for (int i = 0; i < kAngles; ++i)
    if (kAngleDegrees[i] == angle) return i;
  return 0;
}

// Both limit fields read, corrected and written back.
void CorrectLimitFields(EditFieldControl* minimum_field, EditFieldControl* maximum_field,
                        uint16_t* minimum, uint16_t* maximum) {
  *minimum = FieldNumber(minimum_field->text);
  *maximum = FieldNumber(maximum_field->text);
  CorrectGradientLimits(minimum, maximum);
}

}  // namespace

uint16_t ForegroundColour() { return state.foreground; }
uint16_t BackgroundColour() { return state.background; }
void SetForegroundColour(uint16_t colour) { state.foreground = colour; }
void SetBackgroundColour(uint16_t colour) { state.background = colour; }

// `colours` must be at least 1, since 0 would make the background 65535.
void ResetColours(uint16_t colours) {
  state.foreground = 0;
  state.background = static_cast<uint16_t>(colours - 1);
}

void ClearColours() {
  state.foreground = 0;
  state.background = kNoColour;
}

const GradientSettings& Gradient() { return state.gradient; }

void ResetGradient() { state.gradient = GradientSettings{}; }

// The maximum is settled first and is then at least 1, so maximum - 1 cannot wrap below 0. Limits
// of 300 and 500 become 255 and 256; 5 and 0 become 0 and 1.
void CorrectGradientLimits(uint16_t* minimum, uint16_t* maximum) {
  if (*maximum > kFullCoverage) *maximum = kFullCoverage;
  if (*maximum == 0) *maximum = 1;
  if (*minimum >= *maximum) *minimum = static_cast<uint16_t>(*maximum - 1);
}

uint16_t FieldNumber(const char* text) {
  uint32_t value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    value = 10 * value + static_cast<uint32_t>(*c - '0');
    // Checked after each digit, so `value` is at most 65535 before the next multiplication and
    // cannot overflow 32 bits. "70000" reaches 7000, then 70000, and returns 65535.
    if (value > 0xFFFF) return 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

bool SetGradient() {
  if (!g_document_open) return false;
  SettingsDialog dialog;
  ButtonControl ok;
  const uint16_t slots[] = {kMsgOk};
  if (!OpenSettingsDialog(&dialog, {48, 48, 260, 246}, kMsgSetGradient, 16, &ok, slots, 1))
    return false;
  Window* window = &dialog.window;
  const auto frame_right = static_cast<int16_t>(dialog.inner.right - 8);

  DrawSunkenFrame(dialog.X(8), dialog.Y(28), frame_right, dialog.Y(108));
  CheckBoxControl boxes[kAngles];
  int angle = AngleIndex(state.gradient.angle);
  for (int i = 0; i < kAngles; ++i)
    AddCheckBox(window, &boxes[i], dialog.X(16), dialog.Y(34 + 20 * i), kAngleLabels[i],
                i == angle ? 0xFF : 0, kEnabled);

  DrawSunkenFrame(dialog.X(8), dialog.Y(122), frame_right, dialog.Y(164));
  StaticTextControl minimum_label;
  StaticTextControl maximum_label;
  AddStaticText(window, &minimum_label, dialog.X(16), dialog.Y(130), MessageText(kMsgMinimum),
                kEnabled);
  AddStaticText(window, &maximum_label, dialog.X(16), dialog.Y(150), MessageText(kMsgMaximum),
                kEnabled);
  char minimum_text[kLimitBytes] = "";
  char maximum_text[kLimitBytes] = "";
  EditFieldControl minimum_field;
  EditFieldControl maximum_field;
  AddEditField(window, &minimum_field, dialog.X(88), dialog.Y(130), kLimitBytes, minimum_text,
               DigitFilter, kEnabled);
  AddEditField(window, &maximum_field, dialog.X(88), dialog.Y(150), kLimitBytes, maximum_text,
               DigitFilter, kEnabled);
  ShowFieldNumber(&minimum_field, kLimitBytes, state.gradient.minimum);
  ShowFieldNumber(&maximum_field, kLimitBytes, state.gradient.maximum);

  uint16_t minimum = 0;
  uint16_t maximum = 0;
  for (;;) {
    Point point;
    uint16_t flags;
    if (NextPress(&dialog, &point, &flags) == 0) continue;
    if (flags & kHitButton) {
      if (PressedButton(&dialog, point) == &ok.header) break;
    } else if (flags & kHitCheckBox) {
      auto* box = As<CheckBoxControl>(FindCheckBox(window, point));
      if (!box) continue;
      PressCheckBox(box);
      angle = SelectInGroup(boxes, kAngles, angle, &box->header);
      // Takes effect at once: the dialog has no Cancel button that would have to undo it.
      state.gradient.angle = kAngleDegrees[angle];
    } else if (flags & kHitEditField) {
      auto* field = As<EditFieldControl>(FindEditField(window, point));
      if (field) ActivateEditField(field);
      // A new maximum can push the minimum down, so both fields are shown again: a minimum of 80
      // becomes 49 when the maximum is typed as 50.
      CorrectLimitFields(&minimum_field, &maximum_field, &minimum, &maximum);
      ShowFieldNumber(&minimum_field, kLimitBytes, minimum);
      ShowFieldNumber(&maximum_field, kLimitBytes, maximum);
    } else {
      Beep();
    }
  }
  CloseWindow(window);
  // Read once more, because a press on Ok leaves the loop without passing through the correction
  // above. The fields and their text buffers are locals, so they outlast the window.
  CorrectLimitFields(&minimum_field, &maximum_field, &minimum, &maximum);
  state.gradient.minimum = minimum;
  state.gradient.maximum = maximum;
  return true;
}

int16_t LineWidth() { return state.line_width; }

bool SetLineWidth(Menu* menu, uint16_t item) {
  // This check also guards the lookup in kLineWidths, which has entries for these seven items
  // alone.
  if (item < kFirstLineItem || item > kLastLineItem) return false;
  for (uint16_t i = kFirstLineItem; i <= kLastLineItem; ++i)
    menu->items[i].mark = i == item ? kMarkChecked : kMarkEnabled;
  state.line_width = kLineWidths[item - kFirstLineItem];
  return true;
}
