// The menu bar and its pull-down menus.
//
// Menus are plain data: a title and an array of items, each with an enable mark, a
// 12-character label and the handler that carries the command out. A menu is a text list or a
// grid of 32 x 32 pictures. The bar opens menus in one of two styles, pull-down (press, drag,
// release) or drop-down (click to open, click to choose), and runs Alt-letter hot keys marked in
// the labels with the byte 04h followed by the key's letter or digit.
#pragma once

#include <cstdint>

#include "ui/icons.h"  // grid cells hold icon pictures
#include "ui/input.h"
#include "ui/window.h"

constexpr int kMaxMenus = 9;
// Room for the largest menu of the program (the Fonts menu lists up to 49 families).
constexpr int kMaxMenuItems = 49;
constexpr int kMenuTitleBytes = 9;   // at most 8 characters and a NUL, starting with a space
constexpr int kMenuLabelBytes = 13;  // 12 characters, padded with spaces, and a NUL
constexpr int kMenuTitlePitch = 64;  // menu i's title starts at x = 64 i

enum MenuKind : uint16_t { kTextMenu = 1, kGridMenu = 2 };
enum MenuStyle : uint16_t { kPullDown = 1, kDropDown = 2 };

// Item marks.
constexpr uint8_t kMarkEnabled = ' ';
constexpr uint8_t kMarkDisabled = '.';
constexpr uint8_t kMarkChecked = 0xFB;  // enabled and checked; the mark is drawn before the label
constexpr char kHotKeyMarker = 0x04;    // shown as a diamond

// Text menus call the handler with the item index; grid menus with the index and the mouse
// buttons of the press that chose it (bit 0 left, bit 1 right). True when the command did its
// work.
using TextMenuHandler = bool (*)(uint16_t item);
using GridMenuHandler = bool (*)(uint16_t item, uint16_t buttons);

// A grid cell's picture.
struct MenuIcon {
  // 1: an icon picture (monochrome, in-memory icon form) drawn with the bevel, raised while
  // flag is 0 and pressed otherwise. Any other kind: a ready screen image copied as it is;
  // a non-zero flag then shows the cell inverted around its edge when there is no overlay.
  uint16_t kind;
  uint16_t flag;
  // Other kinds only: a monochrome picture allocated from the far heap (or null) to lay over
  // the cell's bottom rows with XOR; the menu frees it.
  uint8_t* (*overlay)(uint16_t item);
  const uint8_t* picture;
};

struct MenuItem {
  uint8_t mark;  // kMarkEnabled, kMarkDisabled or kMarkChecked
  char label[kMenuLabelBytes];
  union {
    TextMenuHandler text;  // text menus
    GridMenuHandler grid;  // grid menus
  } handler;
  MenuIcon* picture;  // grid menus: the cell's picture; text menus: null
};

struct Menu {
  uint16_t count;    // items in use
  uint16_t kind;     // kTextMenu or kGridMenu; any other value: the menu never opens
  uint16_t columns;  // grid only: cells per row
  uint16_t rows;     // grid only
  char title[kMenuTitleBytes];
  MenuItem items[kMaxMenuItems];  // in display order
};

// The bar's state: the installed menus in bar order and the style.
extern Menu* g_menu_table[kMaxMenus];
extern int g_menu_count;
extern uint16_t g_menu_style;

void InitMenuBar();                     // no menus installed, bar rectangle (0, 0, 640, 10)
void SetMenuStyle(uint16_t menu_type);  // 2 drop-down, anything else pull-down
// Appends the menu to the bar; 0 (and nothing added) when 9 menus are installed already.
int AddMenu(Menu* menu);
void DrawMenuBar();
// When an Alt+letter or Alt+digit key is waiting: consumes it and runs the first item whose
// label holds 04h and that key's character, whatever the item's mark. Other extended keys are
// consumed and lost; ordinary keys stay waiting.
void MenuHotKeys();
// Opens the menu under a press on the bar, tracks it in the current style, closes it and then
// runs the chosen item. 0 when the point is right of the last title or the menu cannot open.
int TrackMenu(Point point);
// A MENU resource: the title at data offset 8 and item i's mark and label at 17 + 22 i, for as
// many items as the menu has. A resource too short for them, or with a text that does not end
// inside its field, is ignored as a whole.
void ReplaceMenuTexts(Menu* menu, const uint8_t* data, uint16_t length);
