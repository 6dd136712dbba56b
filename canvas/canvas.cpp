/*
 * Moves the visible part of a picture between its stored plane rows and VGA memory, and converts
 * points between the two. SetUpCanvas binds a picture, then SetCanvasMode lays out the bars, frame
 * and palette and redraws. RedrawCanvas and StoreCanvas both find the view from the mode's origin
 * and the bars' values, which count rows vertically but bytes of 8 pixels horizontally. Drawing on
 * the screen reaches the picture only through StoreCanvas, so it has to run before the layout
 * changes. The last functions snap, clamp and constrain points.
 */
#include "canvas/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "canvas/selection.h"
#include "canvas/tool_palette.h"
#include "colour/grid.h"
#include "desk/fixed_menus.h"
#include "imagestore/image_buffer.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "text/text_tool.h"
#include "ui/interface_colours.h"

Canvas g_canvas = {};

namespace {

constexpr int kPlanes = 4;
constexpr int kCornerSize = 16;

bool BarPresent(const ScrollBar& bar) { return bar.header.kind != 0; }

// A bar's value limited to 0..maximum: a drag can reach the maximum, never more.
int Offset(const ScrollBar& bar) {
  if (!BarPresent(bar)) return 0;
  return std::clamp<int>(bar.value, 0, std::max<int>(bar.maximum, 0));
}

// The bytes of each plane row one screen row shows, kept inside the plane row.
int CopyBytes(const ImageBuffer& picture, int horizontal_offset) {
  // With 80 bytes per plane row and 67 visible, an offset of 13 still gives 67, while 14 gives 66.
  // An offset past the row's end gives 0 instead of a negative count.
  return std::clamp<int>(picture.bytes_per_plane_row - horizontal_offset, 0,
                         g_canvas.visible_bytes);
}

// The planes the store and the redraw take from a stored row: those the picture has, as far
// as its stride holds them.
int StoredPlanes(const ImageBuffer& picture) {
  if (picture.bytes_per_plane_row == 0) return 0;
  return std::min<int>({picture.planes, kPlanes, picture.stride / picture.bytes_per_plane_row});
}

uint32_t ScreenRowStart(int y) { return static_cast<uint32_t>(y * vga::kBytesPerRow); }

// The 16 x 16 square where the two bars meet, at the vertical bar's bottom end.
void DrawCornerSquare(bool full_screen) {
  const ScrollBar& vertical = g_canvas.vertical_bar;
  const int x = vertical.x;
  const int y = vertical.y + vertical.length;
  HidePointer();
  setfillstyle(SOLID_FILL, g_interface_colours[full_screen ? kPaper : kLightShade]);
  bar(x, y, x + kCornerSize - 1, y + kCornerSize - 1);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(g_interface_colours[kInk]);
  rectangle(x, y, x + kCornerSize - 1, y + kCornerSize - 1);
  ShowPointer();
}

int Sign(int v) { return v < 0 ? -1 : 1; }

// The point moved onto a diagonal through the anchor, along the shorter of its two distances.
void DiagonalRule(Point anchor, Point* point) {
  const int dx = point->x - anchor.x;
  const int dy = point->y - anchor.y;
  // The longer distance is kept: from anchor (10, 10), the point (30, 15) is 20 across and 5 down
  // and becomes (30, 30). With dy 0, Sign gives 1 and the point moves down.
  if (std::abs(dx) > std::abs(dy)) {
    point->y = static_cast<int16_t>(anchor.y + Sign(dy) * std::abs(dx));
  } else {
    point->x = static_cast<int16_t>(anchor.x + Sign(dx) * std::abs(dy));
  }
}

using keyboard::shift::kAlt;
using keyboard::shift::kLeftShift;
using keyboard::shift::kRightShift;

// One picture coordinate snapped to the grid lines at multiples of `size` (the lower line
// wins only when strictly nearer), kept off negative values and, past `limit`, pulled back.
int SnapCoordinate(int p, int size, bool limit_reached(int)) {
  const int lower = (p / size) * size;
  const int upper = lower + size;
  int snapped = std::abs(lower - p) < std::abs(upper - p) ? lower : upper;
  if (snapped < 0) snapped = upper;
  if (limit_reached(snapped)) snapped = lower;
  return snapped;
}

}  // namespace

// The new row is allocated before the old canvas is touched, so a failure leaves that canvas as it
// was. The canvas never frees the picture. SetCanvasMode has to follow, because the bars and areas
// are still zero here.
bool SetUpCanvas(ImageBuffer* picture) {
  if (!picture) return false;
  auto* work_row = static_cast<uint8_t*>(farheap::Allocate(2u * picture->stride));
  if (!work_row) return false;
  farheap::Free(g_canvas.work_row);
  g_canvas = {};
  g_canvas.picture = picture;
  g_canvas.work_row = work_row;
  g_canvas.pending = 0;
  return true;
}

void SetCanvasMode(int16_t mode) {
  if (!g_canvas.picture) return;
  const ImageBuffer& picture = *g_canvas.picture;
  const bool full_screen = mode != kWindowedMode;
  // Set before any layout, because CanvasOrigin reads this flag.
  g_config.full_screen = full_screen ? 0xFFFF : 0;

  // Cuts off what was chained to the main window, since the bars zeroed below and the palette are
  // added afresh for the new mode.
  g_main_window.header.next = nullptr;
  FillDesktop(g_interface_colours[kLightShade]);
  g_extra_menu.items[kExtraFullScreen].mark = full_screen ? kMarkChecked : kMarkEnabled;

  // On a 640 x 480 screen this allows 624 x 452 pixels in full screen and 536 x 448 in the window,
  // leaving room for the 16-pixel bars and, in the window, for 88 columns on the left.
  const int vw = std::min<int>(picture.width, getmaxx() - (full_screen ? 15 : 103));
  const int vh = std::min<int>(picture.height, getmaxy() - (full_screen ? 27 : 31));
  g_canvas.visible_width = static_cast<uint16_t>(vw);
  g_canvas.visible_height = static_cast<uint16_t>(vh);

  g_canvas.vertical_bar = {};
  g_canvas.horizontal_bar = {};
  if (picture.height > vh) {
    AddVScrollBar(&g_main_window, &g_canvas.vertical_bar,
                  static_cast<int16_t>(full_screen ? vw : vw + 88),
                  static_cast<int16_t>(full_screen ? 11 : 15), static_cast<int16_t>(vh + 1), 0,
                  static_cast<int16_t>(picture.height - vh), 0, kEnabled);
  }
  if (picture.width > vw) {
    // This bar counts bytes of 8 pixels. Rounding up brings the last columns into view: 801 pixels
    // with 536 visible give (265 + 7) >> 3 = 34 steps.
    AddHScrollBar(
        &g_main_window, &g_canvas.horizontal_bar, static_cast<int16_t>(full_screen ? 0 : 87),
        static_cast<int16_t>(full_screen ? vh + 12 : vh + 16), static_cast<int16_t>(vw + 1), 0,
        static_cast<int16_t>((picture.width - vw + 7) >> 3), 0, kEnabled);
  }
  if (BarPresent(g_canvas.vertical_bar) && BarPresent(g_canvas.horizontal_bar)) {
    DrawCornerSquare(full_screen);
  }
  g_canvas.visible_bytes = static_cast<uint16_t>((vw + 7) >> 3);

  HidePointer();
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(g_interface_colours[kInk]);
  const Point origin = CanvasOrigin();
  SetRect(&g_canvas.drawing_area, origin.x, origin.y, static_cast<int16_t>(origin.x + vw - 1),
          static_cast<int16_t>(origin.y + vh - 1));
  g_canvas.press_area = g_canvas.drawing_area;
  if (!full_screen) {
    const Rect& area = g_canvas.drawing_area;
    SetRect(&g_canvas.press_area, static_cast<int16_t>(area.left - 4),
            static_cast<int16_t>(area.top - 4), static_cast<int16_t>(area.right + 4),
            static_cast<int16_t>(area.bottom + 4));
  }
  const Rect& area = g_canvas.drawing_area;
  rectangle(area.left - 1, area.top - 1, area.right + 1, area.bottom + 1);
  ShowPointer();

  if (!full_screen) AddToolPalette();
  RedrawCanvas();
}

void TearDownCanvas() {
  // The bars live inside g_canvas, so they are unlinked from the window before it is zeroed.
  g_main_window.header.next = nullptr;
  farheap::Free(g_canvas.work_row);
  g_canvas = {};
}

bool CanvasFullScreen() { return g_config.full_screen != 0; }

// Both left edges, 0 and 88, are multiples of 8, so the view starts on a whole screen byte and
// rows are copied without bit shifts.
Point CanvasOrigin() { return CanvasFullScreen() ? Point{0, 12} : Point{88, 16}; }

int CanvasVerticalOffset() { return Offset(g_canvas.vertical_bar); }
int CanvasHorizontalOffset() { return Offset(g_canvas.horizontal_bar); }

bool CanvasPendingDrawing() { return g_canvas.pending != 0; }
void MarkPendingDrawing() { g_canvas.pending = kPendingDrawing; }
void ClearPendingDrawing() { g_canvas.pending = 0; }

namespace {

// The four plane rows of one screen row: the picture's planes from the view's first byte,
// null for the planes it has not.
void PlaneRowsOf(uint8_t* row, const ImageBuffer& picture, int planes, int horizontal,
                 uint8_t* rows[kPlanes]) {
  for (int plane = 0; plane < kPlanes; ++plane) {
    // Planes lie one after another in a row: with 80 bytes each and an offset of 13, plane 2
    // starts at 2 * 80 + 13 = 173.
    rows[plane] = plane < planes ? row + plane * picture.bytes_per_plane_row + horizontal : nullptr;
  }
}

// The first of `count` rows from `row` when all of them lie in the store's own memory one
// stride after another (conventional memory), to be moved as one block; null otherwise.
uint8_t* RowsInPlace(ImageBuffer* picture, int row, int count) {
  if (count <= 0) return nullptr;
  uint8_t* top = RowInPlace(picture, row);
  // A count of 0 was refused above, so count - 1 cannot wrap. For 448 rows of stride 320, the last
  // must lie 447 * 320 = 143040 bytes past the first.
  const size_t down = static_cast<size_t>(count - 1) * picture->stride;
  return top && RowInPlace(picture, row + count - 1) == top + down ? top : nullptr;
}

// The screen offset of the view's first byte.
uint32_t ViewStart(Point origin) {
  return ScreenRowStart(origin.y) + static_cast<uint32_t>(origin.x / 8);
}

}  // namespace

void RedrawCanvas() {
  if (!g_canvas.picture) return;
  ImageBuffer* picture = g_canvas.picture;
  const Point origin = CanvasOrigin();
  const int vertical = CanvasVerticalOffset();
  const int horizontal = CanvasHorizontalOffset();
  const int bytes = CopyBytes(*picture, horizontal);
  const int planes = StoredPlanes(*picture);
  const int rows = g_canvas.visible_height;
  const uint32_t screen_top = ViewStart(origin);
  // All four planes of a row in one pass, as the four masked copies below would.
  const bool whole_rows = bytes == g_canvas.visible_bytes;
  HidePointer();
  uint8_t* plane_rows[kPlanes];
  // The block copy needs full-width rows; a picture whose plane row ends inside the view goes
  // through the loop instead.
  if (uint8_t* top = whole_rows ? RowsInPlace(picture, vertical, rows) : nullptr) {
    PlaneRowsOf(top, *picture, planes, horizontal, plane_rows);
    vga::WritePlaneBlock(screen_top, plane_rows, picture->stride, static_cast<size_t>(bytes), rows);
  } else {
    for (int r = 0; r < rows; ++r) {
      uint8_t* row = RowAddress(picture, vertical + r);
      if (!row) continue;
      const uint32_t screen = screen_top + static_cast<uint32_t>(r * vga::kBytesPerRow);
      PlaneRowsOf(row, *picture, planes, horizontal, plane_rows);
      if (whole_rows) {
        vga::WritePlaneRows(screen, plane_rows, static_cast<size_t>(bytes));
        continue;
      }
      for (int plane = 0; plane < kPlanes; ++plane) {
        vga::SetMapMask(static_cast<uint8_t>(1u << plane));
        if (plane_rows[plane]) {
          vga::WriteBytes(screen, plane_rows[plane], static_cast<size_t>(bytes));
        } else {
          // A plane the picture lacks is cleared over the whole visible width, so old screen bits
          // do not add to the colours.
          vga::FillBytes(screen, 0, g_canvas.visible_bytes);
        }
      }
    }
  }
  // The masked copies end with only plane 3 enabled, and later drawing needs all four.
  vga::SetMapMask(0x0F);
  ShowPointer();
}

void StoreCanvas() {
  // Text entry ends before the screen is read, and before the check for a picture, so it ends even
  // when there is nothing to store.
  EndTextEntry();
  if (!g_canvas.picture || !g_canvas.work_row) return;
  ImageBuffer* picture = g_canvas.picture;
  uint8_t* work = g_canvas.work_row;
  const Point origin = CanvasOrigin();
  const int vertical = CanvasVerticalOffset();
  const int horizontal = CanvasHorizontalOffset();
  const auto bytes = static_cast<size_t>(CopyBytes(*picture, horizontal));
  const int planes = StoredPlanes(*picture);
  const int rows = g_canvas.visible_height;
  const uint32_t screen_top = ViewStart(origin);
  // A visible pointer would be read into the picture along with the drawing.
  HidePointer();
  uint8_t* plane_rows[kPlanes];
  // Rows in conventional memory take the screen's bytes where they lie; the bytes outside the
  // view keep their values.
  if (uint8_t* top = RowsInPlace(picture, vertical, rows)) {
    PlaneRowsOf(top, *picture, planes, horizontal, plane_rows);
    vga::ReadPlaneBlock(screen_top, plane_rows, picture->stride, bytes, rows);
  } else {
    for (int r = 0; r < rows; ++r) {
      const uint32_t screen = screen_top + static_cast<uint32_t>(r * vga::kBytesPerRow);
      if (uint8_t* in_place = RowInPlace(picture, vertical + r)) {
        PlaneRowsOf(in_place, *picture, planes, horizontal, plane_rows);
        vga::ReadPlaneRows(screen, plane_rows, bytes);
        continue;
      }
      // Otherwise the whole stored row first, so that the bytes outside the view keep theirs.
      const uint8_t* row = RowAddress(picture, vertical + r);
      if (!row) continue;
      std::memcpy(work, row, picture->stride);
      PlaneRowsOf(work, *picture, planes, horizontal, plane_rows);
      vga::ReadPlaneRows(screen, plane_rows, bytes);
      WriteRow(picture, work, vertical + r);
    }
  }
  g_canvas.pending = 0;
  ShowPointer();
}

Control* CanvasVerticalBar() {
  return BarPresent(g_canvas.vertical_bar) ? &g_canvas.vertical_bar.header : nullptr;
}

Control* CanvasHorizontalBar() {
  return BarPresent(g_canvas.horizontal_bar) ? &g_canvas.horizontal_bar.header : nullptr;
}

Rect CanvasDrawingArea() { return g_canvas.drawing_area; }
Rect CanvasPressArea() { return g_canvas.press_area; }

bool ToggleFullScreen() {
  if (!g_document_open || !g_canvas.picture) return false;
  // The selection and pending drawing are settled while the old layout is still on screen, because
  // StoreCanvas finds pixels by the current origin and offsets, which SetCanvasMode changes. The
  // bars are made anew, so the scroll position is not carried over.
  if (FloatingSelectionExists()) DropFloatingSelection();
  if (CanvasPendingDrawing()) StoreCanvas();
  EndTextEntry();
  SetCanvasMode(CanvasFullScreen() ? kWindowedMode : kFullScreenMode);
  return true;
}

int CanvasWheelSteps(int notches, bool horizontal) {
  const ScrollBar& bar = horizontal ? g_canvas.horizontal_bar : g_canvas.vertical_bar;
  if (!g_canvas.picture || !BarPresent(bar) || bar.state != kEnabled) return 0;
  const int lowest = bar.minimum;
  // The wheel stops one short of the maximum: with maximum 33 and value 31, three notches give
  // target 32 and 1 step. After a drag to 33, a notch of 1 gives 0 and a notch of -1 gives -1.
  const int highest = std::max<int>(lowest, bar.maximum - 1);
  const int target = std::clamp<int>(bar.value + notches, lowest, highest);
  // A value a drag left at the maximum moves only up.
  if (notches > 0 && target <= bar.value) return 0;
  if (notches < 0 && target >= bar.value) return 0;
  return target - bar.value;
}

void ScrollCanvasByWheel(int notches, bool horizontal) {
  const int steps = CanvasWheelSteps(notches, horizontal);
  if (steps == 0) return;
  ScrollBar* bar = horizontal ? &g_canvas.horizontal_bar : &g_canvas.vertical_bar;
  // The thumb is erased while the bar still holds the old value, then drawn from the new one.
  EraseThumb(bar);
  StepScrollBar(bar, static_cast<int16_t>(steps));
  DrawThumb(bar);
  RedrawCanvas();
}

Point ScreenToPicture(Point screen) {
  const Point origin = CanvasOrigin();
  // Horizontal offsets count bytes, hence the 8. In the window with offsets 13 and 40, screen
  // (100, 50) becomes (100 - 88 + 104, 50 - 16 + 40) = (116, 74); PictureToScreen reverses this.
  return {static_cast<int16_t>(screen.x - origin.x + 8 * CanvasHorizontalOffset()),
          static_cast<int16_t>(screen.y - origin.y + CanvasVerticalOffset())};
}

Point PictureToScreen(Point picture) {
  const Point origin = CanvasOrigin();
  return {static_cast<int16_t>(picture.x + origin.x - 8 * CanvasHorizontalOffset()),
          static_cast<int16_t>(picture.y + origin.y - CanvasVerticalOffset())};
}

void SnapToGrid(Point* point) {
  if (!point || !g_grid_on || !g_canvas.picture) return;
  // SnapCoordinate divides by the spacing, so zero must not reach it.
  if (g_grid_width == 0 || g_grid_height == 0) return;
  const Point origin = CanvasOrigin();
  const int px = point->x - origin.x + 8 * CanvasHorizontalOffset();
  const int py = point->y - origin.y + CanvasVerticalOffset();

  // A column at the width snaps down; a row at the height itself stays.
  const int x =
      SnapCoordinate(px, g_grid_width, [](int v) { return v >= g_canvas.picture->width; });
  // With a spacing of 16, x 635 in a 640-wide picture goes back to 624, while y 477 in a 480-high
  // one may rest on 480.
  const int y =
      SnapCoordinate(py, g_grid_height, [](int v) { return v > g_canvas.picture->height; });

  point->x = static_cast<int16_t>(x + origin.x - 8 * CanvasHorizontalOffset());
  point->y = static_cast<int16_t>(y + origin.y - CanvasVerticalOffset());
}

void ClampPoint(Point* point, const Rect& rect) {
  if (point->x < rect.left) point->x = rect.left;
  if (point->x >= rect.right) point->x = rect.right;
  if (point->y < rect.top) point->y = rect.top;
  if (point->y >= rect.bottom) point->y = rect.bottom;
}

// Moves the rectangle without changing its size. The right edge is tested after the left, so one
// too wide ends flush on the right: 10..130 in 0..100 becomes -20..100.
void KeepRectInside(Rect* rect, const Rect& bounds) {
  if (rect->left < bounds.left) OffsetRect(rect, static_cast<int16_t>(bounds.left - rect->left), 0);
  if (bounds.right < rect->right) {
    OffsetRect(rect, static_cast<int16_t>(bounds.right - rect->right), 0);
  }
  if (rect->top < bounds.top) OffsetRect(rect, 0, static_cast<int16_t>(bounds.top - rect->top));
  if (bounds.bottom < rect->bottom) {
    OffsetRect(rect, 0, static_cast<int16_t>(bounds.bottom - rect->bottom));
  }
}

void OffsetRect(Rect* rect, int16_t dx, int16_t dy) {
  rect->left = static_cast<int16_t>(rect->left + dx);
  rect->right = static_cast<int16_t>(rect->right + dx);
  rect->top = static_cast<int16_t>(rect->top + dy);
  rect->bottom = static_cast<int16_t>(rect->bottom + dy);
}

bool IsProperRect(Point a, Point b) { return a.x != b.x && a.y != b.y; }

// Each axis swaps on its own, so the results can be the other two corners: (30, 5) and (10, 20)
// become (10, 5) and (30, 20).
void OrderCorners(Point* first, Point* second) {
  if (second->x < first->x) std::swap(first->x, second->x);
  if (second->y < first->y) std::swap(first->y, second->y);
}

// Left Shift makes the line horizontal, right Shift vertical and Alt diagonal; with several held,
// the first in that order wins.
void ConstrainLine(Point anchor, Point* point) {
  const uint8_t shift = keyboard::ShiftState();
  if (shift & kLeftShift) {
    point->y = anchor.y;
  } else if (shift & kRightShift) {
    point->x = anchor.x;
  } else if (shift & kAlt) {
    DiagonalRule(anchor, point);
  }
}

// Equal distances on both axes make the box a square. The point is not clamped here, so it can
// leave the drawing area.
void ConstrainBox(Point anchor, Point* point) {
  if (keyboard::ShiftState() & kAlt) DiagonalRule(anchor, point);
}
