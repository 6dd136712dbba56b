// Dialog controls (buttons, static texts, text boxes, check boxes, edit fields) and the keyboard
// handler every dialog loop calls.
//
// A dialog is written out in the function that needs it: it opens a window with the dialog
// style, adds its controls (each constructor appends the record to the chain and draws it), and
// runs its own loop:
//
//   DialogKeys(&window);                       // Enter / Esc post a press on button 1 / 2
//   if (!PollMouse(&point)) continue;
//   uint16_t flags = HitTest(point, &window);  // also deactivates every active edit field
//   if (flags & kHitButton) { Control* pressed = PressButton(FindButton(&window, point)); ... }
//   else if (flags & kHitCheckBox) { ... PressCheckBox, toggle, DrawCheckBox }
//   else if (flags & kHitEditField) { ... ActivateEditField, DrawEditField }
//   else Beep();
//
// and closes the window. Chain order matters: the first button of the chain answers Enter, the
// second Esc. Records and the texts they point to belong to the dialog function and live until
// the window is closed.
#pragma once

#include <cstdint>

#include "ui/window.h"

// Kind kButtonKind.
struct ButtonControl {
  Control header;
  Rect rect;  // the outline; left and right are multiples of 8
  const char* label;
  int16_t state;  // kEnabled or kDisabled
};

// Kind kStaticTextKind: ink when enabled, mid grey otherwise, on the light shade.
struct StaticTextControl {
  Control header;
  int16_t x, y;
  const char* text;  // the caller may change it and redraw
  int16_t state;
};

// Kind kTextBoxKind: a framed read-only line.
struct TextBoxControl {
  Control header;
  int16_t x, y;
  int16_t width;  // in characters
  Rect frame;     // (x - 3, y - 3, x + 8 width + 2, y + 10)
  const char* text;
  int16_t state;
};

// Kind kCheckBoxKind. The box occupies (x - 1, y - 1)-(x + 11, y + 11).
struct CheckBoxControl {
  Control header;
  int16_t x, y;
  Rect rect;  // (x - 1, y - 1, x + 8 label length + 26, y + 10): box and label
  int16_t state;
  const char* label;
  uint8_t checked;  // 0 or FFh
};

// Gets each typed key; returns the character to insert, or 0 to refuse the key.
using EditFilter = uint16_t (*)(uint16_t key);

// Kind kEditFieldKind: a one-line text entry, edited in place in the caller's buffer.
struct EditFieldControl {
  Control header;
  int16_t x, y;
  int16_t capacity;   // buffer size with the NUL, and the box width in characters
  int16_t cursor;     // insertion index, 0..length
  EditFilter filter;  // null: keys 20h..7Eh as they are
  uint8_t active;     // non-zero while the field receives keys
  Rect box;           // (x - 3, y - 3, x + 8 capacity + 2, y + 10)
  char* text;
  int16_t state;
};

// Rect (x, y, x + 8 label length + 16, y + 15).
void SetButtonRect(Rect* rect, const char* label, int16_t x, int16_t y);

// The constructors fill the record, append it and draw it. AddButton expects the rectangle set
// and rounds its left and right down to multiples of 8.
void AddButton(Window* window, ButtonControl* button, const char* label, int16_t state);
void AddStaticText(Window* window, StaticTextControl* text, int16_t x, int16_t y,
                   const char* string, int16_t state);
void AddTextBox(Window* window, TextBoxControl* box, int16_t x, int16_t y, int16_t width,
                const char* text, int16_t state);
void AddCheckBox(Window* window, CheckBoxControl* box, int16_t x, int16_t y, const char* label,
                 uint8_t checked, int16_t state);
// Starts inactive with the cursor at 0.
void AddEditField(Window* window, EditFieldControl* field, int16_t x, int16_t y, int16_t capacity,
                  char* text, EditFilter filter, int16_t state);

void DrawButton(ButtonControl* button);
void DrawStaticText(StaticTextControl* text);
void DrawTextBox(TextBoxControl* box);
void DrawCheckBox(CheckBoxControl* box);
void DrawEditField(EditFieldControl* field);

// Shows the pressed look until every mouse button is up and returns the button. A null,
// non-button or disabled record only beeps and gives null.
Control* PressButton(Control* button);
// The sunken look while the buttons are held, when the pointer is on the box itself (not the
// label). The checked byte is the dialog's to change.
void PressCheckBox(CheckBoxControl* box);
// 1 (and the field active) when the pointer lies in the field's box.
int ActivateEditField(EditFieldControl* field);

// The keyboard handler of every dialog loop, called once per turn: Enter and Esc post a press
// on the chain's first and second button; the other keys edit every active edit field. An
// extended key other than Left, Right, Home, End and Del is left waiting.
void DialogKeys(Window* window);
// One key applied to an edit field (the table of DialogKeys), without redrawing.
void EditFieldKey(EditFieldControl* field, uint16_t key);
