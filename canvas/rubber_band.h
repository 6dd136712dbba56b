// The rubber-band drag shared by the marquee, the line, the boxes, the ovals and the gradient
// box: from the press until the release, a feedback shape drawn in exclusive-or (drawing it
// twice restores the screen) follows the pointer, snapped to the grid, constrained relative to
// the anchor and clamped into the tool's rectangle.
#pragma once

#include "ui/window.h"

enum RubberConstraint {
  kLineConstraint,  // left Shift horizontal, right Shift vertical, Alt diagonal
  kBoxConstraint,   // Alt: a square (a circle)
};

enum RubberFeedback {
  kLineFeedback,     // a line from the anchor to the pointer
  kBoxFeedback,      // a rectangle, drawn only when the corners are proper
  kEllipseFeedback,  // the inscribed ellipse's outline inverted, only when proper
};

struct RubberBandDrag {
  Point anchor;  // the press point (snapped by the caller) clamped into the rectangle
  Point end;     // the release point, snapped, constrained and clamped
};

// Polls the mouse itself until no button is down; draws nothing that stays.
RubberBandDrag DragRubberBand(Point press, const Rect& clamp, RubberConstraint constraint,
                              RubberFeedback feedback);

// What the drag does to every polled point: snap to the grid, constrain, clamp.
void AdjustDragPoint(Point anchor, Point* point, const Rect& clamp, RubberConstraint constraint);
