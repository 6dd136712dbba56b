#include "canvas/flood_fill.h"

#include <cstring>

#include "canvas/canvas.h"
#include "canvas/seed_fill.h"
#include "canvas/tool_palette.h"
#include "canvas/transfers.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/vga.h"
#include "text/text_tool.h"
#include "ui/input.h"

namespace {

// The pixels of the window that still hold the region's colour: the window's bytes are read
// once, plane by plane, when the fill starts, and the fill clears the bits of the pixels it
// fills. The screen does not change while the fill runs; Finish then writes the filled pixels,
// a byte of each screen row at a time. Without memory for the table every test reads the
// pixel and every fill writes it.
class RegionPixels {
 public:
  RegionPixels(const Rect& window, unsigned old_colour) : window_(window), old_colour_(old_colour) {
    first_byte_ = window.left >> 3;
    bytes_ = (window.right >> 3) - first_byte_ + 1;
    const int rows = window.bottom - window.top + 1;
    // The rows, then room for the row as it was and for a plane row.
    const uint32_t table = static_cast<uint32_t>(bytes_) * static_cast<uint32_t>(rows + 2);
    // Only with room left for the segment stack and its first growth: the table must never be
    // what keeps the fill from running.
    if (farheap::CoreLeft() < table + 3 * seed_fill::kFirstStackBytes) return;
    matches_ = static_cast<uint8_t*>(farheap::Allocate(table));
    if (!matches_) return;
    for (int r = 0; r < rows; ++r) Matches(r, Row(r));
  }
  ~RegionPixels() { farheap::Free(matches_); }
  RegionPixels(const RegionPixels&) = delete;
  RegionPixels& operator=(const RegionPixels&) = delete;

  bool IsOld(int x, int y) const {
    if (!matches_) return getpixel(x, y) == old_colour_;
    return matches_[Cell(x, y)] & (0x80u >> (x & 7));
  }
  void Fill(int x, int y, int colour) {
    if (!matches_) {
      PlotPixel(x, y, colour);
      return;
    }
    matches_[Cell(x, y)] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
  }
  // Writes every pixel filled: those that matched when the fill started and match no more,
  // with the bit mask and write mode 2 as PlotPixel writes one.
  void Finish(int colour) {
    if (!matches_) return;
    const int rows = window_.bottom - window_.top + 1;
    uint8_t* before = matches_ + static_cast<size_t>(bytes_) * rows;
    vga::SetWriteMode(2);
    for (int r = 0; r < rows; ++r) {
      Matches(r, before);
      const uint8_t* now = Row(r);
      const auto offset =
          static_cast<uint32_t>((window_.top + r) * vga::kBytesPerRow + first_byte_);
      for (int b = 0; b < bytes_; ++b) {
        const auto filled = static_cast<uint8_t>(before[b] & ~now[b]);
        if (!filled) continue;
        vga::SetBitMask(filled);
        vga::Read(offset + static_cast<uint32_t>(b));
        vga::Write(offset + static_cast<uint32_t>(b), static_cast<uint8_t>(colour));
      }
    }
    vga::SetWriteMode(0);
    vga::SetBitMask(0xFF);
  }

 private:
  uint8_t* Row(int r) const { return matches_ + static_cast<size_t>(bytes_) * r; }
  // Window row r's pixels of the old colour as bits, read from the screen; the last row of
  // the table is room for a plane row.
  void Matches(int r, uint8_t* match) const {
    const int rows = window_.bottom - window_.top + 1;
    uint8_t* plane_row = matches_ + static_cast<size_t>(bytes_) * (rows + 1);
    std::memset(match, 0xFF, static_cast<size_t>(bytes_));
    const auto offset = static_cast<uint32_t>((window_.top + r) * vga::kBytesPerRow + first_byte_);
    for (int plane = 0; plane < 4; ++plane) {
      vga::SetReadMap(static_cast<uint8_t>(plane));
      vga::ReadBytes(offset, plane_row, static_cast<size_t>(bytes_));
      const bool set = (old_colour_ >> plane) & 1;
      for (int b = 0; b < bytes_; ++b) {
        match[b] &= static_cast<uint8_t>(set ? plane_row[b] : ~plane_row[b]);
      }
    }
  }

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
  colour &= 15;  // what a pixel can hold; any other value would never stop the fill
  const int x = seed.x - window.left, y = seed.y - window.top;
  const int width = window.right - window.left + 1, height = window.bottom - window.top + 1;
  if (x < 0 || x >= width || y < 0 || y >= height) return 0;
  const auto old_colour = static_cast<unsigned>(getpixel(seed.x, seed.y));
  if (old_colour == static_cast<unsigned>(colour)) return 0;
  RegionPixels pixels(window, old_colour);
  const bool filled = seed_fill::Run(
      x, y, width, height,
      [&](int px, int py) { return pixels.IsOld(px + window.left, py + window.top); },
      [&](int px, int py) { pixels.Fill(px + window.left, py + window.top, colour); });
  pixels.Finish(colour);
  return filled ? 0 : kErrorAllocatingMemory;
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
