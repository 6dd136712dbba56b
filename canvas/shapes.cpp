/*
 * Turns a press into a shape: a rubber band follows the pointer until release, and the result then
 * goes straight to the screen. The line width is read first because it sets the rectangle that box
 * and oval drags are held in, leaving room for a thick stroke. Interiors are drawn before strokes,
 * which therefore lie on top. Nothing here stores the shape in the picture; that is left to the
 * caller.
 */
#include "canvas/shapes.h"

#include <algorithm>

#include "canvas/canvas.h"
#include "canvas/rasterisers.h"
#include "canvas/rubber_band.h"
#include "canvas/tool_palette.h"
#include "canvas/transfers.h"
#include "colour/colours.h"
#include "imagestore/image_store.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "ui/alerts.h"
#include "ui/input.h"

namespace {

using keyboard::shift::kCtrl;

// Half the stroke width rounded up, and at least 1: widths 0 to 2 give 1, width 3 gives 2, width 5
// gives 3.
int StrokeMargin(int width) { return std::max(1, (width + 1) / 2); }

Rect Shrunk(int left, int top, int right, int bottom) {
  const Rect area = CanvasDrawingArea();
  Rect r;
  SetRect(&r, static_cast<int16_t>(area.left + left), static_cast<int16_t>(area.top + top),
          static_cast<int16_t>(area.right - right), static_cast<int16_t>(area.bottom - bottom));
  return r;
}

// The drag of a box-shaped tool with its corners ordered; false unless they are proper.
bool DragBox(Point press, const Rect& clamp, RubberFeedback feedback, Point* top_left,
             Point* bottom_right) {
  RubberBandDrag drag = DragRubberBand(press, clamp, kBoxConstraint, feedback);
  OrderCorners(&drag.anchor, &drag.end);
  *top_left = drag.anchor;
  *bottom_right = drag.end;
  return IsProperRect(drag.anchor, drag.end);
}

}  // namespace

Rect BoxClampRect(int width) {
  const int k = StrokeMargin(width);
  // Width 5 gives k = 3, so each side moves in by 2; up to width 2 the whole drawing area stays
  // usable.
  return Shrunk(k - 1, k - 1, k - 1, k - 1);
}

Rect OvalClampRect(int width) {
  const int k = StrokeMargin(width);
  return Shrunk(k, k, k - 1, k - 1);
}

void RunLineTool(Point press, uint16_t buttons) {
  const RubberBandDrag drag =
      DragRubberBand(press, CanvasDrawingArea(), kLineConstraint, kLineFeedback);
  const int width = LineWidth();
  // Width 0 means no outline for the other shapes, but a line has nothing else to show, so it is
  // drawn 1 pixel wide.
  ThickLine(drag.anchor, drag.end, PressColour(buttons), width == 0 ? 1 : width);
}

bool RunBoxTool(Point press, uint16_t buttons, bool filled) {
  const int width = LineWidth();
  Point a, b;
  if (!DragBox(press, BoxClampRect(width), kBoxFeedback, &a, &b)) return false;
  if (filled) {
    HidePointer();
    setfillstyle(SOLID_FILL, ForegroundColour());
    bar(a.x, a.y, b.x, b.y);
    ShowPointer();
  }
  if (width != 0) ThickBox(a, b, PressColour(buttons), width);
  return true;
}

bool RunOvalTool(Point press, uint16_t buttons, bool filled) {
  const int width = LineWidth();
  Point a, b;
  if (!DragBox(press, OvalClampRect(width), kEllipseFeedback, &a, &b)) return false;
  if (filled) FilledEllipse(a, b, ForegroundColour());
  if (width != 0) ThickEllipse(a, b, PressColour(buttons), width);
  return true;
}

bool RunGradientBoxTool(Point press, uint16_t buttons) {
  const int width = LineWidth();
  Point a, b;
  if (!DragBox(press, BoxClampRect(width), kBoxFeedback, &a, &b)) return false;
  SetBusyPointer();
  if (ImageBuffer* image = MakeGradient(a, b)) {
    // Ctrl is sampled here, after the drag and the making of the gradient, so its state at the
    // press does not matter.
    const int mode = (keyboard::ShiftState() & kCtrl) ? kDrawAnd : kDrawReplace;
    HidePointer();
    DrawImage(a.x, a.y, image, mode);
    ShowPointer();
    FreePicture(image);
  } else {
    // Running out of memory costs only the interior; the outline below is still drawn when the
    // width is not 0.
    ShowError(kErrorAllocatingMemory);
  }
  SetArrowPointer();
  if (width != 0) ThickBox(a, b, PressColour(buttons), width);
  return true;
}
