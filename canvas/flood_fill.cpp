#include "canvas/flood_fill.h"

#include <cstring>

#include "canvas/canvas.h"
#include "canvas/tool_palette.h"
#include "canvas/transfers.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/vga.h"
#include "text/text_tool.h"
#include "ui/input.h"

namespace {

struct Segment {
  int16_t y, left, right, dy;
};
static_assert(sizeof(Segment) == 8);

// The pending segments, from the far heap. Full, it doubles; when that fails the segment is
// dropped, as a fixed stack would drop it.
class SegmentStack {
 public:
  SegmentStack(const Rect& window) : window_(window) {}
  ~SegmentStack() { farheap::Free(segments_); }
  SegmentStack(const SegmentStack&) = delete;
  SegmentStack& operator=(const SegmentStack&) = delete;

  bool Allocate() {
    segments_ = static_cast<Segment*>(farheap::AllocateZeroed(1, kFillStackBytes));
    capacity_ = segments_ ? kFillStackBytes / sizeof(Segment) : 0;
    return segments_ != nullptr;
  }
  // Only segments whose next row lies in the window.
  void Push(int y, int left, int right, int dy) {
    const int next = y + dy;
    if (next < window_.top || next > window_.bottom) return;
    if (count_ == capacity_ && !Grow()) return;
    segments_[count_++] = Segment{static_cast<int16_t>(y), static_cast<int16_t>(left),
                                  static_cast<int16_t>(right), static_cast<int16_t>(dy)};
  }
  bool Pop(Segment* segment) {
    if (count_ == 0) return false;
    *segment = segments_[--count_];
    return true;
  }

 private:
  bool Grow() {
    const uint32_t bigger = capacity_ * 2;
    auto* grown = static_cast<Segment*>(farheap::Allocate(bigger * sizeof(Segment)));
    if (!grown) return false;
    std::memcpy(grown, segments_, count_ * sizeof(Segment));
    farheap::Free(segments_);
    segments_ = grown;
    capacity_ = bigger;
    return true;
  }

  Rect window_;
  Segment* segments_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
};

// The pixels of the window that still hold the region's colour: the window's bytes are read
// once, plane by plane, when the fill starts, and the table is kept up to date by the fill's
// own writes, the only writes while it runs. Without memory for the table every test reads the
// pixel.
class RegionPixels {
 public:
  RegionPixels(const Rect& window, unsigned old_colour) : window_(window), old_colour_(old_colour) {
    first_byte_ = window.left >> 3;
    bytes_ = (window.right >> 3) - first_byte_ + 1;
    const int rows = window.bottom - window.top + 1;
    matches_ = static_cast<uint8_t*>(
        farheap::Allocate(static_cast<uint32_t>(bytes_) * static_cast<uint32_t>(rows + 1)));
    if (!matches_) return;
    // The last row of the table is room to read one plane row into.
    uint8_t* plane_row = matches_ + static_cast<size_t>(bytes_) * rows;
    for (int r = 0; r < rows; ++r) {
      uint8_t* match = matches_ + static_cast<size_t>(bytes_) * r;
      std::memset(match, 0xFF, static_cast<size_t>(bytes_));
      const auto offset = static_cast<uint32_t>((window.top + r) * vga::kBytesPerRow + first_byte_);
      for (int plane = 0; plane < 4; ++plane) {
        vga::SetReadMap(static_cast<uint8_t>(plane));
        vga::ReadBytes(offset, plane_row, static_cast<size_t>(bytes_));
        const bool set = (old_colour >> plane) & 1;
        for (int b = 0; b < bytes_; ++b) {
          match[b] &= static_cast<uint8_t>(set ? plane_row[b] : ~plane_row[b]);
        }
      }
    }
  }
  ~RegionPixels() { farheap::Free(matches_); }
  RegionPixels(const RegionPixels&) = delete;
  RegionPixels& operator=(const RegionPixels&) = delete;

  bool IsOld(int x, int y) const {
    if (!matches_) return getpixel(x, y) == old_colour_;
    return matches_[Cell(x, y)] & (0x80u >> (x & 7));
  }
  void Fill(int x, int y, int colour) {
    PlotPixel(x, y, colour);
    if (matches_) matches_[Cell(x, y)] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
  }

 private:
  size_t Cell(int x, int y) const {
    return static_cast<size_t>((y - window_.top) * bytes_ + (x >> 3) - first_byte_);
  }

  Rect window_;
  unsigned old_colour_;
  int first_byte_ = 0;
  int bytes_ = 0;
  uint8_t* matches_ = nullptr;
};

}  // namespace

uint16_t FloodFill(Point seed, const Rect& window, int colour) {
  SegmentStack stack(window);
  if (!stack.Allocate()) return kErrorAllocatingMemory;
  colour &= 15;  // what a pixel can hold; any other value would never stop the fill
  const int x0 = seed.x, y0 = seed.y;
  if (x0 < window.left || x0 > window.right || y0 < window.top || y0 > window.bottom) return 0;
  const auto old_colour = static_cast<unsigned>(getpixel(x0, y0));
  if (old_colour == static_cast<unsigned>(colour)) return 0;
  RegionPixels pixels(window, old_colour);
  const auto is_old = [&](int x, int y) { return pixels.IsOld(x, y); };

  stack.Push(y0, x0, x0, 1);
  stack.Push(y0 + 1, x0, x0, -1);
  Segment s;
  while (stack.Pop(&s)) {
    const int y = s.y + s.dy;
    const int x1 = s.left, x2 = s.right, dy = s.dy;
    int x = x1;
    int left;
    // Left of the segment's start, then right in runs, skipping what is not the old colour.
    while (x >= window.left && is_old(x, y)) pixels.Fill(x--, y, colour);
    bool in_run = x < x1;
    if (in_run) {
      left = x + 1;
      if (left < x1) stack.Push(y, left, x1 - 1, -dy);
      x = x1 + 1;
    } else {
      left = x;  // overwritten at the first run found below
    }
    for (;;) {
      if (in_run) {
        while (x <= window.right && is_old(x, y)) pixels.Fill(x++, y, colour);
        stack.Push(y, left, x - 1, dy);
        if (x > x2 + 1) stack.Push(y, x2 + 1, x - 1, -dy);
      }
      for (++x; x <= x2 && !is_old(x, y); ++x) {
      }
      left = x;
      if (x > x2) break;
      in_run = true;
    }
  }
  return 0;
}

bool RunFillTool(Point press, uint16_t buttons) {
  const Rect area = CanvasDrawingArea();
  if (!PointInRect(press, area)) {
    Beep();
    return false;
  }
  EndTextEntry();
  if (CanvasPendingDrawing()) StoreCanvas();
  HidePointer();
  FloodFill(press, area, PressColour(buttons));
  ShowPointer();
  return true;
}
