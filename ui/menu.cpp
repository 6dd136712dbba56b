/*
 * Runs the menu bar and the menus that open under it. TrackMenu computes a MenuLayout, opens a
 * window over it, draws the items, tracks the mouse, closes the window and only then runs the
 * chosen handler; MenuHotKeys reaches the same handlers without opening anything. Drawing, hit
 * testing and highlighting share the one layout, so they agree on where an item lies. InitMenuBar
 * comes before AddMenu, because it empties the table, and before TrackMenu, because menus hang
 * from the bar rectangle it sets.
 */
#include "ui/menu.h"

#include <cstring>

#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "ui/icons.h"
#include "ui/interface_colours.h"

// Borrowed pointers in bar order: a menu's index here decides where its title stands and which
// clicks open it. Nothing here frees them, so a menu must outlive its place in the table.
Menu* g_menu_table[kMaxMenus] = {};
int g_menu_count = 0;
uint16_t g_menu_style = kPullDown;

namespace {

constexpr int kTextRowPitch = 10;
constexpr int kTextMenuWidth = 104;
// A 32-pixel picture plus one pixel of spacing.
constexpr int kCellPitch = 33;
constexpr int kCellSize = 32;
// Where a MENU resource keeps its texts: the title, then 22-byte items whose mark and label
// come first.
constexpr int kResourceTitleOffset = 8;
constexpr int kResourceItemsOffset = 17;
constexpr int kResourceItemBytes = 22;
// The mark byte and the label together.
constexpr int kResourceItemTextBytes = 1 + kMenuLabelBytes;

// An open menu's layout.
struct MenuLayout {
  Menu* menu;
  bool grid;
  int count;  // items that exist and fit the menu's shape
  int16_t left, top;
  Rect inner;
};

bool Disabled(const MenuItem& item) { return item.mark == kMarkDisabled; }

// False for a menu that never opens: an unknown kind or a grid without cells.
bool Lay(Menu* menu, int index, MenuLayout* layout) {
  layout->menu = menu;
  layout->grid = menu->kind == kGridMenu;
  layout->left = static_cast<int16_t>(kMenuTitlePitch * index + 16);
  layout->top = static_cast<int16_t>(g_menu_bar_rect.bottom + 1);
  // Limits a larger count to the most items a menu may hold.
  int count = menu->count < kMaxMenuItems ? menu->count : kMaxMenuItems;
  if (menu->kind == kTextMenu) {
    layout->count = static_cast<int16_t>(count);  // at most kMaxMenuItems
    SetRect(&layout->inner, layout->left, layout->top, layout->left + kTextMenuWidth,
            layout->top + kTextRowPitch * count);
    return true;
  }
  if (!layout->grid || menu->columns == 0 || menu->rows == 0) return false;
  int cells = menu->columns * menu->rows;
  // A grid of 3 columns and 2 rows shows 6 items even when the menu has 8.
  layout->count = static_cast<int16_t>(count < cells ? count : cells);
  SetRect(&layout->inner, layout->left, layout->top, layout->left + kCellPitch * menu->columns,
          layout->top + kCellPitch * menu->rows);
  return true;
}

// The item under a point inside the inner rectangle.
int ItemAt(const MenuLayout& layout, Point point) {
  // The result can lie past the last item, in an empty grid cell for example, so callers compare
  // it with layout.count. In a text menu, 25 pixels below the top is item 2. In a grid of 3
  // columns, 70 pixels right and 40 down is column 2 of row 1, item 5.
  if (!layout.grid) return (point.y - layout.top) / kTextRowPitch;
  return (point.x - layout.left) / kCellPitch +
         layout.menu->columns * ((point.y - layout.top) / kCellPitch);
}

// The inverse of ItemAt for grids: item 5 of 3 columns starts 66 pixels right and 33 down.
Point CellOrigin(const MenuLayout& layout, int item) {
  int columns = layout.menu->columns;
  return {static_cast<int16_t>(layout.left + kCellPitch * (item % columns)),
          static_cast<int16_t>(layout.top + kCellPitch * (item / columns))};
}

// The rectangle that is inverted to highlight an item: a full-width row or a whole cell.
Rect Band(const MenuLayout& layout, int item) {
  if (!layout.grid) {
    int16_t y = static_cast<int16_t>(layout.top + kTextRowPitch * item);
    return {layout.left, y, layout.inner.right, static_cast<int16_t>(y + kTextRowPitch)};
  }
  Point origin = CellOrigin(layout, item);
  return {origin.x, origin.y, static_cast<int16_t>(origin.x + kCellPitch),
          static_cast<int16_t>(origin.y + kCellPitch)};
}

// A label as a string, cut at its field's end when a menu's owner left no NUL in it.
void CopyLabel(char* out, const char* label) {
  size_t length = strnlen(label, kMenuLabelBytes - 1);
  std::memcpy(out, label, length);
  out[length] = '\0';
}

void DrawTextItem(const MenuLayout& layout, int k) {
  const MenuItem& item = layout.menu->items[k];
  int16_t y = static_cast<int16_t>(layout.top + kTextRowPitch * k + 1);
  char text[1 + kMenuLabelBytes];
  int paper = g_interface_colours[kPaper];
  if (item.mark == kMarkChecked) {
    // The mark is itself the character drawn, in the 8-pixel column that other items leave empty,
    // so the labels line up.
    text[0] = static_cast<char>(item.mark);
    CopyLabel(text + 1, item.label);
    DrawText(layout.left, y, text, g_interface_colours[kInk], paper);
    return;
  }
  CopyLabel(text, item.label);
  // Any mark other than enabled or checked draws the label in grey.
  int ink = item.mark == kMarkEnabled ? g_interface_colours[kInk] : g_interface_colours[kMidGrey];
  DrawText(static_cast<int16_t>(layout.left + 8), y, text, ink, paper);
}

int16_t PictureHeight(const uint8_t* picture) {
  // The stored value is the height less one: 9 means 10 rows.
  return static_cast<int16_t>(Get16(picture + 2) + 1);
}

void DrawMenuIcon(int16_t x, int16_t y, int item, const MenuIcon* icon) {
  if (!icon || !icon->picture) return;
  HidePointer();
  // Kind 1 holds a monochrome picture that is converted at each drawing; the other kinds already
  // hold a screen image that putimage takes directly.
  if (icon->kind == 1) {
    uint8_t* image = IconToImage(icon->picture, icon->flag ? kPressedLook : kRaisedLook);
    if (image) {
      putimage(x, y, image, COPY_PUT);
      farheap::Free(image);
    } else {
      Beep();
    }
    ShowPointer();
    return;
  }
  putimage(x, y, icon->picture, COPY_PUT);
  if (icon->overlay) {
    // The overlay function hands over a far-heap picture that is freed here after drawing; null
    // means no overlay.
    if (uint8_t* overlay = icon->overlay(static_cast<uint16_t>(item))) {
      if (uint8_t* image = MonoToImage(overlay)) {
        // Aligns the overlay with the bottom of the cell: one 10 rows high starts 22 pixels down.
        putimage(x, y + kCellSize - PictureHeight(overlay), image, XOR_PUT);
        farheap::Free(image);
      } else {
        Beep();
      }
      farheap::Free(overlay);
    }
  } else if (icon->flag) {
    // Starts one pixel outside the picture, which makes it the same rectangle as the cell's Band.
    InvertRect({static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1),
                static_cast<int16_t>(x + kCellSize), static_cast<int16_t>(y + kCellSize)});
  }
  ShowPointer();
}

void DrawItems(const MenuLayout& layout) {
  for (int k = 0; k < layout.count; ++k) {
    if (layout.grid) {
      Point origin = CellOrigin(layout, k);
      DrawMenuIcon(static_cast<int16_t>(origin.x + 1), static_cast<int16_t>(origin.y + 1), k,
                   layout.menu->items[k].picture);
    } else {
      DrawTextItem(layout, k);
    }
  }
}

// Moves the highlight to the item under the point. Disabled text items are never shown
// inverted but still become current; leaving the menu keeps the last highlight.
void Highlight(const MenuLayout& layout, Point point, int* current) {
  if (!PointInRect(point, layout.inner)) return;
  int k = ItemAt(layout, point);
  if (k == *current || k >= layout.count) return;
  const MenuItem* items = layout.menu->items;
  // Inverting the old band again restores it. This test must match the one for the new item, or a
  // disabled text item would turn inverted when the pointer leaves it.
  if (*current >= 0 && (layout.grid || !Disabled(items[*current])))
    InvertRect(Band(layout, *current));
  if (layout.grid || !Disabled(items[k])) InvertRect(Band(layout, k));
  *current = k;
}

// Tracks in the bar's style; returns the point where tracking ended. `buttons` gets the
// button state of the choosing press in drop-down style.
Point Track(const MenuLayout& layout, uint16_t* buttons) {
  int current = -1;
  Point point;
  // In pull-down style the button is already held, so tracking lasts until its release. PollMouse
  // fills the point even when it returns 0, so the release position is returned.
  if (g_menu_style != kDropDown) {
    while (PollMouse(&point) != 0) Highlight(layout, point, &current);
    return point;
  }
  // In drop-down style the click that opened the menu must end first, then a new press and its
  // release make the choice. Without this wait the opening click would count as the choosing
  // press.
  while (PollMouse(&point) != 0) {
  }
  uint16_t pressed;
  while ((pressed = PollMouse(&point)) == 0) {
  }
  if (PointInRect(point, layout.inner)) {
    Highlight(layout, point, &current);
    if (layout.grid) *buttons = pressed;
  }
  while (PollMouse(&point) != 0) {
  }
  return point;
}

// The menu's kind selects which member of the handler is valid. An item without a handler does
// nothing.
void RunItem(Menu* menu, int k, uint16_t buttons) {
  MenuItem& item = menu->items[k];
  if (menu->kind == kGridMenu) {
    if (item.handler.grid) item.handler.grid(static_cast<uint16_t>(k), buttons);
  } else if (item.handler.text) {
    item.handler.text(static_cast<uint16_t>(k));
  }
}

// The installed menu item that carries hot key `character`.
bool RunHotKey(uint16_t character) {
  for (int m = 0; m < g_menu_count; ++m) {
    Menu* menu = g_menu_table[m];
    int count = menu->count < kMaxMenuItems ? menu->count : kMaxMenuItems;
    for (int k = 0; k < count; ++k) {
      const char* label = menu->items[k].label;
      // The search stops before the label's last byte, so the character after the marker is still
      // inside the field.
      const void* marker = std::memchr(label, kHotKeyMarker, strnlen(label, kMenuLabelBytes - 1));
      if (!marker) continue;
      const char* key = static_cast<const char*>(marker) + 1;
      if (static_cast<uint8_t>(*key) != character) continue;
      // The first match in bar order wins. No mouse press chose the item, so a grid handler gets 0
      // for the buttons.
      RunItem(menu, k, 0);
      return true;
    }
  }
  return false;
}

}  // namespace

void InitMenuBar() {
  for (Menu*& menu : g_menu_table) menu = nullptr;
  g_menu_count = 0;
  SetRect(&g_menu_bar_rect, 0, 0, static_cast<int16_t>(getmaxx() + 1), 10);
}

void SetMenuStyle(uint16_t menu_type) {
  // Any value other than kDropDown selects pull-down.
  g_menu_style = menu_type == kDropDown ? kDropDown : kPullDown;
}

int AddMenu(Menu* menu) {
  // Refuses a null menu or a full table with 0, so the table's used entries are never null.
  if (!menu || g_menu_count >= kMaxMenus) return 0;
  g_menu_table[g_menu_count++] = menu;
  return 1;
}

void DrawMenuBar() {
  int right = getmaxx();
  HidePointer();
  setfillstyle(SOLID_FILL, g_interface_colours[kPaper]);
  bar(0, 0, right, 9);
  setcolor(g_interface_colours[kInk]);
  line(0, 10, right, 10);
  line(0, 11, right, 11);
  ShowPointer();
  for (int i = 0; i < g_menu_count; ++i) {
    char title[kMenuTitleBytes];
    // The title is copied with a NUL added, in case it fills its whole field.
    size_t length = strnlen(g_menu_table[i]->title, kMenuTitleBytes - 1);
    std::memcpy(title, g_menu_table[i]->title, length);
    title[length] = '\0';
    DrawText(static_cast<int16_t>(kMenuTitlePitch * i), 1, title, g_interface_colours[kInk],
             g_interface_colours[kPaper]);
  }
}

int TrackMenu(Point point) {
  // Division truncates toward zero, so a small negative x would otherwise open menu 0.
  if (point.x < 0) return 0;
  int index = point.x / kMenuTitlePitch;
  if (index >= g_menu_count) return 0;
  // Read before the menu opens: in pull-down style this is the held button that a grid handler
  // receives. Track replaces it only for a drop-down grid.
  uint16_t buttons = MouseButtons();
  MenuLayout layout;
  if (!Lay(g_menu_table[index], index, &layout)) return 0;

  Window window;
  if (!OpenWindow(&window, layout.inner, 0)) return 0;
  DrawItems(layout);
  Point released = Track(layout, &buttons);
  // Closed before the handler runs, so the handler never draws under an open menu.
  CloseWindow(&window);

  // From here on the result is 1 even when nothing is chosen, because a menu did open. Releasing
  // outside, on an empty cell or on a disabled text item cancels.
  if (!PointInRect(released, layout.inner)) return 1;
  int k = ItemAt(layout, released);
  if (k >= layout.count) return 1;
  if (!layout.grid && Disabled(layout.menu->items[k])) return 1;
  RunItem(layout.menu, k, buttons);
  return 1;
}

void MenuHotKeys() {
  if (!KeyWaiting()) return;
  // A non-zero low byte is an ordinary character; it stays in the buffer for other readers. Alt+Q
  // peeks as 1000h and goes on to the table.
  if ((PeekKey() & 0xFF) != 0) return;
  // From here the key is consumed, even when no table entry or menu item matches it.
  uint16_t key = ReadKey();
  if (key == 0) return;
  for (const AltKey* entry = kAltKeyTable; entry->key != 0xFFFF; ++entry) {
    if (entry->key == key) {
      RunHotKey(entry->character);
      return;
    }
  }
}

void ReplaceMenuTexts(Menu* menu, const uint8_t* data, uint16_t length) {
  if (!menu || !data) return;
  int count = menu->count < kMaxMenuItems ? menu->count : kMaxMenuItems;
  // Everything is checked before the first write, so bad data leaves the menu as it was. Three
  // items need 17 + 3 * 22 = 83 bytes.
  if (length < kResourceItemsOffset + kResourceItemBytes * count) return;
  const uint8_t* title = data + kResourceTitleOffset;
  if (!std::memchr(title, '\0', kMenuTitleBytes)) return;
  for (int k = 0; k < count; ++k) {
    const uint8_t* text = data + kResourceItemsOffset + kResourceItemBytes * k;
    if (!std::memchr(text, '\0', kResourceItemTextBytes)) return;
  }
  std::memset(menu->title, 0, kMenuTitleBytes);
  std::strcpy(menu->title, reinterpret_cast<const char*>(title));
  for (int k = 0; k < count; ++k) {
    const char* text =
        reinterpret_cast<const char*>(data + kResourceItemsOffset + kResourceItemBytes * k);
    MenuItem& item = menu->items[k];
    item.mark = static_cast<uint8_t>(text[0]);
    std::memset(item.label, 0, kMenuLabelBytes);
    // With a zero mark the check above may have found its NUL in the mark itself, which proves
    // nothing about the label; the label then stays empty. Otherwise the NUL lies in the label and
    // the copy fits.
    if (text[0] != '\0') std::strcpy(item.label, text + 1);
  }
}
