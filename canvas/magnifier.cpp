/*
 * Enlarges a small part of the drawing area in a dialog and lets the mouse change its pixels. The
 * pixels pass through two plane blocks: the whole drawing area is read from the screen into a
 * copy, and the part on view is loaded from that copy into a smaller block, which painting
 * changes. Moving a scroll bar stores the small block back at its old position before loading the
 * new one. Ok stores it a last time and writes the copy to the screen; Cancel leaves the screen's
 * drawing as it was.
 */
#include "canvas/magnifier.h"

#include <algorithm>
#include <cstring>

#include "canvas/canvas.h"
#include "canvas/tool_palette.h"
#include "canvas/transfers.h"
#include "colour/colour_menu.h"
#include "colour/colours.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/menu.h"
#include "ui/message_table.h"
#include "ui/scroll_bars.h"

namespace {

// A multiple of 8, so a full-width area fills 5 whole bytes of a plane row and the last scroll
// position ends exactly on the copy's last byte.
constexpr int kAreaSide = 40;
constexpr int kZoom = 4;
constexpr int kPlanes = 4;
constexpr uint8_t kShiftKeys = 0x03;

// Rows of four plane rows (planes 0, 1, 2, 3) of `bytes` bytes each.
struct PlaneBlock {
  // Nothing here releases the memory; RunMagnifier frees both of its blocks itself.
  uint8_t* data = nullptr;
  int rows = 0;
  int bytes = 0;
  uint8_t* Row(int r) const { return data + static_cast<size_t>(r) * kPlanes * bytes; }
};

bool Allocate(PlaneBlock* block, int rows, int bytes) {
  block->rows = rows;
  block->bytes = bytes;
  block->data = static_cast<uint8_t*>(
      farheap::AllocateZeroed(static_cast<uint32_t>(rows) * kPlanes, static_cast<uint32_t>(bytes)));
  return block->data != nullptr;
}

// Copies the area block to (or from) the canvas copy at row `row`, byte column `column`, every
// plane row kept inside the copy's bytes.
void Exchange(const PlaneBlock& copy, const PlaneBlock& area, int row, int column, bool to_copy) {
  // The copy may have fewer bytes left after `column` than the area has; the excess is not
  // transferred in either direction.
  const int bytes = std::min(area.bytes, copy.bytes - column);
  if (bytes <= 0) return;
  for (int r = 0; r < area.rows && row + r < copy.rows; ++r) {
    for (int p = 0; p < kPlanes; ++p) {
      uint8_t* in_copy = copy.Row(row + r) + p * copy.bytes + column;
      uint8_t* in_area = area.Row(r) + p * area.bytes;
      if (to_copy) {
        std::memcpy(in_copy, in_area, static_cast<size_t>(bytes));
      } else {
        std::memcpy(in_area, in_copy, static_cast<size_t>(bytes));
      }
    }
  }
}

// The drawing area's rows between the screen and the copy, whole bytes from byte column
// (L + 7) / 8.
void TransferDrawingArea(const PlaneBlock& copy, const Rect& area, bool to_screen) {
  // A left edge of 88 gives byte 11, one of 0 gives byte 0.
  const int first_byte = (area.left + 7) / 8;
  for (int r = 0; r < copy.rows; ++r) {
    const auto screen = static_cast<uint32_t>((area.top + r) * vga::kBytesPerRow + first_byte);
    for (int p = 0; p < kPlanes; ++p) {
      uint8_t* row = copy.Row(r) + p * copy.bytes;
      if (to_screen) {
        vga::SetMapMask(static_cast<uint8_t>(1u << p));
        vga::WriteBytes(screen, row, static_cast<size_t>(copy.bytes));
      } else {
        vga::SetReadMap(static_cast<uint8_t>(p));
        vga::ReadBytes(screen, row, static_cast<size_t>(copy.bytes));
      }
    }
  }
  // Writing leaves a single plane enabled, so all four are enabled again for later drawing.
  vga::SetMapMask(0x0F);
}

// An absent bar is all zero, and position 0 is then right because the area spans the drawing area
// in that direction.
int16_t BarValue(const ScrollBar& bar) { return bar.header.kind ? bar.value : 0; }

void AddBar(Window* window, ScrollBar* bar, bool vertical, int x, int y, int length, int maximum,
            int value) {
  const auto add = vertical ? AddVScrollBar : AddHScrollBar;
  add(window, bar, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(length),
      0, 0, 0, kDisabled);
  bar->state = kEnabled;
  bar->maximum = static_cast<int16_t>(maximum);
  bar->value = static_cast<int16_t>(value);
  // Placing the thumb keeps a value below the maximum, as arrow steps do; the area's first
  // position may be the maximum itself (the end of the drawing area), where the thumb stands
  // at the end of the track either way.
  StepScrollBar(bar, 0);
  bar->value = static_cast<int16_t>(value);
  DrawScrollBar(bar);
}

// The state of one run. Painting changes only `area` and the dialog's pixels; `copy` learns of it
// when RunMagnifier stores the block.
struct Magnifier {
  PlaneBlock copy;
  PlaneBlock area;
  Rect zoom;
  Point preview;  // the actual-size preview's top-left
  ScrollBar horizontal = {};
  ScrollBar vertical = {};
  // Where in `copy` the pixels now in `area` belong. It is kept apart from the bars because
  // tracking a bar changes its value before the old block has been stored.
  int stored_row = 0, stored_column = 0;
  uint16_t colour_mask = 15;

  // The right and bottom edges lie just past the last cell: 160 screen pixels give 40 cells.
  int Width() const { return (zoom.right - zoom.left) / kZoom; }
  int Height() const { return (zoom.bottom - zoom.top) / kZoom; }

  void DrawCell(int i, int j, int colour) const {
    setfillstyle(SOLID_FILL, colour);
    const int x = zoom.left + kZoom * j, y = zoom.top + kZoom * i;
    // bar() includes its far corner, hence the -1: with the zoom's left edge at 40, column 2
    // covers x 48 to 51.
    bar(x, y, x + kZoom - 1, y + kZoom - 1);
  }

  void Redraw() const {
    HidePointer();
    setwritemode(COPY_PUT);
    for (int i = 0; i < Height(); ++i) {
      for (int j = 0; j < Width(); ++j) {
        // The mask affects only what is drawn; the bits in `area` stay as they were loaded.
        const int c = GetRowPixel(area.Row(i), kPlanes, area.bytes, j) & colour_mask;
        DrawCell(i, j, c);
        PlotPixel(preview.x + j, preview.y + i, c);
      }
    }
    ShowPointer();
  }

  // Paints cells under the pointer while the button stays down, each cell once per visit.
  void Paint(Point point, uint16_t buttons) {
    // Chosen once from the press, so a change of buttons during the stroke does not change the
    // colour.
    const int colour = (buttons & 1) ? ForegroundColour() : BackgroundColour();
    // No cell has index -1, so the first one is always painted.
    int last_i = -1, last_j = -1;
    do {
      // A pointer dragged outside the zoom paints the nearest edge cell: with the left edge at 40
      // and 40 cells, x 200 gives 40, held to 39.
      const int j = std::clamp((point.x - zoom.left) / kZoom, 0, Width() - 1);
      const int i = std::clamp((point.y - zoom.top) / kZoom, 0, Height() - 1);
      if (i != last_i || j != last_j) {
        SetRowPixel(area.Row(i), kPlanes, area.bytes, j, colour);
        HidePointer();
        DrawCell(i, j, colour);
        putpixel(preview.x + j, preview.y + i, colour);
        ShowPointer();
        last_i = i;
        last_j = j;
      }
    } while (PollMouse(&point) != 0);
  }
};

}  // namespace

// For a drawing area from x 88 to 623, a press at 600 would reach 640, so the area moves left to
// start at 583 and end at 623.
Rect MagnifierArea(Point p, const Rect& drawing) {
  int x = std::max<int>(p.x, drawing.left);
  int y = std::max<int>(p.y, drawing.top);
  int width = kAreaSide, height = kAreaSide;
  // Kept inside the drawing area; an area larger than it is the whole drawing area.
  if (x + width >= drawing.right) {
    x = drawing.right - width > drawing.left ? drawing.right - width : drawing.left;
    width = drawing.right - x;
  }
  if (y + height >= drawing.bottom) {
    y = drawing.bottom - height > drawing.top ? drawing.bottom - height : drawing.top;
    height = drawing.bottom - y;
  }
  return Rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + width),
              static_cast<int16_t>(y + height)};
}

uint16_t RunMagnifier(Point press) {
  const Rect drawing = CanvasDrawingArea();
  const Rect shown = MagnifierArea(press, drawing);
  const int aw = shown.right - shown.left, ah = shown.bottom - shown.top;
  if (aw <= 0 || ah <= 0) {  // a picture one pixel wide or high: nothing to enlarge
    Beep();
    return 0;
  }
  Magnifier m;
  m.colour_mask = PictureColourMask();
  // The edges are inclusive, hence one row more than their difference. Columns 88 to 623 take (535
  // + 7) / 8 = 67 bytes.
  if (!Allocate(&m.copy, drawing.bottom - drawing.top + 1,
                (drawing.right - drawing.left + 7) / 8)) {
    ShowError(kErrorAllocatingMemory);
    return 0;
  }
  // Read before the dialog opens, because the dialog can cover part of the drawing area, and with
  // the pointer hidden so that its image is not taken for drawing.
  HidePointer();
  TransferDrawingArea(m.copy, drawing, false);
  ShowPointer();
  if (!Allocate(&m.area, ah, (aw + 7) / 8)) {
    farheap::Free(m.copy.data);
    ShowError(kErrorAllocatingMemory);
    return 0;
  }

  const Rect d = kMagnifierDialog;
  Window window;
  bool accepted = false;
  if (!OpenWindow(&window, d, kDialogStyle)) {
    Beep();
  } else {
    StaticTextControl title;
    AddStaticText(&window, &title, static_cast<int16_t>(d.left + 8),
                  static_cast<int16_t>(d.top + 10), MessageText(kMsgMagnify), kEnabled);
    ButtonControl ok, cancel;
    SetButtonRect(&ok.rect, MessageText(kMsgOk), static_cast<int16_t>(d.left + 8),
                  static_cast<int16_t>(d.bottom - 23));
    AddButton(&window, &ok, MessageText(kMsgOk), kEnabled);
    // Placed from Ok's rectangle, as the preview below is placed from Cancel's, so the three must
    // be set in this order.
    SetButtonRect(&cancel.rect, MessageText(kMsgCancel), static_cast<int16_t>(ok.rect.right + 8),
                  static_cast<int16_t>(d.bottom - 23));
    AddButton(&window, &cancel, MessageText(kMsgCancel), kEnabled);

    // For a 40 x 40 area this is (40, 62) to (200, 222); the preview then covers rows 248 to 287,
    // above the dialog's bottom at 296.
    SetRect(&m.zoom, static_cast<int16_t>(d.left + 8), static_cast<int16_t>(d.top + 30),
            static_cast<int16_t>(d.left + 8 + kZoom * aw),
            static_cast<int16_t>(d.top + 30 + kZoom * ah));
    m.preview = {static_cast<int16_t>(cancel.rect.right + 8),
                 static_cast<int16_t>(m.zoom.bottom + 26)};
    const Rect& z = m.zoom;
    const int span_x = drawing.right - drawing.left, span_y = drawing.bottom - drawing.top;
    // The value counts bytes, so the start is rounded up to a multiple of 8 pixels: an area
    // starting 495 pixels in gives (495 + 7) / 8 = 62, which shows pixel 496 first.
    if (span_x > aw) {
      AddBar(&window, &m.horizontal, false, z.left - 2, z.bottom + 1, z.right - z.left + 3,
             (span_x - aw + 7) / 8, (shown.left - drawing.left + 7) / 8);
    }
    // This bar counts single rows. With 448 rows and 40 shown the maximum is 447 - 40 + 1 = 408,
    // where the last row stands at the bottom.
    if (span_y > ah) {
      AddBar(&window, &m.vertical, true, z.right + 1, z.top - 2, z.bottom - z.top + 3,
             span_y - ah + 1, shown.top - drawing.top);
    }
    m.stored_column = BarValue(m.horizontal);
    m.stored_row = BarValue(m.vertical);

    HidePointer();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setwritemode(COPY_PUT);
    setcolor(g_interface_colours[kInk]);
    // Leaves a gap of one pixel between the frame and the cells on all four sides.
    rectangle(z.left - 2, z.top - 2, z.right + 1, z.bottom + 1);
    if (m.horizontal.header.kind && m.vertical.header.kind) {
      rectangle(m.vertical.x, m.vertical.y, m.vertical.bar.right, m.horizontal.bar.bottom);
    }
    ShowPointer();

    bool store = false, load = true, redraw = true, running = true;
    // Ok clears `running` but sets `store`, which gives one more turn to save the block before the
    // break ahead of the polling. Cancel sets neither flag, so the loop ends at once.
    while (running || store) {
      if (store) {
        // Must come before the load, which overwrites `area`, and must use the old position; only
        // afterwards are the bars' new values taken over.
        Exchange(m.copy, m.area, m.stored_row, m.stored_column, true);
        m.stored_column = BarValue(m.horizontal);
        m.stored_row = BarValue(m.vertical);
        store = false;
      }
      if (load) {
        Exchange(m.copy, m.area, BarValue(m.vertical), BarValue(m.horizontal), false);
        load = false;
      }
      if (redraw) {
        m.Redraw();
        redraw = false;
      }
      if (!running) break;
      DialogKeys(&window);
      Point point;
      const uint16_t buttons = PollMouse(&point);
      if (buttons == 0) continue;
      const uint16_t flags = HitTest(point, &window);
      if (flags & kHitMenuBar) {
        const int index = point.x / kMenuTitlePitch;
        // Only the Colour menu opens; the index is checked against the menu count before the table
        // is read.
        if (point.x >= 0 && index < g_menu_count && g_menu_table[index] == &g_colour_menu) {
          TrackMenu(point);
        } else {
          Beep();
        }
      } else if (flags & kHitButton) {
        Control* pressed = PressButton(FindButton(&window, point));
        // Any other result, such as neither button, keeps the dialog running.
        if (pressed == &ok.header) {
          accepted = true;
          store = true;
          running = false;
        } else if (pressed == &cancel.header) {
          running = false;
        }
      } else if (flags & (kHitVerticalScrollBar | kHitHorizontalScrollBar)) {
        Control* bar = FindScrollBar(&window, point);
        TrackScrollBar(bar, point);
        if (bar == &m.vertical.header || bar == &m.horizontal.header) {
          store = load = redraw = true;
        }
      } else if (PointInRect(point, m.zoom)) {
        if (keyboard::ShiftState() & kShiftKeys) {
          HidePointer();
          // Picks the colour up from the enlarged cell on the screen, with the pointer hidden so
          // that its own pixels are not read.
          const auto colour = static_cast<uint16_t>(getpixel(point.x, point.y) & m.colour_mask);
          ShowPointer();
          if (buttons & 1) {
            SetForegroundColour(colour);
          } else {
            SetBackgroundColour(colour);
          }
        } else {
          m.Paint(point, buttons);
        }
      } else {
        Beep();
      }
    }
    CloseWindow(&window);
  }

  // Written back only after the dialog has closed, as the two can overlap on the screen. Changes
  // stored into the copy while scrolling are dropped here after Cancel.
  if (accepted) {
    HidePointer();
    TransferDrawingArea(m.copy, drawing, true);
    ShowPointer();
  }
  farheap::Free(m.copy.data);
  farheap::Free(m.area.data);
  return 1;
}
