/*
 * Lets the user type one line of text straight onto the canvas. A click reaches StartEntry, which
 * loads the font and checks the room; each key then goes through TextToolKey, which puts the old
 * background back, moves the text for its alignment, saves the new rectangle and draws the line
 * again. All of this shares `state`, and the XOR cursor must be hidden before the text, position
 * or font changes, because its place is computed from them. EndTextEntry frees the font and the
 * saved background but leaves the drawn text on the screen.
 */
#include "text/text_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "canvas/canvas.h"
#include "colour/colours.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "shell/program_state.h"
#include "text/fonts.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"

namespace {

constexpr int kMaxTextLength = 255;
constexpr uint16_t kEnterKey = 13;
constexpr uint16_t kBackspaceKey = 8;
enum Alignment { kLeft = 0, kCentre = 1, kRight = 2 };

struct State {
  bool active = false;
  uint8_t text[kMaxTextLength + 1] = {};
  int length = 0;
  Point position = {0, 0};  // top-left corner of the text as drawn now
  Point start = {0, 0};     // the clicked point; Enter goes on under it
  int colour = 0;
  // Owned here; null until the first redraw of an entry, so nothing is put back then.
  uint8_t* saved = nullptr;  // the screen under the text, in getimage form
  bool cursor_shown = false;
  int alignment = kLeft;
  bool menu_built = false;
  Menu menu = {};
};
State state;

void ReleaseSavedBackground() {
  farheap::Free(state.saved);
  state.saved = nullptr;
}

// The text cursor: a one-pixel XOR line in the paper colour just right of the text.
void Cursor(bool shown) {
  const Font* font = CurrentFont();
  // Showing and hiding draw the same XOR line, so a second call with the same value would undo the
  // first.
  if (shown == state.cursor_shown || !font) return;
  const Rect area = CanvasDrawingArea();
  const int width = StringWidth(state.text, state.length, *font);
  const int height = FontHeight(*font);
  const int x = state.position.x + width + 1;
  // Without room the flag stays as it was, so the later call to hide draws nothing either.
  if (x >= area.right || state.position.y + height >= area.bottom) return;
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setwritemode(XOR_PUT);
  setcolor(g_interface_colours[kPaper]);
  line(x, state.position.y, x, state.position.y + height);
  setwritemode(COPY_PUT);
  state.cursor_shown = shown;
}

// The font comes first because its height decides whether the point has room. A refused point
// leaves the entry inactive.
void StartEntry(Point point) {
  if (!LoadCurrentFont()) {
    ShowMessage(MessageText(kMsgCantLoadFont));
    return;
  }
  ReleaseSavedBackground();
  state.position = point;
  const Rect area = CanvasDrawingArea();
  // With a 16-row font and a bottom edge at 400, y = 383 is accepted and 384 refused.
  if (point.x + 2 >= area.right || point.y + FontHeight(*CurrentFont()) >= area.bottom) {
    Beep();
    return;
  }
  state.active = true;
  state.length = 0;
  state.text[0] = 0;
  while (KeyWaiting()) ReadKey();
  Cursor(true);
  state.start = point;
}

bool IsHotKey(uint16_t bios_key) {
  // A BIOS key word carries the character in its low byte, so only keys without a character can
  // match the table.
  if ((bios_key & 0xFF) != 0) return false;
  for (const AltKey* key = kAltKeyTable; key->key != 0xFFFF; ++key) {
    if (key->key == bios_key) return true;
  }
  return false;
}

// The entry ends first, as its position was built up step by step under the old alignment.
// Clearing the old mark before setting the new one keeps the item checked when it is chosen again.
void SetAlignment(int alignment) {
  EndTextEntry();
  state.menu.items[state.alignment].mark = kMarkEnabled;
  state.menu.items[alignment].mark = kMarkChecked;
  state.alignment = alignment;
}

bool TextMenuCommand(uint16_t item) {
  if (!g_document_open) return false;
  if (item <= kRight) {
    SetAlignment(item);
    return true;
  }
  // Item 3, the separator, is refused. Item 6 becomes size index 2, which is 8 points.
  if (item < kFirstSizeItem) return false;
  return SelectSize(static_cast<uint16_t>(item - kFirstSizeItem));
}

void SetItem(MenuItem* item, const char* text) {
  // `text` is the mark followed by the label.
  item->mark = static_cast<uint8_t>(text[0]);
  // The label is padded with blanks to its full width, and a longer text is cut so that the ending
  // zero byte survives.
  std::memset(item->label, ' ', kMenuLabelBytes - 1);
  item->label[kMenuLabelBytes - 1] = 0;
  std::memcpy(item->label, text + 1, std::min<size_t>(std::strlen(text + 1), kMenuLabelBytes - 1));
  item->handler.text = TextMenuCommand;
}

}  // namespace

bool TextToolKey() {
  if (!state.active || FontCount() == 0) return false;
  if (!KeyWaiting()) return true;
  // The key is only peeked at, so a hot key stays in the queue for the caller.
  if (IsHotKey(PeekKey())) return false;
  const Font* font = CurrentFont();
  const uint16_t key = ReadKey();
  if (!font) return true;
  Cursor(false);
  if (key == kEnterKey) {
    Cursor(true);
    // The next line is measured from the clicked point, not from the position, which centring or
    // right alignment has moved. It is worked out before EndTextEntry releases the font.
    const Point next = {state.start.x, static_cast<int16_t>(state.start.y + FontHeight(*font))};
    const int colour = state.colour;
    EndTextEntry();
    state.colour = colour;
    StartEntry(next);
    return true;
  }
  bool typed = false, appended = false;
  int advance = 0;
  // Once 255 characters are in, or for a code outside 32 to 255, only Backspace still has an
  // effect, and only when there is text to remove.
  if (key < 32 || key > 255 || state.length == kMaxTextLength) {
    if (key != kBackspaceKey || state.length == 0) {
      Cursor(true);
      return true;
    }
    advance = CharacterAdvance(state.text[state.length - 1], *font);
    state.text[--state.length] = 0;
  } else {
    typed = true;
    advance = CharacterAdvance(static_cast<uint8_t>(key), *font);
    if (advance != 0) {
      state.text[state.length++] = static_cast<uint8_t>(key);
      state.text[state.length] = 0;
      appended = true;
    }
  }
  const int width = StringWidth(state.text, state.length, *font);
  const int height = FontHeight(*font);
  const Point old = state.position;
  // Centred text moves by half the advance and right-aligned text by all of it. Division rounds
  // toward zero both ways: an advance of 7 moves 3 left when typed and 3 right when deleted, so
  // the two cancel out.
  if (state.alignment == kCentre) {
    state.position.x =
        static_cast<int16_t>(state.position.x + (typed ? -advance / 2 : advance / 2));
  } else if (state.alignment == kRight) {
    state.position.x = static_cast<int16_t>(state.position.x + (typed ? -advance : advance));
  }
  const Rect area = CanvasDrawingArea();
  // The spare column on the right leaves room for the cursor, which stands one pixel past the
  // text.
  if (state.position.x + width < area.right - 1 && state.position.x > area.left &&
      state.position.y + height < area.bottom) {
    if (state.saved) {
      // The old background goes back before the new rectangle is grabbed; otherwise the old glyphs
      // would be saved as background.
      putimage(old.x, old.y, state.saved, COPY_PUT);
      ReleaseSavedBackground();
    }
    const int right = state.position.x + width, bottom = state.position.y + height;
    // imagesize answers 0xFFFF for a rectangle that cannot be grabbed in one image.
    const unsigned size = imagesize(state.position.x, state.position.y, right, bottom);
    state.saved = size != 0xFFFFu ? static_cast<uint8_t*>(farheap::Allocate(size)) : nullptr;
    if (state.saved) {
      getimage(state.position.x, state.position.y, right, bottom, state.saved);
      DrawString(state.text, state.length, *font, state.position.x, state.position.y, state.colour);
    } else {
      Beep();
    }
  } else if (appended) {
    // The text never leaves the drawing area: the character just typed is taken back.
    state.position = old;
    state.text[--state.length] = 0;
  }
  Cursor(true);
  MarkPendingDrawing();
  return true;
}

void EndTextEntry() {
  if (!state.active) return;
  // The cursor is erased while the text and font that give its place still exist. With no document
  // open the screen is left alone and only the flag is cleared.
  if (g_document_open) Cursor(false);
  ReleaseSavedBackground();
  ReleaseFontData();
  state.length = 0;
  state.text[0] = 0;
  state.active = false;
  state.cursor_shown = false;
}

void BuildTextMenu() {
  Menu& menu = state.menu;
  menu.kind = kTextMenu;
  menu.count = kFirstSizeItem + kPointSizeCount;
  std::strncpy(menu.title, " Text", kMenuTitleBytes - 1);
  SetItem(&menu.items[0], MessageText(kMsgAlignLeft));
  SetItem(&menu.items[1], MessageText(kMsgAlignCentre));
  SetItem(&menu.items[2], MessageText(kMsgAlignRight));
  SetItem(&menu.items[3], ".___________ ");
  for (int i = 0; i < kPointSizeCount; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, ".%u points", static_cast<unsigned>(kPointSizes[i]));
    SetItem(&menu.items[kFirstSizeItem + i], text);
  }
  // If the menu could not be added, TextMenu goes on answering null.
  state.menu_built = AddMenu(&menu) != 0;
}

Menu* TextMenu() { return state.menu_built ? &state.menu : nullptr; }

void ResetTextTool() {
  // This comes before ResetFonts, which unloads the font the cursor needs in order to be erased.
  EndTextEntry();
  state.alignment = kLeft;
  state.menu.items[kLeft].mark = kMarkChecked;
  state.menu.items[kCentre].mark = kMarkEnabled;
  state.menu.items[kRight].mark = kMarkEnabled;
  ResetFonts();
}

void DisableTextMenu() {
  // This overwrites the check marks too, which is why ResetTextTool sets all three alignment marks
  // anew.
  for (int i = 0; i < state.menu.count; ++i) state.menu.items[i].mark = kMarkDisabled;
}

bool StartTextAtClick(Point point, uint16_t buttons) {
  if (FontCount() == 0 || !PointInRect(point, CanvasDrawingArea())) return false;
  state.colour = (buttons & 1) ? ForegroundColour() : BackgroundColour();
  // Ending the entry takes the cursor line off the screen before the pending drawing is stored.
  EndTextEntry();
  if (CanvasPendingDrawing()) StoreCanvas();
  StartEntry(point);
  // The press counts as taken even when StartEntry refused the point or could not load the font.
  return true;
}
