#include "ui/scroll_bars.h"

#include <cmath>

#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/timer.h"
#include "ui/icons.h"
#include "ui/interface_colours.h"

namespace {

constexpr int16_t kFirstRepeatMs = 250;
constexpr int16_t kRepeatMs = 25;
constexpr int16_t kPageStep = 8;

bool IsScrollBar(const Control* control) {
  return control &&
         (control->kind == kVerticalScrollBarKind || control->kind == kHorizontalScrollBarKind);
}

bool Vertical(const ScrollBar& bar) { return bar.header.kind == kVerticalScrollBarKind; }

// Thumb positions the value mapping uses.
int Travel(const ScrollBar& bar) { return bar.length - 48; }

// Truncation toward zero of a quotient that may be out of range, infinite or not a number
// (a bar too short for its thumb, a degenerate range): saturated, never undefined.
int16_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 32767.0) return 32767;
  if (value <= -32768.0) return -32768;
  return static_cast<int16_t>(value);
}

void Fill(int left, int top, int right, int bottom, int colour) {
  setfillstyle(SOLID_FILL, colour);
  bar(left, top, right, bottom);
}

void Line(int x1, int y1, int x2, int y2, int colour) {
  setcolor(colour);
  line(x1, y1, x2, y2);
}

void DrawArrow(const uint8_t* picture, int16_t x, int16_t y) {
  uint8_t* image = IconToImage(picture, kRaisedLook);
  if (!image) {
    Beep();
    return;
  }
  putimage(x, y, image, COPY_PUT);
  farheap::Free(image);
}

// The value the thumb's place stands for: the minimum directly after the first arrow, the
// maximum at the end of the track, in between the proportional value of the offset.
void DeriveValue(ScrollBar* bar) {
  bool vertical = Vertical(*bar);
  int offset = vertical ? bar->thumb.top - bar->track.top : bar->thumb.left - bar->track.left;
  bool at_end =
      vertical ? bar->thumb.bottom == bar->track.bottom : bar->thumb.right == bar->track.right;
  if (offset == 1) {
    bar->value = bar->minimum;
  } else if (at_end) {
    bar->value = bar->maximum;
  } else {
    double range = static_cast<double>(bar->maximum) - bar->minimum;
    bar->value = Truncate(range / (static_cast<double>(Travel(*bar)) / offset));
  }
}

void MoveThumbAlong(ScrollBar* bar, int delta) {
  if (Vertical(*bar)) {
    bar->thumb.top = static_cast<int16_t>(bar->thumb.top + delta);
    bar->thumb.bottom = static_cast<int16_t>(bar->thumb.bottom + delta);
  } else {
    bar->thumb.left = static_cast<int16_t>(bar->thumb.left + delta);
    bar->thumb.right = static_cast<int16_t>(bar->thumb.right + delta);
  }
}

// Who follows the bar being tracked, and the value it last saw.
struct Watch {
  ScrollObserver observer = nullptr;
  void* context = nullptr;
  int16_t seen = 0;
};
Watch watch;

void ValueMayHaveChanged(ScrollBar* bar) {
  if (!watch.observer || bar->value == watch.seen) return;
  watch.seen = bar->value;
  watch.observer(bar, watch.context);
}

void LimitDerivedValue(ScrollBar* bar) {
  if (bar->value < 0) bar->value = 0;
  if (bar->value > bar->maximum) bar->value = bar->maximum;
}

// After a forward step the value is read back from where the thumb was put. That place can
// stand for less than the stepped value (a thumb that has not left the start of the track reads
// as the minimum, a rounded quotient one below), so the stepped value is kept then. It can also
// stand for more than the maximum (a thumb dragged to one pixel short of the track's end), so
// the value read back is limited as after a drag.
void DeriveValueKeepingStep(ScrollBar* bar) {
  const int16_t stepped = bar->value;
  DeriveValue(bar);
  LimitDerivedValue(bar);
  if (bar->value < stepped) bar->value = stepped;
}

// One arrow held down: a step at once, the next after 250 ms, then one every 25 ms, while the
// value can move, a button is down and the pointer stays on the arrow. The press that started
// the tracking was on the arrow, so it steps once even when the button is already up again.
// Each pause is counted from when the previous step was due, so that the time the pointer
// query and the drawing take (a window's host may rest in every query) does not stretch the
// rhythm; a step that comes late is not followed by a burst of steps catching up.
void RepeatArrow(ScrollBar* bar, const Rect& arrow, int16_t step) {
  InvertRect(arrow);
  uint32_t pause = kFirstRepeatMs;
  uint32_t due = timer::ClockMs();  // the first step is due at once
  Point point;
  for (bool first = true;; first = false) {
    bool can_move = step < 0 ? bar->value > bar->minimum : bar->value < bar->maximum - 1;
    if (!can_move) break;
    bool held = PollMouse(&point) != 0 && PointInRect(point, arrow);
    if (!held && !first) break;
    EraseThumb(bar);
    StepScrollBar(bar, step);
    DrawThumb(bar);
    ValueMayHaveChanged(bar);
    if (!held) break;
    const uint32_t now = timer::ClockMs();
    due += pause;
    const auto ahead = static_cast<int32_t>(due - now);
    if (ahead > 0) {
      timer::Delay(static_cast<uint32_t>(ahead));
    } else {
      due = now;
    }
    pause = kRepeatMs;
  }
  InvertRect(arrow);
}

void DragThumb(ScrollBar* bar, Point press) {
  bool vertical = Vertical(*bar);
  int remembered = vertical ? press.y : press.x;
  Point point;
  while (PollMouse(&point) != 0) {
    int now = vertical ? point.y : point.x;
    if (now == remembered || !PointInRect(point, bar->track)) continue;
    EraseThumb(bar);
    int delta = now - remembered;
    int start = vertical ? bar->thumb.top : bar->thumb.left;
    int end = vertical ? bar->thumb.bottom : bar->thumb.right;
    int track_start = vertical ? bar->track.top : bar->track.left;
    int track_end = vertical ? bar->track.bottom : bar->track.right;
    if (start + delta <= track_start || end + delta > track_end) delta = 0;
    MoveThumbAlong(bar, delta);
    DrawThumb(bar);
    remembered = now;
    if (watch.observer) {
      DeriveValue(bar);
      LimitDerivedValue(bar);
      ValueMayHaveChanged(bar);
    }
  }
  EraseThumb(bar);
  DeriveValue(bar);
  LimitDerivedValue(bar);
  DrawThumb(bar);
}

void AddScrollBar(Window* window, ScrollBar* bar, uint16_t kind, int16_t x, int16_t y,
                  int16_t length, int16_t minimum, int16_t maximum, int16_t value, int16_t state) {
  bar->header.kind = kind;
  bar->header.next = nullptr;
  bar->x = x;
  bar->y = y;
  bar->length = length;
  int16_t l = length;
  if (kind == kVerticalScrollBarKind) {
    SetRect(&bar->bar, x, y, x + 15, y + l);
    SetRect(&bar->first_arrow, x, y, x + 15, y + 15);
    SetRect(&bar->second_arrow, x, y + l - 15, x + 15, y + l);
    SetRect(&bar->thumb, x, y + 16, x + 15, y + 32);
    SetRect(&bar->track, x, y + 15, x + 15, y + l - 15);
  } else {
    SetRect(&bar->bar, x, y, x + l, y + 15);
    SetRect(&bar->first_arrow, x, y, x + 15, y + 15);
    SetRect(&bar->second_arrow, x + l - 15, y, x + l, y + 15);
    SetRect(&bar->thumb, x + 16, y, x + 32, y + 15);
    SetRect(&bar->track, x + 15, y, x + l - 15, y + 15);
  }
  bar->state = state;
  bar->minimum = minimum;
  bar->maximum = maximum;
  bar->value = value;
  AppendControl(window, &bar->header);
  StepScrollBar(bar, 0);
  DrawScrollBar(bar);
}

}  // namespace

void AddVScrollBar(Window* window, ScrollBar* bar, int16_t x, int16_t y, int16_t length,
                   int16_t minimum, int16_t maximum, int16_t value, int16_t state) {
  AddScrollBar(window, bar, kVerticalScrollBarKind, x, y, length, minimum, maximum, value, state);
}

void AddHScrollBar(Window* window, ScrollBar* bar, int16_t x, int16_t y, int16_t length,
                   int16_t minimum, int16_t maximum, int16_t value, int16_t state) {
  AddScrollBar(window, bar, kHorizontalScrollBarKind, x, y, length, minimum, maximum, value, state);
}

int16_t StepScrollBar(ScrollBar* bar, int16_t delta) {
  int v = bar->value + delta;
  if (v < bar->minimum) {
    v = bar->minimum;
  } else if (v >= bar->maximum) {
    v = bar->maximum - 1;
  }
  bar->value = static_cast<int16_t>(v);

  int travel = Travel(*bar);
  int d;
  if (v == bar->minimum) {
    d = 0;
  } else if (v == bar->maximum - 1) {
    d = travel;
  } else {
    double range = static_cast<double>(bar->maximum) - bar->minimum;
    d = Truncate(travel / (range / v));
  }

  if (Vertical(*bar)) {
    bar->thumb.top = static_cast<int16_t>(d == travel ? bar->second_arrow.top - 16
                                                      : bar->first_arrow.bottom + d + 1);
    bar->thumb.bottom = static_cast<int16_t>(bar->thumb.top + 16);
  } else {
    bar->thumb.left = static_cast<int16_t>(d == travel ? bar->second_arrow.left - 16
                                                       : bar->first_arrow.right + d + 1);
    bar->thumb.right = static_cast<int16_t>(bar->thumb.left + 16);
  }
  return bar->value;
}

void DrawScrollBar(ScrollBar* bar) {
  bool enabled = bar->state == kEnabled;
  HidePointer();
  const Rect& r = bar->bar;
  Fill(r.left, r.top, r.right, r.bottom, g_interface_colours[enabled ? kMidGrey : kPaper]);
  setcolor(g_interface_colours[kInk]);
  rectangle(r.left, r.top, r.right, r.bottom);
  bool vertical = Vertical(*bar);
  DrawArrow(vertical ? kUpArrowPicture : kLeftArrowPicture, bar->first_arrow.left,
            bar->first_arrow.top);
  DrawArrow(vertical ? kDownArrowPicture : kRightArrowPicture, bar->second_arrow.left,
            static_cast<int16_t>(bar->second_arrow.bottom - 15));
  if (enabled) DrawThumb(bar);
  ShowPointer();
}

void DrawThumb(ScrollBar* bar) {
  if (bar->state != kEnabled) return;
  int l = bar->thumb.left, t = bar->thumb.top, r = bar->thumb.right, b = bar->thumb.bottom;
  HidePointer();
  Fill(l, t, l + 15, t + 15, g_interface_colours[kMidGrey]);
  setcolor(g_interface_colours[kInk]);
  rectangle(l, t, l + 15, t + 15);
  Line(l + 1, t + 1, r - 1, t + 1, g_interface_colours[kPaper]);
  Line(l + 1, t + 1, l + 1, b - 1, g_interface_colours[kPaper]);
  Line(l + 1, b - 1, r - 1, b - 1, g_interface_colours[kDarkShade]);
  Line(r - 1, b - 1, r - 1, t + 1, g_interface_colours[kDarkShade]);
  ShowPointer();
}

void EraseThumb(ScrollBar* bar) {
  const Rect& t = bar->thumb;
  HidePointer();
  if (Vertical(*bar)) {
    Fill(t.left + 1, t.top, t.right - 1, t.bottom - 1, g_interface_colours[kMidGrey]);
  } else {
    Fill(t.left, t.top + 1, t.right - 1, t.bottom - 1, g_interface_colours[kMidGrey]);
  }
  ShowPointer();
}

uint16_t ScrollBarHitFlags(const ScrollBar& bar, Point point) {
  if (!PointInRect(point, bar.bar)) return 0;
  bool vertical = Vertical(bar);
  uint16_t flags = vertical ? kHitVerticalScrollBar : kHitHorizontalScrollBar;
  if (PointInRect(point, bar.first_arrow)) return flags | kHitArrowUpLeft;
  if (PointInRect(point, bar.second_arrow)) return flags | kHitArrowDownRight;
  if (PointInRect(point, bar.thumb)) return flags | kHitThumb;
  bool before = vertical ? point.y < bar.thumb.top : point.x < bar.thumb.left;
  return flags | (before ? kHitPageBefore : kHitPageAfter);
}

void TrackScrollBar(Control* control, Point point, ScrollObserver observer, void* context) {
  if (!IsScrollBar(control)) return;
  auto* bar = As<ScrollBar>(control);
  if (bar->state != kEnabled) return;
  watch = {observer, context, bar->value};
  uint16_t flags = ScrollBarHitFlags(*bar, point);
  if (flags & kHitArrowUpLeft) {
    RepeatArrow(bar, bar->first_arrow, -1);
  } else if (flags & kHitArrowDownRight) {
    RepeatArrow(bar, bar->second_arrow, +1);
    EraseThumb(bar);
    DeriveValueKeepingStep(bar);
    DrawThumb(bar);
  } else if (flags & kHitPageBefore) {
    EraseThumb(bar);
    StepScrollBar(bar, -kPageStep);
    DrawThumb(bar);
  } else if (flags & kHitPageAfter) {
    EraseThumb(bar);
    StepScrollBar(bar, kPageStep);
    DrawThumb(bar);
    EraseThumb(bar);
    DeriveValueKeepingStep(bar);
    DrawThumb(bar);
  } else if (flags & kHitThumb) {
    DragThumb(bar, point);
  }
  ValueMayHaveChanged(bar);
  watch = {};
  Point released;
  while (PollMouse(&released) != 0) {
  }
}
