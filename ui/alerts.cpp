// The alert windows: the message box, the error box and the two questions. All of them share
// one layout: the alert symbol on the left, a sunken frame around the text lines, and a row of
// buttons along the bottom, the first of which answers Enter and the second Esc.
#include "ui/alerts.h"

#include <cstddef>

#include "drivers/format_driver.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr Rect kInner = {48, 70, 350, 145};
constexpr int16_t kTextX = kInner.left + 56;
constexpr int kMaxButtons = 3;
constexpr int kMaxLines = 3;

struct Alert {
  Window window;
  IconControl icon;
  ButtonControl buttons[kMaxButtons];
  StaticTextControl lines[kMaxLines];
  int button_count = 0;
};

// Opens the window with its symbol, buttons and frame; false (after a beep) when the window
// cannot be opened. The message box's one line (`message`, or null) is added before the frame,
// so the frame is drawn over a text that runs past it; the questions add their lines after.
bool OpenAlert(Alert* alert, const uint16_t* button_slots, int button_count, const char* message) {
  if (!OpenWindow(&alert->window, kInner, kDialogStyle)) {
    Beep();
    return false;
  }
  AddIcon(&alert->window, &alert->icon, kInner.left + 8, kInner.top + 10, kAlertPicture, 0, nullptr,
          kDisabled, 0);
  int16_t x = kInner.left + 8;
  const int16_t y = kInner.bottom - 23;
  for (int i = 0; i < button_count; ++i) {
    ButtonControl& button = alert->buttons[i];
    const char* label = MessageText(button_slots[i]);
    SetButtonRect(&button.rect, label, x, y);
    AddButton(&alert->window, &button, label, kEnabled);
    x = static_cast<int16_t>(button.rect.right + 8);
  }
  alert->button_count = button_count;
  if (message) {
    AddStaticText(&alert->window, &alert->lines[0], kTextX, kInner.top + 20, message, kEnabled);
  }
  DrawSunkenFrame(kInner.left + 48, kInner.top + 8, kInner.right - 20, kInner.top + 44);
  return true;
}

void AddLine(Alert* alert, int index, int16_t y, const char* text) {
  AddStaticText(&alert->window, &alert->lines[index], kTextX, y, text, kEnabled);
}

// Runs the dialog loop until one of the alert's buttons is pressed and returns its index.
// Presses anywhere else beep.
int RunAlert(Alert* alert) {
  for (;;) {
    DialogKeys(&alert->window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    uint16_t flags = HitTest(point, &alert->window);
    if (!(flags & kHitButton)) {
      Beep();
      continue;
    }
    Control* pressed = PressButton(FindButton(&alert->window, point));
    for (int i = 0; i < alert->button_count; ++i) {
      if (pressed == &alert->buttons[i].header) return i;
    }
  }
}

// The slot's text with its first "%s" replaced by `word`; any other % sequence is copied as it
// stands, so a replaced slot can never make this read arguments that are not there.
void Format(char* out, size_t size, const char* pattern, const char* word) {
  size_t n = 0;
  bool substituted = false;
  for (const char* p = pattern; *p && n + 1 < size; ++p) {
    if (!substituted && p[0] == '%' && p[1] == 's') {
      for (const char* w = word; *w && n + 1 < size; ++w) out[n++] = *w;
      substituted = true;
      ++p;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = '\0';
}

}  // namespace

uint16_t ErrorMessageSlot(uint16_t code) {
  if (code == 0) return kMsgOk;
  if (code <= kTsyeBadData) return static_cast<uint16_t>(kMsgErrorOpeningFile + code - 1);
  if (code >= kTsyeImageTooLarge && code <= kTsyeAreaTooLarge)
    return static_cast<uint16_t>(kMsgImageTooLarge + code - kTsyeImageTooLarge);
  return kMsgUnknownError;
}

void ShowMessage(const char* text) {
  SetArrowPointer();
  Alert alert;
  const uint16_t buttons[] = {kMsgOk};
  if (!OpenAlert(&alert, buttons, 1, text ? text : "")) return;
  WindowCloser closer(&alert.window);
  RunAlert(&alert);
}

void ShowError(uint16_t code) { ShowMessage(MessageText(ErrorMessageSlot(code))); }

int AskOkCancel(const char* line1, const char* line2) {
  Alert alert;
  const uint16_t buttons[] = {kMsgOk, kMsgCancel};
  if (!OpenAlert(&alert, buttons, 2, nullptr)) return kAnswerCancel;
  WindowCloser closer(&alert.window);
  AddLine(&alert, 0, kInner.top + 22, line1 ? line1 : "");
  AddLine(&alert, 1, kInner.top + 32, line2 ? line2 : "");
  DiscardTypedKeys();
  int pressed = RunAlert(&alert);
  return pressed == 0 ? kAnswerOk : kAnswerCancel;
}

int AskSaveChanges(const char* action) {
  Alert alert;
  const uint16_t buttons[] = {kMsgYes, kMsgNo, kMsgCancel};
  if (!OpenAlert(&alert, buttons, 3, nullptr)) return kAnswerStay;
  WindowCloser closer(&alert.window);
  char third[2 * kMessageSlotBytes];
  Format(third, sizeof third, MessageText(kMsgSaveChanges3), action ? action : "");
  AddLine(&alert, 0, kInner.top + 12, MessageText(kMsgSaveChanges1));
  AddLine(&alert, 1, kInner.top + 22, MessageText(kMsgSaveChanges2));
  AddLine(&alert, 2, kInner.top + 32, third);
  DiscardTypedKeys();
  int pressed = RunAlert(&alert);
  return pressed + 1;  // the buttons in SaveChangesAnswer order
}
