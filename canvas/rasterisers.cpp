/*
 * Draws the thick and filled shapes, the inverted ellipse outline and the dithered gradient
 * picture. Lines, boxes and thick ellipses end in ClippedPlot, which tests each point against the
 * drawing area. The ellipse routines share WalkEllipse, which yields doubled offsets for one
 * quadrant that each routine halves and mirrors about the centre. The gradient touches no screen
 * pixel: it is built row by row in memory and handed to the caller.
 */
#include "canvas/rasterisers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/transfers.h"
#include "colour/colours.h"
#include "imagestore/image_store.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "ui/input.h"

// Holds each value from 0 to 63 once, so a level n in that range inks exactly n cells of an 8 x 8
// tile. MakeGradient uses the column as the first index.
const uint8_t kBayerMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// A point plotted only when it lies in the drawing area, edges included.
struct ClippedPlot {
  Rect area;
  int colour;
  void operator()(int x, int y) const {
    if (x < area.left || x > area.right || y < area.top || y > area.bottom) return;
    PlotPixel(x, y, colour);
  }
};

struct Centre {
  int x, y;
};

Centre CentreOf(Point a, Point b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

// Radii of the ellipse inscribed in the box grown by `grow` pixels: never below 1.
int32_t Radius(int from, int to, int grow) { return std::max(1, (to - from + grow) >> 1); }

}  // namespace

void ThickLine(Point from, Point to, int colour, int width) {
  int x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
  const int adx = std::abs(x1 - x0);
  const int ady = std::abs(y1 - y0);
  // The walk always goes toward increasing x, or increasing y for steep lines.
  if ((adx >= ady && x0 > x1) || (ady > adx && y0 > y1)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int sx = x1 - x0 < 0 ? -1 : 1;
  const int sy = y1 - y0 < 0 ? -1 : 1;
  const int h = width / 2;
  const ClippedPlot plot{CanvasDrawingArea(), colour};
  HidePointer();
  if (adx >= ady) {
    int y = y0;
    // The error e gains ady per column and a row step is due once it reaches adx. From (0, 0) to
    // (4, 2) y rises at x = 2 and again at x = 4, so the line ends on its given end point.
    for (int x = x0, e = 0; x <= x1; ++x, e += ady) {
      if (e >= adx) {
        e -= adx;
        y += sy;
      }
      for (int i = -h; i <= h; ++i) plot(x, y + i);
    }
  } else {
    int x = x0;
    for (int y = y0, e = 0; y <= y1; ++y, e += adx) {
      if (e >= ady) {
        e -= ady;
        x += sx;
      }
      for (int i = -h; i <= h; ++i) plot(x + i, y);
    }
  }
  ShowPointer();
}

void ThickBox(Point top_left, Point bottom_right, int colour, int width) {
  // The horizontal edges run e pixels past the corners, which fills them. Width 5 gives e = 2,
  // equal to ThickLine's half width, so the top edge spans x0 - 2 to x1 + 2 and the sides start at
  // y0 + 2.
  const int e = (width + 1) / 2 - 1;
  const auto at = [](int x, int y) {
    return Point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  };
  const int x0 = top_left.x, y0 = top_left.y, x1 = bottom_right.x, y1 = bottom_right.y;
  ThickLine(at(x0 - e, y0), at(x1 + e, y0), colour, width);
  ThickLine(at(x0 - e, y1), at(x1 + e, y1), colour, width);
  ThickLine(at(x0, y0 + e), at(x0, y1 - e), colour, width);
  ThickLine(at(x1, y0 + e), at(x1, y1 - e), colour, width);
}

void ThickEllipse(Point top_left, Point bottom_right, int colour, int width) {
  const Centre c = CentreOf(top_left, bottom_right);
  // Growing the box by the width pushes the curve out by half of it. For x from 10 to 30 and width
  // 4 the radius is 12, not 10, and the inward steps land on offsets 12, 11, 10 and 9.
  const int32_t rx = Radius(top_left.x, bottom_right.x, width);
  const int32_t ry = Radius(top_left.y, bottom_right.y, width);
  const ClippedPlot plot{CanvasDrawingArea(), colour};
  HidePointer();
  WalkEllipse(rx, ry, [&](int32_t big_x, int32_t big_y, int region) {
    const int hx = big_x / 2, hy = big_y / 2;
    for (int i = 0; i < width; ++i) {
      if (region == 1) {  // runs toward the centre vertically
        plot(c.x + hx, c.y + hy - i);
        plot(c.x + hx, c.y - hy + i);
        plot(c.x - hx, c.y - hy + i);
        plot(c.x - hx, c.y + hy - i);
      } else {  // and horizontally
        plot(c.x + hx - i, c.y + hy);
        plot(c.x + hx - i, c.y - hy);
        plot(c.x - hx + i, c.y - hy);
        plot(c.x - hx + i, c.y + hy);
      }
    }
  });
  ShowPointer();
}

void FilledEllipse(Point top_left, Point bottom_right, int colour) {
  const Centre c = CentreOf(top_left, bottom_right);
  const int32_t rx = Radius(top_left.x, bottom_right.x, 1);
  const int32_t ry = Radius(top_left.y, bottom_right.y, 1);
  const Rect area = CanvasDrawingArea();
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setfillstyle(SOLID_FILL, colour);
  setcolor(colour);
  setwritemode(COPY_PUT);
  // The curve can reach one pixel past its box: from 10 to 15 the centre is 12 and the radius 3,
  // so the leftmost column is 9. If the drawing area starts at 10, that span is drawn on column
  // 10.
  const auto clamp_x = [&](int x) { return std::clamp<int>(x, area.left, area.right); };
  const auto clamp_y = [&](int y) { return std::clamp<int>(y, area.top, area.bottom); };
  HidePointer();
  WalkEllipse(rx, ry, [&](int32_t big_x, int32_t big_y, int) {
    const int hx = big_x / 2, hy = big_y / 2;
    const int top = clamp_y(c.y - hy), bottom = clamp_y(c.y + hy);
    line(clamp_x(c.x + hx), top, clamp_x(c.x + hx), bottom);
    line(clamp_x(c.x - hx), top, clamp_x(c.x - hx), bottom);
  });
  ShowPointer();
}

// Uses the same centre and radii as FilledEllipse, so the band matches the filled shape for the
// same corners. Hiding the pointer is left to the caller, as DrawFeedback does.
void XorEllipse(Point top_left, Point bottom_right) {
  const Centre c = CentreOf(top_left, bottom_right);
  const int32_t rx = Radius(top_left.x, bottom_right.x, 1);
  const int32_t ry = Radius(top_left.y, bottom_right.y, 1);
  WalkEllipse(rx, ry, [&](int32_t big_x, int32_t big_y, int) {
    const int hx = big_x / 2, hy = big_y / 2;
    InvertPixel(c.x + hx, c.y + hy);
    InvertPixel(c.x + hx, c.y - hy);
    InvertPixel(c.x - hx, c.y - hy);
    InvertPixel(c.x - hx, c.y + hy);
  });
}

ImageBuffer* MakeGradient(Point top_left, Point bottom_right) {
  const int w = bottom_right.x - top_left.x;
  const int h = bottom_right.y - top_left.y;
  if (w <= 0 || h <= 0) return nullptr;
  ImageBuffer* image = AllocateCaptureBuffer(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  if (!image) return nullptr;
  auto* row = static_cast<uint8_t*>(farheap::Allocate(image->stride));
  if (!row) return FreePicture(image);
  std::memset(row, 0, image->stride);

  const GradientSettings& gradient = Gradient();
  const bool vertical = gradient.angle == 90 || gradient.angle == 270;
  const bool falling = gradient.angle == 180 || gradient.angle == 270;
  const int n = vertical ? h : w;
  auto* ramp = static_cast<int32_t*>(farheap::Allocate(static_cast<uint32_t>(n) * sizeof(int32_t)));
  if (!ramp) {
    farheap::Free(row);
    return FreePicture(image);
  }
  // Dividing by n makes the ramp stop one step short of its far end: 0 to 255 over 4 pixels gives
  // 0, 63, 127, 191 after truncation, and falling gives 255, 191, 127, 63.
  const double step = (static_cast<double>(gradient.maximum) - gradient.minimum) / n;
  double value = falling ? gradient.maximum : gradient.minimum;
  for (int k = 0; k < n; ++k) {
    ramp[k] = static_cast<int32_t>(value);
    value += falling ? -step : step;
  }

  const uint8_t foreground = kReversedColour[ForegroundColour() & 15];
  const uint8_t background = kReversedColour[BackgroundColour() & 15];
  const int plane_bytes = image->bytes_per_plane_row;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int32_t v = ramp[vertical ? y : x];
      // The shift brings levels of 0..255 to the matrix's range. Level 128 becomes 32 and inks
      // half the cells, levels below 4 ink none, and 255 becomes 63, which still leaves one cell
      // in 64 as background.
      const bool ink = kBayerMatrix[x & 7][y & 7] < (v >> 2);
      SetRowPixel(row, 4, plane_bytes, x, ink ? foreground : background);
    }
    WriteRow(image, row, y);
  }
  farheap::Free(ramp);
  farheap::Free(row);
  return image;
}
