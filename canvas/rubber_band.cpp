/*
 * Runs a drag from the press to the release with a feedback shape that leaves no trace. Each pass
 * of the loop adjusts the polled position, draws the shape, polls until the adjusted point changes
 * or the buttons are up, then draws the same shape again to erase it. Both drawings must use the
 * same anchor, point and write mode, or remnants stay on the screen.
 */
#include "canvas/rubber_band.h"

#include "canvas/canvas.h"
#include "canvas/rasterisers.h"
#include "platform/graphics.h"
#include "ui/input.h"
#include "ui/interface_colours.h"

namespace {

bool SamePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

void DrawFeedback(RubberFeedback feedback, Point a, Point q) {
  if (feedback != kLineFeedback && !IsProperRect(a, q)) return;
  HidePointer();
  switch (feedback) {
    case kLineFeedback:
      line(a.x, a.y, q.x, q.y);
      break;
    case kBoxFeedback:
      rectangle(a.x, a.y, q.x, q.y);
      break;
    case kEllipseFeedback:
      XorEllipse(a, q);
      break;
  }
  ShowPointer();
}

}  // namespace

void AdjustDragPoint(Point anchor, Point* point, const Rect& clamp, RubberConstraint constraint) {
  SnapToGrid(point);
  if (constraint == kLineConstraint) {
    ConstrainLine(anchor, point);
  } else {
    ConstrainBox(anchor, point);
  }
  // Clamping comes last, so a snap or constraint that pushes the point outside cannot leave it
  // there; at an edge this outranks the grid and the square.
  ClampPoint(point, clamp);
}

RubberBandDrag DragRubberBand(Point press, const Rect& clamp, RubberConstraint constraint,
                              RubberFeedback feedback) {
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(g_interface_colours[kPaper]);
  setwritemode(XOR_PUT);

  RubberBandDrag drag;
  drag.anchor = press;
  ClampPoint(&drag.anchor, clamp);
  const Point a = drag.anchor;

  // `raw` is the last polled position as the mouse reported it; each use adjusts a copy, so
  // that the release point is adjusted exactly once, like every other point.
  Point raw;
  uint16_t buttons = PollMouse(&raw);
  while (buttons != 0) {
    Point q = raw;
    AdjustDragPoint(a, &q, clamp, constraint);
    DrawFeedback(feedback, a, q);
    Point next = q;
    do {
      buttons = PollMouse(&raw);
      next = raw;
      AdjustDragPoint(a, &next, clamp, constraint);
    } while (buttons != 0 && SamePoint(next, q));
    DrawFeedback(feedback, a, q);
  }
  setwritemode(COPY_PUT);

  drag.end = raw;
  AdjustDragPoint(a, &drag.end, clamp, constraint);
  return drag;
}
