// The shape rasterisers of the drawing tools: thick lines, thick rectangles, thick ellipse
// outlines and filled ellipses, each clipped to the drawing area, the inverted ellipse outline
// of the rubber band, and the dithered gradient image.
//
// Points are plotted one at a time in write mode 2; a point outside the drawing area (edges
// included) is skipped. ThickLine, ThickEllipse and FilledEllipse hide the pointer themselves.
#pragma once

#include <cstdint>

#include "ui/window.h"

struct ImageBuffer;

// A line `width` pixels thick (2 (width / 2) + 1 pixels per run): a flat line walks x upwards
// with vertical runs, a steep one walks y upwards with horizontal runs.
void ThickLine(Point from, Point to, int colour, int width);
// A rectangle outline of the width centred on the edges of the corners' box.
void ThickBox(Point top_left, Point bottom_right, int colour, int width);
// The outline of the ellipse inscribed in the corners' box, `width` pixels thick toward the
// centre from a curve `width` / 2 outside the dragged box, so that the stroke is centred on it.
void ThickEllipse(Point top_left, Point bottom_right, int colour, int width);
// The ellipse's interior as vertical spans, their ends clamped into the drawing area.
void FilledEllipse(Point top_left, Point bottom_right, int colour);
// Inverts the points of the ellipse's outline; drawing it twice restores the screen. Not
// clipped.
void XorEllipse(Point top_left, Point bottom_right);

// The gradient box's picture, (x1 - x0) x (y1 - y0) pixels (one column and row less than the
// box), a capture buffer the caller releases; null when memory runs short.
ImageBuffer* MakeGradient(Point top_left, Point bottom_right);

// The walk behind the three ellipse operations, on a grid of half pixels with 32-bit integer
// arithmetic: calls emit(X, Y, region) for doubled offsets from the centre, region 1 where the
// curve is flatter than 45 degrees and region 2 where it is steeper. An emitted (X, Y) stands
// for the four pixels (cx +- X / 2, cy +- Y / 2).
template <typename Emit>
void WalkEllipse(int32_t rx, int32_t ry, Emit emit) {
  const int32_t rx2 = rx * rx;
  const int32_t ry2 = ry * ry;
  int32_t x = 0, y = 2 * ry, d = -rx2 * 2 * ry;
  while (x * ry2 <= y * rx2) {
    if ((x & 1) == 0) emit(x, y, 1);
    d += x * ry2;
    ++x;
    d += x * ry2;
    if (d > 0) {
      d -= y * rx2;
      --y;
      d -= y * rx2;
    }
  }
  x = 2 * rx;
  y = 0;
  d = -ry2 * 2 * rx;
  while (x * ry2 >= y * rx2) {
    if ((y & 1) == 0) emit(x, y, 2);
    d += y * rx2;
    ++y;
    d += y * rx2;
    if (d > 0) {
      d -= x * ry2;
      --x;
      d -= x * ry2;
    }
  }
}

// The 8 x 8 ordered-dither matrix of the gradient box, rows as stored.
extern const uint8_t kBayerMatrix[8][8];
