// Lists: a framed window of fixed-width texts.
#include <cstring>
#include <string>

#include "platform/graphics.h"
#include "ui/interface_colours.h"
#include "ui/scroll_bars.h"

namespace {

// Item i's text, cut at its field's end even when the owner left no NUL in it.
std::string ItemText(const ListControl& list, int index) {
  // Each item takes item_width characters plus one byte for the NUL.
  size_t field = static_cast<size_t>(list.item_width) + 1;
  const char* item = list.items + static_cast<size_t>(index) * field;
  return std::string(item, strnlen(item, field - 1));
}

// Covers a null item array and rows below the last item, so drawing and clicking need no checks of
// their own.
bool HoldsItem(const ListControl& list, int index) {
  return list.items && index >= 0 && index < list.count;
}

}  // namespace

void AddList(Window* window, ListControl* list, int16_t x, int16_t y, int16_t item_width,
             int16_t rows, int16_t count, int16_t top, char* items) {
  list->header.kind = kListKind;
  list->header.next = nullptr;
  // Rounds down to a multiple of 8: 53 becomes 48.
  list->x = static_cast<int16_t>(x & ~7);
  list->y = y;
  list->item_width = item_width < 0 ? 0 : item_width;
  list->rows = rows;
  list->count = count;
  list->top = top;
  // Leaves an 8-pixel column before the text. With 14 characters the text spans x + 8 to x + 120
  // and the frame ends at x + 130.
  SetRect(&list->frame, list->x - 2, y - 2, list->x + 8 * list->item_width + 18, y + 10 * rows + 2);
  list->items = items;
  AppendControl(window, &list->header);
  DrawList(list);
}

void DrawList(ListControl* list) {
  const Rect& f = list->frame;
  HidePointer();
  setfillstyle(SOLID_FILL, g_interface_colours[kPaper]);
  bar(f.left, f.top, f.right, f.bottom);
  setcolor(g_interface_colours[kInk]);
  rectangle(f.left, f.top, f.right, f.bottom);
  // Stops at the first missing item; the rows below stay blank paper.
  for (int i = 0; i < list->rows && HoldsItem(*list, list->top + i); ++i) {
    DrawText(static_cast<int16_t>(list->x + 8), static_cast<int16_t>(list->y + 10 * i + 2),
             ItemText(*list, list->top + i).c_str(), g_interface_colours[kInk],
             g_interface_colours[kPaper]);
  }
  ShowPointer();
}

void ClickList(ListControl* list, char* destination, size_t capacity, ListCallback callback) {
  Point point;
  MousePosition(&point);
  const Rect& f = list->frame;
  if (!PointInRect(point, f)) return;
  int row = (point.y - f.top) / 10;
  int index = list->top + row;
  // The frame is 4 pixels taller than its rows: with 10 rows, a click 101 pixels down gives row
  // 10, which is refused here.
  if (row >= list->rows || !HoldsItem(*list, index)) return;

  Rect band = {static_cast<int16_t>(f.left + 1), static_cast<int16_t>(f.top + 10 * row + 1),
               static_cast<int16_t>(f.right - 1), static_cast<int16_t>(f.top + 10 * row + 13)};
  // Inverted while the button is held; the second inversion restores the row.
  InvertRect(band);
  Point released;
  while (PollMouse(&released) != 0) {
  }
  InvertRect(band);

  // Points into the list's own storage, so the callback can edit the item in place.
  char* item = list->items + static_cast<size_t>(index) * (list->item_width + 1);
  if (callback) {
    callback(item);
    int16_t y = static_cast<int16_t>(list->y + 10 * row + 2);
    // Blanks the column before the text, then redraws the item as the callback left it.
    DrawText(list->x, y, " ", g_interface_colours[kInk], g_interface_colours[kPaper]);
    DrawText(static_cast<int16_t>(list->x + 8), y, ItemText(*list, index).c_str(),
             g_interface_colours[kInk], g_interface_colours[kPaper]);
  }
  if (capacity == 0) return;
  // Read after the callback, so the destination receives the edited text.
  std::string text = ItemText(*list, index);
  // Keeps room for the NUL: a capacity of 5 copies at most 4 characters.
  size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}
