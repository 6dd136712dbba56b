// Scroll bars and lists.
//
// A scroll bar is a value control: two arrow buttons with auto-repeat, a 16 x 16 thumb that
// can be dragged along the track, and page steps of 8 when the track is clicked. Arrow and page
// steps keep the value at most maximum - 1; only a drag reaches the maximum. A list shows a
// window of fixed-width texts from an array its owner keeps, and reports the clicked item.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/window.h"

// Kind kVerticalScrollBarKind or kHorizontalScrollBarKind.
struct ScrollBar {
  Control header;
  int16_t x, y;
  int16_t length;     // extent along the bar in pixels
  Rect bar;           // the whole bar; the hit rectangle
  Rect first_arrow;   // up or left
  Rect second_arrow;  // down or right
  Rect thumb;         // 16 x 16, moved by StepScrollBar and by dragging
  Rect track;         // between the arrows
  int16_t state;      // kEnabled or kDisabled
  int16_t minimum;
  int16_t maximum;
  int16_t value;
};

// Kind kListKind.
struct ListControl {
  Control header;
  int16_t x, y;        // text origin; x is a multiple of 8
  int16_t item_width;  // characters per item, n; each item takes n + 1 bytes
  int16_t rows;        // visible rows
  int16_t count;
  int16_t top;  // the first visible item; set by the owner
  Rect frame;   // (x - 2, y - 2, x + 8 n + 18, y + 10 rows + 2): the hit rectangle
  char* items;  // count texts of n + 1 bytes, owned by the caller; null: an empty list
};

// Fill the geometry, append the bar to the window's chain, place the thumb and draw it.
void AddVScrollBar(Window* window, ScrollBar* bar, int16_t x, int16_t y, int16_t length,
                   int16_t minimum, int16_t maximum, int16_t value, int16_t state);
void AddHScrollBar(Window* window, ScrollBar* bar, int16_t x, int16_t y, int16_t length,
                   int16_t minimum, int16_t maximum, int16_t value, int16_t state);
// Moves the value by delta within the limits and places the thumb; with delta 0 it only
// re-places the thumb after the owner changed the fields. Returns the new value.
int16_t StepScrollBar(ScrollBar* bar, int16_t delta);
void DrawScrollBar(ScrollBar* bar);
void DrawThumb(ScrollBar* bar);   // only while enabled
void EraseThumb(ScrollBar* bar);  // the thumb without its first line across the bar, in mid grey
// The hit-test flags of a point on the bar: 0 when the point is not strictly inside it,
// otherwise 0080h (vertical) or 0100h (horizontal) plus exactly one of 0200h first arrow,
// 0400h second arrow, 2000h thumb, 0800h track before the thumb, 1000h track after it.
uint16_t ScrollBarHitFlags(const ScrollBar& bar, Point point);

// Called while a press on a scroll bar is tracked, whenever its value has changed.
using ScrollObserver = void (*)(ScrollBar* bar, void* context);
// Tracks a press at `point` on a scroll bar (either kind) until the buttons are released; the
// new position is in the value field afterwards. Nothing happens for a null record, a record
// of another kind or a disabled bar. With an observer, a dragged thumb's value is also derived
// after every move, so that the observer follows the drag.
void TrackScrollBar(Control* bar, Point point, ScrollObserver observer = nullptr,
                    void* context = nullptr);

void AddList(Window* window, ListControl* list, int16_t x, int16_t y, int16_t item_width,
             int16_t rows, int16_t count, int16_t top, char* items);
void DrawList(ListControl* list);
using ListCallback = void (*)(char* item);
// A press on the list: the row under the pointer is shown inverted until the buttons are up,
// then (when the row holds an item) the callback, if any, sees the item, and the item's text
// is copied into `destination` (at most `capacity` - 1 characters and a NUL). Nothing happens
// when the pointer is off the list or on a row without an item.
void ClickList(ListControl* list, char* destination, size_t capacity, ListCallback callback);
