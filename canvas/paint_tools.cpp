#include "canvas/paint_tools.h"

#include <algorithm>
#include <cmath>

#include "brushes/brush_set.h"
#include "canvas/canvas.h"
#include "canvas/tool_palette.h"
#include "canvas/transfers.h"
#include "colour/colours.h"
#include "imagestore/image_buffer.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/mouse.h"
#include "platform/timer.h"
#include "shell/config_block.h"
#include "ui/alerts.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/interface_colours.h"

namespace {

constexpr int kMaxBrushSide = 16;

struct State {
  uint32_t random = 1;  // the airbrush's generator
};
State state;

bool SamePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// The polls of a freehand stroke, each position constrained relative to the anchor and
// clamped. The press is the first poll, so the stroke starts at the (snapped) press point;
// the poll that ends a wait (the pointer moved on, or the button came up) is also the next
// turn's poll, so that every position the mouse reported is visited.
class StrokePolls {
 public:
  StrokePolls(Point anchor, const Rect& clamp, Point press, uint16_t buttons)
      : anchor_(anchor), clamp_(clamp), raw_(press), buttons_(buttons) {}
  bool Down() const { return buttons_ != 0; }
  Point Position() const {
    Point p = raw_;
    ConstrainLine(anchor_, &p);
    ClampPoint(&p, clamp_);
    return p;
  }
  // Polls until the position differs from `p` or the button is up, and returns that position.
  Point WaitForMove(Point p) {
    Point q;
    do {
      buttons_ = PollMouse(&raw_);
      q = Position();
    } while (buttons_ != 0 && SamePoint(q, p));
    return q;
  }

 private:
  Point anchor_;
  Rect clamp_;
  Point raw_;
  uint16_t buttons_;
};

bool InArea(int x, int y, const Rect& area) {
  return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

// The rectangle (px, py)-(px + columns, py + rows) of the document picture as a screen image
// of the graphics library (planes 3, 2, 1, 0 per row), kept to the brush's shape. Planes the
// picture lacks, and bytes beyond its rows, read as 0.
void ReadPictureUnderBrush(int px, int py, const BrushShape& brush, uint8_t* image) {
  ImageBuffer* picture = g_canvas.picture;
  const int bytes = (brush.columns >> 3) + 1;
  image[0] = static_cast<uint8_t>(brush.columns);
  image[1] = 0;
  image[2] = static_cast<uint8_t>(brush.rows);
  image[3] = 0;
  uint8_t* out = image + 4;
  const int shift = px & 7;
  const int first = px >> 3;
  for (int i = 0; i <= brush.rows; ++i, out += 4 * bytes) {
    std::fill(out, out + 4 * bytes, uint8_t{0});
    const uint8_t* row = picture ? RowAddress(picture, py + i) : nullptr;
    if (!row) continue;
    const int plane_bytes = picture->bytes_per_plane_row;
    const auto byte_at = [&](const uint8_t* plane, int index) -> unsigned {
      return index >= 0 && index < plane_bytes ? plane[index] : 0u;
    };
    const uint8_t shape[2] = {static_cast<uint8_t>(brush.bits[i] >> 8),
                              static_cast<uint8_t>(brush.bits[i])};
    for (int p = 0; p < std::min<int>(picture->planes, 4); ++p) {
      const uint8_t* plane = row + p * plane_bytes;
      uint8_t* chunk = out + (3 - p) * bytes;
      for (int j = 0; j < bytes; ++j) {
        unsigned value = byte_at(plane, first + j) << shift;
        if (shift) value |= byte_at(plane, first + j + 1) >> (8 - shift);
        chunk[j] = static_cast<uint8_t>(value & shape[j]);
      }
    }
  }
}

// A brush wider or taller than the drawing area (a picture smaller than the brush) has an empty
// clamp rectangle, and ClampPoint then pins every stamp at R - columns (or B - rows), with its
// first columns (or rows) left of (or above) the drawing area. Those columns and rows are taken
// out of the shape, so that the stamps and the reverted pixels stay inside the drawing area and
// the menu bar and the desktop around a small picture are never painted on. A brush that fits
// keeps every pixel.
BrushShape KeptInside(BrushShape brush, const Rect& area) {
  const int outside_columns = brush.columns - (area.right - area.left);
  const int outside_rows = brush.rows - (area.bottom - area.top);
  if (outside_columns > 0) {
    const auto kept = static_cast<uint16_t>(0xFFFFu >> std::min(outside_columns, kMaxBrushSide));
    for (uint16_t& row : brush.bits) row &= kept;
  }
  for (int i = 0; i < std::min(outside_rows, kMaxBrushSide); ++i) brush.bits[i] = 0;
  return brush;
}

// The brush's outside as a monochrome picture (1 outside the shape, 0 inside).
void OutsideOfBrush(const BrushShape& brush, uint8_t* picture) {
  const int bytes = (brush.columns + 8) / 8;
  picture[0] = static_cast<uint8_t>(brush.columns);
  picture[1] = 0;
  picture[2] = static_cast<uint8_t>(brush.rows);
  picture[3] = 0;
  for (int i = 0; i <= brush.rows; ++i) {
    const uint16_t outside = static_cast<uint16_t>(~brush.bits[i]);
    picture[4 + i * bytes] = static_cast<uint8_t>(outside >> 8);
    if (bytes > 1) picture[4 + i * bytes + 1] = static_cast<uint8_t>(outside);
  }
}

}  // namespace

BrushShape CurrentBrush() {
  const uint8_t* data = g_brush_set.shapes + kBrushShapeBytes * (g_brush_set.current % kBrushCount);
  BrushShape brush;
  brush.columns = std::min(data[0] | data[1] << 8, kMaxBrushSide - 1);
  brush.rows = std::min(data[2] | data[3] << 8, kMaxBrushSide - 1);
  for (int i = 0; i < kMaxBrushSide; ++i) {
    brush.bits[i] = static_cast<uint16_t>(data[4 + 2 * i] << 8 | data[5 + 2 * i]);
  }
  return brush;
}

void StampBrush(Point at, const BrushShape& brush, int colour) {
  for (int i = 0; i <= brush.rows; ++i) {
    for (int j = 0; j <= brush.columns; ++j) {
      if (brush.bits[i] & (0x8000u >> j)) PlotPixel(at.x + j, at.y + i, colour);
    }
  }
}

void StampAlong(Point from, Point to, const BrushShape& brush, int colour) {
  const int dx = to.x - from.x, dy = to.y - from.y;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int m = x_major ? std::abs(dx) : std::abs(dy);
  const int n = x_major ? std::abs(dy) : std::abs(dx);
  const int major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
  int x = from.x, y = from.y;
  int e = m / 2;
  for (int k = 0; k < m; ++k) {
    (x_major ? x : y) += major_step;
    e += n;
    if (e > m) {
      e -= m;
      (x_major ? y : x) += minor_step;
    }
    StampBrush(Point{static_cast<int16_t>(x), static_cast<int16_t>(y)}, brush, colour);
  }
}

Rect BrushClampRect(const BrushShape& brush) {
  Rect r = CanvasDrawingArea();
  r.right = static_cast<int16_t>(r.right - brush.columns);
  r.bottom = static_cast<int16_t>(r.bottom - brush.rows);
  return r;
}

void RunBrushTool(Point press, uint16_t buttons) {
  const BrushShape brush = KeptInside(CurrentBrush(), CanvasDrawingArea());
  const Rect clamp = BrushClampRect(brush);
  const int colour = PressColour(buttons);
  Point anchor = press;
  ClampPoint(&anchor, clamp);
  HidePointer();
  for (StrokePolls polls(anchor, clamp, press, buttons); polls.Down();) {
    const Point p = polls.Position();
    const Point q = polls.WaitForMove(p);
    if (SamePoint(p, q)) {
      StampBrush(p, brush, colour);
    } else {
      StampAlong(p, q, brush, colour);
    }
  }
  ShowPointer();
}

int AirbrushRadius(int line_width) {
  return line_width == 0 || line_width == 1 ? g_config.airbrush_small : g_config.airbrush_large;
}

uint32_t AirbrushWaitMs(int processor_class, int line_width) {
  if (processor_class == 386) return line_width == 3 ? 1 : 2;
  if (processor_class == 486) return line_width == 3 ? 6 : 12;
  return 0;
}

void SeedRandom(uint32_t seed) { state.random = seed; }

int NextRandom() {
  state.random = state.random * 1103515245u + 12345u;
  return static_cast<int>((state.random >> 16) & 0x7FFF);
}

void RunAirbrushTool(Point, uint16_t buttons) {
  SeedRandom(timer::BiosTicks() * 10 / 182);  // the time of day in seconds
  const int width = LineWidth();
  // A radius of 0 sprays every dot at the pointer.
  const unsigned spread = 100u * static_cast<unsigned>(std::max(AirbrushRadius(width), 1));
  const uint32_t wait = AirbrushWaitMs(g_config.processor, width);
  const int colour = PressColour(buttons);
  const Rect area = CanvasDrawingArea();
  HidePointer();
  Point p;
  while (PollMouse(&p) != 0) {
    ClampPoint(&p, area);
    const unsigned d = static_cast<unsigned>(NextRandom()) % spread;
    const double angle = (NextRandom() % 6283) / 1000.0;
    const int x = p.x + static_cast<int>(std::cos(angle) * d / 100.0);
    const int y = p.y + static_cast<int>(std::sin(angle) * d / 100.0);
    if (InArea(x, y, area)) PlotPixel(x, y, colour);
    if (wait) timer::Delay(wait);
  }
  ShowPointer();
}

void RunEraserTool(Point press, uint16_t buttons) {
  const int size = (buttons & 1) ? g_config.eraser_size_left : g_config.eraser_size_right;
  const Rect area = CanvasDrawingArea();
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setfillstyle(SOLID_FILL, BackgroundColour());
  setcolor(g_interface_colours[kPaper]);
  setwritemode(XOR_PUT);
  Point anchor = press;
  ClampPoint(&anchor, area);
  HidePointer();
  for (StrokePolls polls(anchor, area, press, buttons); polls.Down();) {
    const Point p = polls.Position();
    const int qx = std::min<int>(p.x + size, area.right);
    const int qy = std::min<int>(p.y + size, area.bottom);
    bar(p.x, p.y, qx, qy);
    rectangle(p.x, p.y, qx, qy);
    polls.WaitForMove(p);
    rectangle(p.x, p.y, qx, qy);
  }
  setwritemode(COPY_PUT);
  ShowPointer();
}

void RunRevertBrushTool(Point press, uint16_t buttons) {
  const BrushShape brush = KeptInside(CurrentBrush(), CanvasDrawingArea());
  const unsigned image_bytes = imagesize(0, 0, kMaxBrushSide, kMaxBrushSide);
  auto* image = static_cast<uint8_t*>(farheap::Allocate(image_bytes));
  if (!image) {
    ShowError(kErrorAllocatingMemory);
    return;
  }
  uint8_t outside[4 + 2 * kMaxBrushSide] = {};
  OutsideOfBrush(brush, outside);
  uint8_t* mask = MonoToImage(outside);
  if (!mask) {
    farheap::Free(image);
    ShowError(kErrorAllocatingMemory);
    return;
  }

  const Rect clamp = BrushClampRect(brush);
  Point anchor = press;
  ClampPoint(&anchor, clamp);
  mouse::PointerShape shape = {};
  for (int i = 0; i < kMaxBrushSide; ++i) {
    const uint16_t row = i <= brush.rows ? brush.bits[i] : 0;
    shape.screen_mask[i] = static_cast<uint16_t>(~row);
    shape.cursor_mask[i] = row;
  }
  mouse::SetPointerShape(shape);

  // The picture goes back where the pointer rested: when it moves on, and at the release.
  for (StrokePolls polls(anchor, clamp, press, buttons); polls.Down();) {
    const Point p = polls.Position();
    polls.WaitForMove(p);
    HidePointer();
    const Point picture = ScreenToPicture(p);
    ReadPictureUnderBrush(picture.x, picture.y, brush, image);
    putimage(p.x, p.y, mask, AND_PUT);
    putimage(p.x, p.y, image, OR_PUT);
    ShowPointer();
  }
  SetArrowPointer();
  farheap::Free(mask);
  farheap::Free(image);
}
