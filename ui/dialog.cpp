/*
 * Builds, draws and operates the controls of a dialog window. The Add functions fill a record
 * owned by the caller, append it to the window's chain and draw it at once; the Draw functions
 * repaint it from its current fields after a change. The Press functions show a held look until
 * the mouse is released, then repaint. DialogKeys walks the same chain: it turns Enter and Esc
 * into posted mouse presses for the dialog's own loop, and hands keys to active edit fields, where
 * EditFieldKey changes the caller's buffer.
 */
#include "ui/dialog.h"

#include <cstring>

#include "platform/farheap.h"
#include "platform/graphics.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/interface_colours.h"

namespace {

// Character keys carry their code in the low byte. From kKeyHome on the low byte is zero and the
// high byte holds the scan code, the difference KeepsWaiting tests.
constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEsc = 27;
constexpr uint16_t kKeyBackspace = 8;
constexpr uint16_t kKeyCtrlX = 24;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyDel = 0x5300;
constexpr uint16_t kKeyAltOne = 0x7800;

// Looked up at each call, so a changed colour table shows when a control is next drawn.
int Colour(InterfaceRole role) { return g_interface_colours[role]; }

// A null text counts as empty here and in Text, so a control without one can still be measured and
// drawn.
int TextLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }
const char* Text(const char* text) { return text ? text : ""; }

// Clears the low three bits: 171 becomes 168, and 168 stays.
int16_t RoundDown8(int value) { return static_cast<int16_t>((value >> 3) << 3); }

void Fill(int left, int top, int right, int bottom, int colour) {
  setfillstyle(SOLID_FILL, colour);
  bar(left, top, right, bottom);
}

void Line(int x1, int y1, int x2, int y2, int colour) {
  setcolor(colour);
  line(x1, y1, x2, y2);
}

void Frame(const Rect& r, int colour) {
  setcolor(colour);
  rectangle(r.left, r.top, r.right, r.bottom);
}

// A plain picture laid over the screen white-on-black with AND (its 0 bits turn black) or OR
// (its 1 bits turn white).
void Overlay(const uint8_t* picture, int x, int y, int operation) {
  // The converted image is a far heap block owned by this function, so it must be freed after
  // drawing.
  uint8_t* image = MonoToImage(picture);
  if (!image) {
    Beep();
    return;
  }
  putimage(x, y, image, operation);
  farheap::Free(image);
}

// Polls until no button is down, so that one long press is not taken by the dialog loop as several
// clicks.
void WaitForRelease() {
  Point point;
  while (PollMouse(&point) != 0) {
  }
}

// Never reads past the buffer. A result equal to the capacity means there is no NUL inside it,
// which EditFieldKey repairs.
int EditLength(const EditFieldControl& field) {
  return field.text ? static_cast<int>(strnlen(field.text, field.capacity)) : 0;
}

bool KeepsWaiting(uint16_t peeked) {
  if (peeked & 0xFF) return false;
  switch (peeked) {
    case kKeyLeft:
    case kKeyRight:
    case kKeyHome:
    case kKeyEnd:
    case kKeyDel:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Leaves 8 pixels on each side of the label: "Cancel" at x = 216 gives 6 * 8 + 16 = 64, so the
// right edge is 280.
void SetButtonRect(Rect* rect, const char* label, int16_t x, int16_t y) {
  SetRect(rect, x, y, static_cast<int16_t>(x + 8 * TextLength(label) + 16),
          static_cast<int16_t>(y + 15));
}

// A width from SetButtonRect is a multiple of 8, so rounding moves both edges equally: "Ok" at
// 171..203 becomes 168..200. It comes before drawing because the outline and label are placed from
// the rectangle.
void AddButton(Window* window, ButtonControl* button, const char* label, int16_t state) {
  button->header.kind = kButtonKind;
  button->rect.left = RoundDown8(button->rect.left);
  button->rect.right = RoundDown8(button->rect.right);
  button->label = label;
  button->state = state;
  AppendControl(window, &button->header);
  DrawButton(button);
}

void AddStaticText(Window* window, StaticTextControl* text, int16_t x, int16_t y,
                   const char* string, int16_t state) {
  text->header.kind = kStaticTextKind;
  text->x = x;
  text->y = y;
  text->text = string;
  text->state = state;
  AppendControl(window, &text->header);
  DrawStaticText(text);
}

// The width sizes only the frame; the text is not cut to it, so the caller must pass one that
// fits.
void AddTextBox(Window* window, TextBoxControl* box, int16_t x, int16_t y, int16_t width,
                const char* text, int16_t state) {
  box->header.kind = kTextBoxKind;
  box->x = x;
  box->y = y;
  box->width = width;
  SetRect(&box->frame, static_cast<int16_t>(x - 3), static_cast<int16_t>(y - 3),
          static_cast<int16_t>(x + 8 * width + 2), static_cast<int16_t>(y + 10));
  box->text = text;
  box->state = state;
  AppendControl(window, &box->header);
  DrawTextBox(box);
}

// The label starts at x + 27 in cells 8 pixels wide, so x + 8 * length + 26 is its last column: x
// + 66 for five characters.
void AddCheckBox(Window* window, CheckBoxControl* box, int16_t x, int16_t y, const char* label,
                 uint8_t checked, int16_t state) {
  box->header.kind = kCheckBoxKind;
  box->x = x;
  box->y = y;
  SetRect(&box->rect, static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1),
          static_cast<int16_t>(x + 8 * TextLength(label) + 26), static_cast<int16_t>(y + 10));
  box->state = state;
  box->label = label;
  box->checked = checked;
  AppendControl(window, &box->header);
  DrawCheckBox(box);
}

void AddEditField(Window* window, EditFieldControl* field, int16_t x, int16_t y, int16_t capacity,
                  char* text, EditFilter filter, int16_t state) {
  field->header.kind = kEditFieldKind;
  field->x = x;
  field->y = y;
  // At least 1, so there is room for the NUL and capacity - 1 is a valid index.
  field->capacity = capacity > 0 ? capacity : 1;
  field->cursor = 0;
  field->filter = filter;
  field->active = 0;
  SetRect(&field->box, static_cast<int16_t>(x - 3), static_cast<int16_t>(y - 3),
          static_cast<int16_t>(x + 8 * capacity + 2), static_cast<int16_t>(y + 10));
  field->text = text;
  // The buffer must end within its capacity: the field's text is drawn up to its NUL.
  if (text && !std::memchr(text, '\0', field->capacity)) text[field->capacity - 1] = '\0';
  field->state = state;
  AppendControl(window, &field->header);
  DrawEditField(field);
}

void DrawButton(ButtonControl* button) {
  const Rect& r = button->rect;
  HidePointer();
  int ink = Colour(kInk);
  // The four sides stop one pixel short of the corners, which stay unpainted and make the outline
  // look rounded.
  Line(r.left + 1, r.top, r.right - 1, r.top, ink);
  Line(r.left + 1, r.bottom, r.right - 1, r.bottom, ink);
  Line(r.left, r.top + 1, r.left, r.bottom - 1, ink);
  Line(r.right, r.top + 1, r.right, r.bottom - 1, ink);
  int a = r.left + 1, b = r.top + 1, c = r.right - 1, d = r.bottom - 1;
  Fill(a, b, c, d, Colour(kLightShade));
  // Light along the top and left, dark along the bottom and right: the button looks raised.
  Line(a, b, c - 1, b, Colour(kPaper));
  Line(a, b + 1, a, d - 1, Colour(kPaper));
  Line(a + 3, d, c, d, Colour(kDarkShade));
  Line(c, b + 2, c, d - 1, Colour(kDarkShade));
  int label = Colour(button->state == kEnabled ? kDarkShade : kPaper);
  DrawText(static_cast<int16_t>(r.left + 8), static_cast<int16_t>(r.top + 4), Text(button->label),
           label, Colour(kLightShade));
  ShowPointer();
}

void DrawStaticText(StaticTextControl* text) {
  int ink = Colour(text->state == kEnabled ? kInk : kMidGrey);
  DrawText(text->x, text->y, Text(text->text), ink, Colour(kLightShade));
}

void DrawTextBox(TextBoxControl* box) {
  HidePointer();
  const Rect& f = box->frame;
  Fill(f.left, f.top, f.right, f.bottom, Colour(kPaper));
  Frame(f, Colour(kInk));
  int ink = Colour(box->state == kEnabled ? kInk : kMidGrey);
  DrawText(box->x, box->y, Text(box->text), ink, Colour(kPaper));
  ShowPointer();
}

void DrawCheckBox(CheckBoxControl* box) {
  bool enabled = box->state == kEnabled;
  int a = box->x - 1, b = box->y - 1;
  HidePointer();
  Fill(a, b, a + 11, b + 11, Colour(enabled ? kLightShade : kMidGrey));
  Line(a, b, a + 12, b, Colour(kPaper));
  Line(a, b, a, b + 12, Colour(kPaper));
  Line(a + 12, b + 1, a + 12, b + 12, Colour(kDarkShade));
  Line(a + 1, b + 12, a + 12, b + 12, Colour(kDarkShade));
  // The two corners where a light edge meets a dark one take the grey between them.
  putpixel(a, b + 12, Colour(kMidGrey));
  putpixel(a + 12, b, Colour(kMidGrey));
  DrawText(static_cast<int16_t>(a + 28), static_cast<int16_t>(b + 3), Text(box->label),
           Colour(enabled ? kInk : kMidGrey), Colour(kLightShade));
  // A disabled box shows no mark even when its checked byte is set.
  if (box->checked && enabled) Overlay(kCheckMarkPicture, a + 1, b + 1, AND_PUT);
  ShowPointer();
}

void DrawEditField(EditFieldControl* field) {
  HidePointer();
  const Rect& box = field->box;
  Fill(box.left, box.top, box.right, box.bottom, Colour(kPaper));
  Frame(box, Colour(kInk));
  const char* text = Text(field->text);
  if (field->state == kEnabled && field->active) {
    DrawText(field->x, field->y, text, Colour(kInk), Colour(kPaper));
    // box.left is x - 3, so the caret stands one pixel before the character at the cursor: index 3
    // gives x + 23, and that character starts at x + 24.
    int caret = box.left + 8 * field->cursor + 2;
    setwritemode(XOR_PUT);
    Line(caret, box.top + 2, caret, box.bottom - 2, Colour(kPaper));
    // The write mode is global to the graphics library; left at XOR, the lines of later controls
    // would be combined with the screen.
    setwritemode(COPY_PUT);
  } else {
    DrawText(field->x, field->y, text, Colour(kMidGrey), Colour(kPaper));
  }
  ShowPointer();
}

Control* PressButton(Control* control) {
  // The kind is checked before the cast below, which is valid only for a button record.
  if (!control || control->kind != kButtonKind) {
    Beep();
    return nullptr;
  }
  auto* button = As<ButtonControl>(control);
  if (button->state != kEnabled) {
    Beep();
    return nullptr;
  }
  const Rect& r = button->rect;
  HidePointer();
  // The face is repainted without its light and dark edges, so the button looks flat while held.
  Fill(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, Colour(kLightShade));
  DrawText(static_cast<int16_t>(r.left + 8), static_cast<int16_t>(r.top + 4), Text(button->label),
           Colour(kDarkShade), Colour(kLightShade));
  ShowPointer();
  WaitForRelease();
  DrawButton(button);
  // The caller compares this pointer with the headers of its own buttons to learn which one was
  // pressed.
  return control;
}

void PressCheckBox(CheckBoxControl* box) {
  int a = box->x - 1, b = box->y - 1;
  Point point;
  MousePosition(&point);
  Rect inside;
  SetRect(&inside, static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(a + 12),
          static_cast<int16_t>(b + 12));
  // A click on the label ends here without the pressed look, and the caller is not told.
  if (!PointInRect(point, inside)) return;
  HidePointer();
  Fill(a, b, a + 11, b + 11, Colour(kMidGrey));
  // The light and dark edges of DrawCheckBox change places, which makes the box look sunken.
  Line(a, b, a + 12, b, Colour(kDarkShade));
  Line(a, b, a, b + 12, Colour(kDarkShade));
  Line(a + 12, b + 1, a + 12, b + 12, Colour(kPaper));
  Line(a + 1, b + 12, a + 12, b + 12, Colour(kPaper));
  putpixel(a, b + 12, Colour(kMidGrey));
  putpixel(a + 12, b, Colour(kMidGrey));
  if (box->checked && box->state == kEnabled)
    Overlay(kPressedCheckMarkPicture, a + 1, b + 1, OR_PUT);
  ShowPointer();
  WaitForRelease();
  // Restores the raised look with the old checked byte; a toggle shows only after the caller draws
  // again.
  DrawCheckBox(box);
}

// Leaves other fields as they are and does not redraw. Call it after HitTest, which deactivates
// the active fields and would undo it.
int ActivateEditField(EditFieldControl* field) {
  Point point;
  MousePosition(&point);
  if (!PointInRect(point, field->box)) return 0;
  field->active = 0xFF;
  return 1;
}

void EditFieldKey(EditFieldControl* field, uint16_t key) {
  if (!field->text) return;
  char* text = field->text;
  int length = EditLength(*field);
  if (length >= field->capacity) {  // the owner overwrote the NUL
    length = field->capacity - 1;
    text[length] = '\0';
  }
  // The owner may have shortened the text since the last key: with "AB" and a stored cursor of 5,
  // editing goes on from 2.
  int cursor = field->cursor < 0 ? 0 : (field->cursor > length ? length : field->cursor);
  switch (key) {
    case kKeyLeft:
      if (cursor > 0) --cursor;
      break;
    case kKeyRight:
      if (cursor < length) ++cursor;
      break;
    case kKeyHome:
      cursor = 0;
      break;
    case kKeyEnd:
      cursor = length;
      break;
    case kKeyDel:
      // The count includes the NUL: in "ABCD" with the cursor at 1, the three bytes "CD" and NUL
      // move down, giving "ACD".
      if (cursor < length) std::memmove(text + cursor, text + cursor + 1, length - cursor);
      break;
    case kKeyBackspace:
      if (cursor > 0 && length > 0) {
        // One byte more than for Del, since the move starts at the cursor itself: "ABCD" at 2
        // becomes "ACD" with the cursor at 1.
        std::memmove(text + cursor - 1, text + cursor, length - cursor + 1);
        --cursor;
      }
      break;
    case kKeyCtrlX:
      text[0] = '\0';
      cursor = 0;
      break;
    default: {
      uint16_t character =
          field->filter ? field->filter(key) : (key >= 0x20 && key <= 0x7E ? key : 0);
      character &= 0xFF;
      // One byte stays reserved for the NUL: a capacity of 13 takes 12 characters, and the next is
      // refused.
      if (character != 0 && length + 1 < field->capacity) {
        // Moves the tail and its NUL up one place, so typing inserts and does not overwrite.
        std::memmove(text + cursor + 1, text + cursor, length - cursor + 1);
        text[cursor] = static_cast<char>(character);
        ++cursor;
      }
      break;
    }
  }
  field->cursor = static_cast<int16_t>(cursor);
}

void DialogKeys(Window* window) {
  uint16_t peeked = PeekKey();
  // Alt+1 is no dialog key, but it is read here so that the key filter sees it (and saves the
  // screen with the dialog on it) instead of it waiting until the dialog closes.
  if (peeked == kKeyAltOne) {
    ReadKey();
    return;
  }
  // Peeking first lets a key this handler does not use stay in the queue.
  if (peeked == 0 || KeepsWaiting(peeked)) return;
  uint16_t key = ReadKey();
  if (key == 0) return;  // the key filter took it
  int buttons = 0;
  // Buttons are counted in chain order, so the order of the AddButton calls decides which one
  // answers Enter and which Esc.
  for (Control* c = window->header.next; c; c = c->next) {
    if (c->kind == kButtonKind) {
      ++buttons;
      const Rect& r = As<ButtonControl>(c)->rect;
      if ((buttons == 1 && key == kKeyEnter) || (buttons == 2 && key == kKeyEsc))
        g_posted_press = {static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1)};
    } else if (c->kind == kEditFieldKind) {
      auto* field = As<EditFieldControl>(c);
      if (!field->active) continue;
      // Enter and Esc arrive here too. The default range refuses them, and a field's own filter
      // must return 0 for 13 and 27 to keep them out of the text.
      EditFieldKey(field, key);
      DrawEditField(field);
    }
  }
}
