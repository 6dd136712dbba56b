// Save-under windows, control chains and hit testing, and the drawing primitives every part of
// the toolkit shares (screen text, inversion, the sunken frame, the desktop fill).
//
// Every pop-up (menu, dialog, message box, file selector, help viewer) is a Window: its area's
// pixels are saved when it opens and put back when it closes, so windows close in the reverse
// order of opening. A window heads a chain of Control records; the whole screen is the main
// window, whose chain holds the canvas scroll bars and the tool icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ui/input.h"

// Corners inclusive for drawing; PointInRect is strict.
struct Rect {
  int16_t left, top, right, bottom;
};

// The kinds of chain records.
enum ControlKind : uint16_t {
  kWindowKind = 1,
  kButtonKind = 4,
  kIconKind = 8,
  kStaticTextKind = 0x10,
  kTextBoxKind = 0x20,
  kListKind = 0x40,
  kVerticalScrollBarKind = 0x80,
  kHorizontalScrollBarKind = 0x100,
  kCheckBoxKind = 0x4000,
  kEditFieldKind = 0x8000,
};

// Control state words: -1 enabled, anything else disabled; AA55h is what the program writes.
constexpr int16_t kEnabled = -1;
constexpr int16_t kDisabled = static_cast<int16_t>(0xAA55);

// The header every chain record begins with. A record of any kind starts with this struct as
// its first member `header`, so a Control* and the record's address are interchangeable.
struct Control {
  uint16_t kind;
  Control* next;
};

struct Window {
  Control header;  // kind 1; next = the first control
  Rect area;       // inner rectangle grown by 1 left/top and 5 right/bottom (frame and shadow)
  uint8_t* saved;  // the save buffer; null for the main window
};

// The record a chain entry is, from its header: the one way to go from a Control* to a record
// (and the check, for each record type it is used with, that the header comes first).
template <typename Record>
Record* As(Control* control) {
  static_assert(std::is_standard_layout_v<Record>, "a chain record is plain data");
  static_assert(offsetof(Record, header) == 0, "a chain record begins with its header");
  return reinterpret_cast<Record*>(control);
}
static_assert(offsetof(Window, header) == 0);

// HitTest flags.
enum HitFlag : uint16_t {
  kHitMenuBar = 0x0002,
  kHitButton = 0x0004,
  kHitIcon = 0x0008,
  kHitTextBox = 0x0020,
  kHitList = 0x0040,
  kHitVerticalScrollBar = 0x0080,
  kHitHorizontalScrollBar = 0x0100,
  kHitArrowUpLeft = 0x0200,
  kHitArrowDownRight = 0x0400,
  kHitPageBefore = 0x0800,
  kHitPageAfter = 0x1000,
  kHitThumb = 0x2000,
  kHitCheckBox = 0x4000,
  kHitEditField = 0x8000,
};

// OpenWindow style bit 0: light-shade fill (dialogs); clear: paper fill (menus).
constexpr uint16_t kDialogStyle = 1;

extern Window g_main_window;  // the whole screen: kind 1, (0, 0, maximum x, maximum y)
extern Rect g_menu_bar_rect;  // (0, 0, 640, 10)

void InitMainWindow();

// The corners are sums of 16-bit coordinates and small offsets; each must fit 16 bits.
void SetRect(Rect* rect, int left, int top, int right, int bottom);
bool PointInRect(Point point, const Rect& rect);

// 0 when the save buffer cannot be allocated: nothing is drawn, and the window must not be
// closed.
int OpenWindow(Window* window, const Rect& inner, uint16_t style);
// Windows close in the reverse order of their opening; closing one that did not open does
// nothing.
void CloseWindow(Window* window);

// Closes an opened window when the scope that opened it ends, on every path out of it:
//   if (!OpenWindow(&window, inner, kDialogStyle)) return false;
//   WindowCloser closer(&window);
struct WindowCloser {
  explicit WindowCloser(Window* opened) : window(opened) {}
  ~WindowCloser() { CloseWindow(window); }
  WindowCloser(const WindowCloser&) = delete;
  WindowCloser& operator=(const WindowCloser&) = delete;
  Window* window;
};
// The save buffer OpenWindow allocates for an area: the strip's bytes per plane row times 4
// planes times (area.bottom - area.top + 1) rows, plus the 4-byte header. One row more than is
// saved.
uint32_t WindowSaveBytes(const Rect& area);
void AppendControl(Window* window, Control* control);

uint16_t HitTest(Point point, Window* window);
Control* FindButton(Window* window, Point point);
Control* FindIcon(Window* window, Point point);
Control* FindCheckBox(Window* window, Point point);
Control* FindEditField(Window* window, Point point);
Control* FindScrollBar(Window* window, Point point);
Control* FindList(Window* window, Point point);
void RedrawControls(Control* first);

// Code page 437 text on 8-pixel column boundaries, every glyph pixel written.
void DrawText(int16_t x, int16_t y, const char* text, int foreground, int background);
void InvertRect(const Rect& rect);
void DrawSunkenFrame(int16_t left, int16_t top, int16_t right, int16_t bottom);
// (0, 12)-(640, 480): everything below the menu bar and its two lines.
void FillDesktop(int colour);
