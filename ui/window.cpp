// Save-under windows, the control chain, the hit test and the shared drawing primitives.
//
// The save-under works on whole bytes of video memory, the way the adapter is fastest: the
// saved strip runs from the area's left edge rounded down to a multiple of 8 to its right edge
// rounded up to one (an edge already on a multiple of 8 stays, so that column itself is not
// saved), over the rows area.top .. area.bottom - 1. Each row is read plane by plane through the
// read map select register and written back plane by plane through the map mask. Offsets are
// 16-bit offsets into the video segment, as on the PC: a strip that reaches past the screen's
// right edge runs on into the next row's first bytes, and comes back the same way.
#include "ui/window.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "platform/vga.h"
#include "ui/dialog.h"
#include "ui/glyphs.h"
#include "ui/icons.h"
#include "ui/interface_colours.h"
#include "ui/scroll_bars.h"

Window g_main_window = {{kWindowKind, nullptr}, {0, 0, 639, 479}, nullptr};
Rect g_menu_bar_rect = {0, 0, 640, 10};

namespace {

constexpr int kPlanes = 4;

// The windows open now, innermost last, to check that they close in the reverse order.
constexpr int kMaxOpenWindows = 32;
struct State {
  Window* open[kMaxOpenWindows] = {};
  int depth = 0;
};
State state;

// The strip a window saves, in byte columns and rows.
struct Strip {
  int first_column;  // area.left rounded down, divided by 8
  int columns;       // bytes of one plane row
  int top;
  int rows;
};

Strip StripOf(const Rect& area) {
  int left = area.left >> 3;
  int right = (area.right + 7) >> 3;  // exclusive
  return {left, right - left, area.top, area.bottom - area.top};
}

// Video segment offset of byte `column` in screen row `row`, with 16-bit wrap-around.
uint32_t Offset(int row, int column) {
  return static_cast<uint32_t>(row * vga::kBytesPerRow + column) & 0xFFFFu;
}

void ReadRow(uint32_t offset, uint8_t* dest, int count) {
  uint32_t first = count < 0 ? 0 : static_cast<uint32_t>(count);
  if (offset + first > vga::kPlaneBytes) first = vga::kPlaneBytes - offset;
  vga::ReadBytes(offset, dest, first);
  if (first < static_cast<uint32_t>(count)) vga::ReadBytes(0, dest + first, count - first);
}

void WriteRow(uint32_t offset, const uint8_t* source, int count) {
  uint32_t first = count < 0 ? 0 : static_cast<uint32_t>(count);
  if (offset + first > vga::kPlaneBytes) first = vga::kPlaneBytes - offset;
  vga::WriteBytes(offset, source, first);
  if (first < static_cast<uint32_t>(count)) vga::WriteBytes(0, source + first, count - first);
}

void Fill(int left, int top, int right, int bottom, int colour) {
  setfillstyle(SOLID_FILL, colour);
  bar(left, top, right, bottom);
}

void Line(int x1, int y1, int x2, int y2, int colour) {
  setcolor(colour);
  line(x1, y1, x2, y2);
}

// The finders' common walk over the window's controls: the first record that passes `test`.
template <typename Test>
Control* Find(Window* window, Test test) {
  if (!window) return nullptr;
  for (Control* c = window->header.next; c; c = c->next) {
    if (test(c)) return c;
  }
  return nullptr;
}

}  // namespace

void InitMainWindow() {
  state = State{};  // a fresh screen has no window open
  g_main_window.header = {kWindowKind, nullptr};
  SetRect(&g_main_window.area, 0, 0, static_cast<int16_t>(getmaxx()),
          static_cast<int16_t>(getmaxy()));
  g_main_window.saved = nullptr;
}

void SetRect(Rect* rect, int left, int top, int right, int bottom) {
  for (int corner : {left, top, right, bottom}) {
    assert(corner >= INT16_MIN && corner <= INT16_MAX);
    (void)corner;
  }
  *rect = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
           static_cast<int16_t>(bottom)};
}

bool PointInRect(Point point, const Rect& rect) {
  return rect.left < point.x && point.x < rect.right && rect.top < point.y && point.y < rect.bottom;
}

uint32_t WindowSaveBytes(const Rect& area) {
  Strip strip = StripOf(area);
  return static_cast<uint32_t>(strip.columns) * kPlanes *
             static_cast<uint32_t>(area.bottom - area.top + 1) +
         4;
}

int OpenWindow(Window* window, const Rect& inner, uint16_t style) {
  window->header = {kWindowKind, nullptr};
  window->area = {static_cast<int16_t>(inner.left - 1), static_cast<int16_t>(inner.top - 1),
                  static_cast<int16_t>(inner.right + 5), static_cast<int16_t>(inner.bottom + 5)};
  window->saved = nullptr;
  Strip strip = StripOf(window->area);
  if (strip.columns <= 0 || strip.rows <= 0) return 0;
  auto* buffer = static_cast<uint8_t*>(farheap::Allocate(WindowSaveBytes(window->area)));
  if (!buffer) return 0;
  window->saved = buffer;
  assert(state.depth < kMaxOpenWindows && "windows nest deeper than any dialog does");
  if (state.depth < kMaxOpenWindows) state.open[state.depth++] = window;

  HidePointer();
  Put16(buffer, static_cast<uint16_t>(strip.columns * 8 - 1));
  Put16(buffer + 2, static_cast<uint16_t>(strip.rows - 1));
  uint8_t* out = buffer + 4;
  for (int row = 0; row < strip.rows; ++row) {
    uint32_t offset = Offset(strip.top + row, strip.first_column);
    for (int plane = 0; plane < kPlanes; ++plane) {
      vga::SetReadMap(static_cast<uint8_t>(plane));
      ReadRow(offset, out, strip.columns);
      out += strip.columns;
    }
  }
  vga::SetReadMap(0);

  int fill = g_interface_colours[(style & kDialogStyle) ? kLightShade : kPaper];
  Fill(inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1, fill);
  setcolor(g_interface_colours[kInk]);
  rectangle(inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  line(inner.right + 3, inner.top + 4, inner.right + 3, inner.bottom + 4);
  line(inner.left + 4, inner.bottom + 3, inner.right + 1, inner.bottom + 3);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  ShowPointer();
  return 1;
}

void CloseWindow(Window* window) {
  HidePointer();
  if (window && window->saved) {
    assert(state.depth > 0 && state.open[state.depth - 1] == window &&
           "windows close in the reverse order of their opening");
    if (state.depth > 0) --state.depth;
    const uint8_t* in = window->saved + 4;
    int columns = (Get16(window->saved) + 1) / 8;
    int rows = Get16(window->saved + 2) + 1;
    int first_column = window->area.left >> 3;
    for (int row = 0; row < rows; ++row) {
      uint32_t offset = Offset(window->area.top + row, first_column);
      for (int plane = 0; plane < kPlanes; ++plane) {
        vga::SetMapMask(static_cast<uint8_t>(1 << plane));
        WriteRow(offset, in, columns);
        in += columns;
      }
    }
    vga::SetMapMask(15);
    farheap::Free(window->saved);
    window->saved = nullptr;
  }
  ShowPointer();
}

void AppendControl(Window* window, Control* control) {
  Control* last = &window->header;
  while (last->next) last = last->next;
  last->next = control;
  control->next = nullptr;
}

uint16_t HitTest(Point point, Window* window) {
  if (PointInRect(point, g_menu_bar_rect)) return kHitMenuBar;
  if (!window || !PointInRect(point, window->area)) return 0;
  uint16_t flags = 0;
  for (Control* c = &window->header; c; c = c->next) {
    switch (c->kind) {
      case kButtonKind:
        if (PointInRect(point, As<ButtonControl>(c)->rect)) flags |= kHitButton;
        break;
      case kIconKind:
        if (PointInRect(point, As<IconControl>(c)->rect)) flags |= kHitIcon;
        break;
      case kTextBoxKind:
        if (PointInRect(point, As<TextBoxControl>(c)->frame)) flags |= kHitTextBox;
        break;
      case kListKind:
        if (PointInRect(point, As<ListControl>(c)->frame)) flags |= kHitList;
        break;
      case kVerticalScrollBarKind:
      case kHorizontalScrollBarKind:
        flags |= ScrollBarHitFlags(*As<ScrollBar>(c), point);
        break;
      case kCheckBoxKind:
        if (PointInRect(point, As<CheckBoxControl>(c)->rect)) flags |= kHitCheckBox;
        break;
      case kEditFieldKind: {
        auto* field = As<EditFieldControl>(c);
        // Any press inside the window ends the editing of every field; the dialog activates
        // the clicked one again.
        if (field->active) {
          field->active = 0;
          DrawEditField(field);
        }
        if (PointInRect(point, field->box)) {
          int length = field->text ? static_cast<int>(strnlen(field->text, field->capacity)) : 0;
          int cursor = (point.x - field->box.left) / 8;
          field->cursor = static_cast<int16_t>(cursor < length ? cursor : length);
          flags |= kHitEditField;
        }
        break;
      }
      default:  // the window itself, static texts
        break;
    }
  }
  return flags;
}

Control* FindButton(Window* window, Point point) {
  return Find(window, [point](Control* c) {
    auto* b = As<ButtonControl>(c);
    return c->kind == kButtonKind && b->state == kEnabled && PointInRect(point, b->rect);
  });
}

Control* FindIcon(Window* window, Point point) {
  return Find(window, [point](Control* c) {
    auto* i = As<IconControl>(c);
    return c->kind == kIconKind && i->state == kEnabled && PointInRect(point, i->rect);
  });
}

Control* FindCheckBox(Window* window, Point point) {
  return Find(window, [point](Control* c) {
    auto* b = As<CheckBoxControl>(c);
    return c->kind == kCheckBoxKind && b->state == kEnabled && PointInRect(point, b->rect);
  });
}

Control* FindEditField(Window* window, Point point) {
  return Find(window, [point](Control* c) {
    auto* f = As<EditFieldControl>(c);
    return c->kind == kEditFieldKind && f->state == kEnabled && PointInRect(point, f->box);
  });
}

Control* FindScrollBar(Window* window, Point point) {
  return Find(window, [point](Control* c) {
    auto* s = As<ScrollBar>(c);
    return (c->kind == kVerticalScrollBarKind || c->kind == kHorizontalScrollBarKind) &&
           s->state == kEnabled && PointInRect(point, s->bar);
  });
}

Control* FindList(Window* window, Point point) {
  return Find(window, [point](Control* c) {
    return c->kind == kListKind && PointInRect(point, As<ListControl>(c)->frame);
  });
}

void RedrawControls(Control* first) {
  for (Control* c = first; c; c = c->next) {
    switch (c->kind) {
      case kButtonKind:
        DrawButton(As<ButtonControl>(c));
        break;
      case kIconKind:
        DrawIcon(As<IconControl>(c));
        break;
      case kStaticTextKind:
        DrawStaticText(As<StaticTextControl>(c));
        break;
      case kTextBoxKind:
        DrawTextBox(As<TextBoxControl>(c));
        break;
      case kListKind:
        DrawList(As<ListControl>(c));
        break;
      case kVerticalScrollBarKind:
      case kHorizontalScrollBarKind:
        DrawScrollBar(As<ScrollBar>(c));
        break;
      case kCheckBoxKind:
        DrawCheckBox(As<CheckBoxControl>(c));
        break;
      case kEditFieldKind:
        DrawEditField(As<EditFieldControl>(c));
        break;
      default:
        break;
    }
  }
}

// Every glyph row is two writes in write mode 2 at the same address: the background under the
// inverted glyph bits, then the foreground under the glyph bits. Each write is preceded by a
// read so that the latches hold what the other write left in the pixels it must not touch.
void DrawText(int16_t x, int16_t y, const char* text, int foreground, int background) {
  if (!text) return;
  HidePointer();
  vga::SetWriteMode(2);
  int column = x >> 3;
  for (const char* p = text; *p; ++p, ++column) {
    const uint8_t* glyph = kCp437Glyphs[static_cast<uint8_t>(*p)];
    for (int row = 0; row < 8; ++row) {
      uint32_t offset = Offset(y + row, column);
      vga::SetBitMask(static_cast<uint8_t>(~glyph[row]));
      vga::Read(offset);
      vga::Write(offset, static_cast<uint8_t>(background));
      vga::SetBitMask(glyph[row]);
      vga::Read(offset);
      vga::Write(offset, static_cast<uint8_t>(foreground));
    }
  }
  vga::SetWriteMode(0);
  vga::SetBitMask(0xFF);
  ShowPointer();
}

// One XOR line in colour 15 per row flips all four plane bits of every pixel exactly once.
void InvertRect(const Rect& rect) {
  if (rect.left > rect.right || rect.top > rect.bottom) return;
  HidePointer();
  setwritemode(XOR_PUT);
  setcolor(15);
  for (int y = rect.top; y <= rect.bottom; ++y) line(rect.left, y, rect.right, y);
  setwritemode(COPY_PUT);
  ShowPointer();
}

void DrawSunkenFrame(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  HidePointer();
  Line(left, top, right, top, g_interface_colours[kDarkShade]);
  Line(left, top, left, bottom, g_interface_colours[kDarkShade]);
  Line(left, bottom, right, bottom, g_interface_colours[kPaper]);
  Line(right, top, right, bottom, g_interface_colours[kPaper]);
  putpixel(left, bottom, g_interface_colours[kMidGrey]);
  putpixel(right, top, g_interface_colours[kMidGrey]);
  ShowPointer();
}

void FillDesktop(int colour) {
  HidePointer();
  Fill(0, 12, 640, 480, colour);
  ShowPointer();
}
