/*
 * Keeps one floating selection: a picture, the screen pixels saved under it, an exclusive-or frame
 * and, for the lasso, a mask of its shape. The marquee and lasso tools grab the pixels and pass
 * them to MakeFloatingSelection. Dragging and nudging shift the rectangle and then redraw through
 * RedrawAtNewPlace; dropping leaves the picture on the canvas, lifting takes it off. These steps
 * share one state, and the saved pixels have to be grabbed before the picture or frame is drawn
 * over a new place.
 */
#include "canvas/selection.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/rubber_band.h"
#include "canvas/seed_fill.h"
#include "canvas/transfers.h"
#include "colour/colours.h"
#include "desk/fixed_menus.h"
#include "imagestore/image_store.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "ui/alerts.h"
#include "ui/input.h"
#include "ui/interface_colours.h"

namespace {

constexpr uint8_t kLeftShift = 0x02;  // BIOS shift state
constexpr uint8_t kCtrl = 0x04;
constexpr uint16_t kErrorAllocatingMemory = 7;

// While active is true, save_under is present and both buffers belong to this state. The rectangle
// says where the selection belongs and save_at where save_under came from; they differ between a
// move of the rectangle and the redraw that follows.
struct State {
  bool active = false;
  Rect rect = {0, 0, 0, 0};           // the marquee frame, inclusive
  ImageBuffer* picture = nullptr;     // the selection's pixels
  ImageBuffer* save_under = nullptr;  // the screen under the picture's current place
  Point save_at = {0, 0};
  uint8_t* mask = nullptr;  // lasso only, from the far heap
};
State state;

void MarkItems(std::initializer_list<int> items, uint8_t mark) {
  for (int item : items) g_edit_menu.items[item].mark = mark;
}
void MarkGroupA(uint8_t mark) { MarkItems({kEditCut, kEditCopy, kEditClear}, mark); }
// Commands a lasso selection does not get: MakeFloatingSelection enables them only when there is
// no mask.
void MarkGroupB(uint8_t mark) {
  MarkItems({kEditInvert, kEditFlipVertical, kEditFlipHorizontal, kEditRotate90, kEditRotate180,
             kEditRotate270, kEditScale, kEditSmudge},
            mark);
}

int Width(const Rect& r) { return r.right - r.left + 1; }
int Height(const Rect& r) { return r.bottom - r.top + 1; }

void FrameDrawingState() {
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(g_interface_colours[kPaper]);
  setwritemode(XOR_PUT);
}

// Drawn with the pointer hidden; a second drawing removes it.
void ToggleFrame() {
  // Draws at the rectangle as it stands now, so a frame on the screen has to be toggled off before
  // the rectangle changes.
  FrameDrawingState();
  rectangle(state.rect.left, state.rect.top, state.rect.right, state.rect.bottom);
  setwritemode(COPY_PUT);
}

ImageBuffer* ReleaseBuffer(ImageBuffer* buffer) { return FreePicture(buffer); }

void FreeMask() {
  farheap::Free(state.mask);
  state.mask = nullptr;
}

// The picture at the rectangle's top-left, by AND while Ctrl is down, else replacing.
void DrawByCombineRule() {
  const int mode = (keyboard::ShiftState() & kCtrl) ? kDrawAnd : kDrawReplace;
  if (state.mask) {
    DrawImageMasked(state.rect.left, state.rect.top, state.picture, mode, state.mask);
  } else {
    DrawImage(state.rect.left, state.rect.top, state.picture, mode);
  }
}

// After the rectangle moved: the old place shows what was under it again, the screen under the
// new place is saved, the picture drawn there and framed. False when no new save-under could
// be had; the selection is then dropped at its new place.
bool RedrawAtNewPlace() {
  // The save-under spans the whole old rectangle, so this also wipes a frame still standing there.
  // A frame drawn anywhere else must already be off.
  DrawImage(state.save_at.x, state.save_at.y, state.save_under, kDrawReplace);
  state.save_under = ReleaseBuffer(state.save_under);
  state.save_under = AllocateCaptureBuffer(static_cast<uint16_t>(Width(state.rect)),
                                           static_cast<uint16_t>(Height(state.rect)));
  if (!state.save_under) {
    // Dropped where it now stands: nothing to restore, no frame on the screen.
    MarkGroupA(kMarkDisabled);
    MarkGroupB(kMarkDisabled);
    state.active = false;
    DrawByCombineRule();
    state.picture = ReleaseBuffer(state.picture);
    FreeMask();
    MarkPendingDrawing();
    return false;
  }
  // Grabbing has to come before the drawing, or the next move would restore the picture itself as
  // if it were background.
  GrabScreen(state.rect.left, state.rect.top, state.rect.right, state.rect.bottom,
             state.save_under);
  state.save_at = {state.rect.left, state.rect.top};
  DrawByCombineRule();
  ToggleFrame();
  return true;
}

// Every plane row of every save-under row set to the background colour's bit of that plane;
// with a mask, only the pixels inside the shape.
void CutOutSaveUnder() {
  // The screen does not change here. The effect shows at the first move, when the old place is
  // restored from this buffer and turns to the background colour instead of keeping a copy of the
  // picture.
  ImageBuffer* under = state.save_under;
  const int colour = BackgroundColour();
  const int plane_bytes = under->bytes_per_plane_row;
  const int mask_row_bytes = state.mask ? MaskRowBytes(Width(state.rect)) : 0;
  for (int y = 0; y < under->height; ++y) {
    uint8_t* row = RowAddress(under, y);
    if (!row) continue;
    for (int stored = 0; stored < 4; ++stored) {
      // Stored plane 0 holds colour bit 3: colour 10, binary 1010, puts ones in planes 0 and 2 and
      // zeros in planes 1 and 3.
      const bool set = (colour >> (3 - stored)) & 1;
      uint8_t* plane = row + stored * plane_bytes;
      if (!state.mask) {
        std::memset(plane, set ? 0xFF : 0x00, static_cast<size_t>(plane_bytes));
        continue;
      }
      const uint8_t* mask_row = state.mask + 4 + y * mask_row_bytes;
      for (int j = 0; j < plane_bytes; ++j) {
        // Mask bits are 0 inside the shape, so OR with the inverted mask sets the bits there and
        // AND with the plain mask clears them. Where the mask is 1 the saved pixel keeps its
        // value.
        plane[j] = set ? static_cast<uint8_t>(plane[j] | ~mask_row[j])
                       : static_cast<uint8_t>(plane[j] & mask_row[j]);
      }
    }
    WriteRow(under, row, y);
  }
}

// The bounding box of the closed point list, and the mask of the enclosed shape: outside
// pixels (those reachable from outside without crossing the outline) 1, outline and inside 0.
uint8_t* BuildLassoMask(const Point* points, int count, int min_x, int min_y, int max_x,
                        int max_y) {
  const int w = max_x - min_x, h = max_y - min_y;
  // The work bitmap has a margin of one pixel on each side, so (0, 0) is never on the outline and
  // a fill from there can run right round the shape. With w = 6 the selection is 7 pixels wide and
  // the bitmap 9, which takes (6 + 10) / 8 = 2 bytes a row.
  const int work_width = w + 3, work_height = h + 3;
  const int work_row_bytes = (w + 10) / 8;
  auto* work = static_cast<uint8_t*>(
      farheap::AllocateZeroed(1, static_cast<uint32_t>(4 + work_row_bytes * work_height)));
  if (!work) return nullptr;
  const auto set_work = [&](int x, int y) {
    work[4 + y * work_row_bytes + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  };
  const auto work_pixel = [&](int x, int y) {
    return (work[4 + y * work_row_bytes + (x >> 3)] & (0x80 >> (x & 7))) != 0;
  };
  // A segment does not plot its start point, which is the end of the segment before it. The list
  // must therefore be closed, so that the first point is plotted too.
  for (int i = 0; i + 1 < count; ++i) {
    int x = points[i].x + 1 - min_x, y = points[i].y + 1 - min_y;
    const int dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    int e = 0;
    // Steps run along the longer axis, so consecutive pixels touch at least at a corner. That is
    // tight enough, because the fill spreads only through shared sides and cannot slip through a
    // diagonal step.
    if (ax < ay) {
      for (int k = 0; k < ay; ++k) {
        const int next = e + ax;
        if (next >= ay) {
          x += sx;
          e = next - ay;
        } else {
          e = next;
        }
        y += sy;
        set_work(x, y);
      }
    } else {
      for (int k = 0; k < ax; ++k) {
        x += sx;
        e += ay;
        if (e >= ax) {
          y += sy;
          e -= ax;
        }
        set_work(x, y);
      }
    }
  }
  // These bytes hold w + 1 pixels, the selection's full width. CutOutSaveUnder finds its rows with
  // MaskRowBytes of that width, so the two row sizes must agree.
  const int mask_row_bytes = (w >> 3) + 1;
  auto* mask = static_cast<uint8_t*>(
      farheap::AllocateZeroed(1, static_cast<uint32_t>(4 + mask_row_bytes * (h + 1))));
  if (!mask) {
    farheap::Free(work);
    return nullptr;
  }
  mask[0] = static_cast<uint8_t>(w), mask[1] = static_cast<uint8_t>(w >> 8);
  mask[2] = static_cast<uint8_t>(h), mask[3] = static_cast<uint8_t>(h >> 8);
  const bool filled = seed_fill::Run(
      0, 0, work_width, work_height, [&](int x, int y) { return !work_pixel(x, y); },
      [&](int x, int y) {
        // Setting the work pixel is what stops the fill from visiting it again. Margin pixels are
        // filled as well but have no place in the mask.
        set_work(x, y);
        const int mx = x - 1, my = y - 1;
        if (mx >= 0 && mx <= w && my >= 0 && my <= h) {
          mask[4 + my * mask_row_bytes + (mx >> 3)] |= static_cast<uint8_t>(0x80 >> (mx & 7));
        }
      });
  farheap::Free(work);
  if (!filled) {
    farheap::Free(mask);
    return nullptr;
  }
  return mask;
}

uint32_t LassoCapacity() {
  constexpr uint32_t kMaxPoints = 16128;
  const uint32_t free_bytes = farheap::CoreLeft();
  // A point takes four bytes, so 40000 free bytes give 10000 points, and the limit of 16128 points
  // takes 64512 bytes. Outside the tested range the limit is requested, and the caller handles a
  // refused allocation.
  if (free_bytes < 8192 || free_bytes - 8192 > 64512) return kMaxPoints;
  return std::min(free_bytes / 4, kMaxPoints);
}

void DrawOutline(const Point* points, int count) {
  static_assert(sizeof(Point) == 2 * sizeof(int16_t));
  std::vector<int> xy(static_cast<size_t>(2 * count));
  for (int i = 0; i < count; ++i) {
    xy[static_cast<size_t>(2 * i)] = points[i].x;
    xy[static_cast<size_t>(2 * i + 1)] = points[i].y;
  }
  HidePointer();
  drawpoly(count, xy.data());
  ShowPointer();
}

}  // namespace

// On true the picture belongs to the state; on false it stays with the caller, who must free it.
// It must not be the picture already held, since that one is released first. Set or clear the mask
// before the call, because it decides which menu commands are enabled. An improper rectangle
// leaves the earlier selection untouched, while a failed allocation comes after its buffers were
// released.
bool MakeFloatingSelection(ImageBuffer* picture, int x0, int y0, int x1, int y1) {
  if (!IsProperRect({static_cast<int16_t>(x0), static_cast<int16_t>(y0)},
                    {static_cast<int16_t>(x1), static_cast<int16_t>(y1)})) {
    return false;
  }
  state.picture = ReleaseBuffer(state.picture);
  state.save_under = ReleaseBuffer(state.save_under);
  state.active = false;
  state.save_under =
      AllocateCaptureBuffer(static_cast<uint16_t>(x1 - x0 + 1), static_cast<uint16_t>(y1 - y0 + 1));
  if (!state.save_under) return false;
  HidePointer();
  GrabScreen(x0, y0, x1, y1, state.save_under);
  state.save_at = {static_cast<int16_t>(x0), static_cast<int16_t>(y0)};
  state.picture = picture;
  state.rect = {static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
                static_cast<int16_t>(y1)};
  MarkGroupA(kMarkEnabled);
  if (!state.mask) MarkGroupB(kMarkEnabled);
  state.active = true;
  ToggleFrame();
  ShowPointer();
  return true;
}

bool FloatingSelectionExists() { return state.active; }
Rect FloatingSelectionRect() { return state.rect; }
ImageBuffer* FloatingSelectionPicture() { return state.active ? state.picture : nullptr; }
const uint8_t* FloatingSelectionMask() { return state.active ? state.mask : nullptr; }
// Takes over a mask from the far heap and frees the one held. Passing the mask already held would
// leave the state pointing at freed memory.
void SetFloatingSelectionMask(uint8_t* mask) {
  FreeMask();
  state.mask = mask;
}

void ReplaceFloatingSelectionPicture(ImageBuffer* picture) {
  // Without this test, passing the current picture would free it and keep the pointer. The
  // rectangle, the save-under and the screen are not updated here.
  if (picture == state.picture) return;
  ReleaseBuffer(state.picture);
  state.picture = picture;
}

void RedisplayFloatingSelection() {
  if (!state.active) return;
  HidePointer();
  // The frame goes first because the picture would overwrite its lines, and a later toggle would
  // then draw them where it is meant to erase them.
  ToggleFrame();
  DrawByCombineRule();
  ToggleFrame();
  ShowPointer();
}

// Takes the picture off the screen by putting the saved pixels back, which after CutOutSaveUnder
// means the background colour. The mask stays in the state, so a MakeFloatingSelection that
// follows still finds it.
void LiftFloatingSelection() {
  if (!state.active) return;
  MarkGroupA(kMarkDisabled);
  MarkGroupB(kMarkDisabled);
  HidePointer();
  ToggleFrame();
  DrawImage(state.save_at.x, state.save_at.y, state.save_under, kDrawReplace);
  ShowPointer();
  state.picture = ReleaseBuffer(state.picture);
  state.save_under = ReleaseBuffer(state.save_under);
  state.active = false;
}

void StampPicture(ImageBuffer* picture, int x, int y) {
  const int mode = (keyboard::ShiftState() & kCtrl) ? kDrawAnd : kDrawReplace;
  HidePointer();
  DrawImage(x, y, picture, mode);
  ShowPointer();
  MarkPendingDrawing();
}

void DropFloatingSelection() {
  if (!state.active) return;
  MarkGroupA(kMarkDisabled);
  MarkGroupB(kMarkDisabled);
  state.active = false;
  HidePointer();
  ToggleFrame();
  // MakeFloatingSelection and RedrawAtNewPlace leave save_at at the rectangle's corner, so this
  // restore applies only when the rectangle's corner has changed without a redraw.
  if (!state.mask && (state.rect.left != state.save_at.x || state.rect.top != state.save_at.y)) {
    DrawImage(state.save_at.x, state.save_at.y, state.save_under, kDrawReplace);
  }
  DrawByCombineRule();
  ShowPointer();
  state.picture = ReleaseBuffer(state.picture);
  state.save_under = ReleaseBuffer(state.save_under);
  FreeMask();
  MarkPendingDrawing();
}

// Only frees memory: the screen, the frame and the menu marks stay as they are.
void ReleaseFloatingSelection() {
  state.picture = ReleaseBuffer(state.picture);
  state.save_under = ReleaseBuffer(state.save_under);
  FreeMask();
  state.active = false;
}

void DragFloatingSelection(Point* press) {
  if (!state.active) return;
  const Rect area = CanvasDrawingArea();
  // The drag starts where the press was; every later step starts where the last one ended, so
  // no move between two polls is lost.
  Point a = *press;
  SnapToGrid(&a);
  uint16_t buttons = MouseButtons();
  while (buttons != 0) {
    // Wait for a move (or the release), take the frame away, and follow the pointer to where
    // it rests.
    Point b = a;
    do {
      buttons = PollMouse(&b);
      SnapToGrid(&b);
    } while (buttons != 0 && b.x == a.x && b.y == a.y);
    HidePointer();
    ToggleFrame();
    ShowPointer();
    do {
      buttons = PollMouse(&b);
      SnapToGrid(&b);
    } while (buttons != 0 && b.x == a.x && b.y == a.y);
    // Only the frame follows the pointer during the drag; the picture and the save-under wait for
    // the release. The step from a to b is added to the rectangle, which is then held inside the
    // drawing area.
    OffsetRect(&state.rect, static_cast<int16_t>(b.x - a.x), static_cast<int16_t>(b.y - a.y));
    KeepRectInside(&state.rect, area);
    HidePointer();
    ToggleFrame();
    ShowPointer();
    // With the grid on the pointer jumps to the grid point; the next step starts from there.
    SetMousePosition(b);
    *press = b;
    a = b;
  }
  HidePointer();
  // The frame may now stand outside the area the save-under covers, so it has to be toggled off
  // here. RedrawAtNewPlace draws the new one.
  ToggleFrame();
  RedrawAtNewPlace();
  ShowPointer();
}

void NudgeFloatingSelection() {
  if (!state.active || !KeyWaiting()) return;
  struct Nudge {
    uint16_t key;
    int16_t dx, dy;
  };
  static constexpr Nudge kNudges[] = {
      {0x4800, 0, -1}, {0x5000, 0, 1},   {0x4B00, -1, 0},  {0x7300, -1, 0}, {0x4D00, 1, 0},
      {0x7400, 1, 0},  {0x4700, -1, -1}, {0x7700, -1, -1}, {0x4F00, -1, 1}, {0x7500, -1, 1},
      {0x4900, 1, -1}, {0x8400, 1, -1},  {0x5100, 1, 1},   {0x7600, 1, 1},
  };
  // The key is only peeked at, so one that matches no entry stays waiting for another reader.
  // ReadKey removes it once a match is found.
  const uint16_t key = PeekKey();
  if ((key & 0xFF) != 0) return;
  for (const Nudge& nudge : kNudges) {
    if (nudge.key != (key & 0xFF00)) continue;
    ReadKey();
    OffsetRect(&state.rect, nudge.dx, nudge.dy);
    KeepRectInside(&state.rect, CanvasDrawingArea());
    HidePointer();
    // No toggle is needed first: the frame still lies on the edge of the old rectangle, which the
    // save-under covers.
    RedrawAtNewPlace();
    ShowPointer();
    return;
  }
}

void RunMarqueeTool(Point press, uint16_t) {
  const Rect area = CanvasDrawingArea();
  const RubberBandDrag drag = DragRubberBand(press, area, kBoxConstraint, kBoxFeedback);
  Point a = drag.anchor, b = drag.end;
  OrderCorners(&a, &b);
  if (!IsProperRect(a, b)) return;
  ImageBuffer* buffer = AllocateCaptureBuffer(static_cast<uint16_t>(b.x - a.x + 1),
                                              static_cast<uint16_t>(b.y - a.y + 1));
  if (!buffer) {
    ShowError(kErrorAllocatingMemory);
    return;
  }
  HidePointer();
  GrabScreen(a.x, a.y, b.x, b.y, buffer);
  ShowPointer();
  // A mask left by a lasso would otherwise give this rectangle the old shape and keep the second
  // menu group from being enabled.
  FreeMask();
  if (!MakeFloatingSelection(buffer, a.x, a.y, b.x, b.y)) {
    FreePicture(buffer);
    ShowError(kErrorAllocatingMemory);
    return;
  }
  // With left Shift down the save-under keeps the real pixels, so moving the selection leaves a
  // copy behind. The call has to follow MakeFloatingSelection, which creates the save-under.
  if (!(keyboard::ShiftState() & kLeftShift)) CutOutSaveUnder();
}

void RunLassoTool(Point press, uint16_t) {
  const Rect area = CanvasDrawingArea();
  FrameDrawingState();
  Point anchor = press;
  SnapToGrid(&anchor);
  ClampPoint(&anchor, area);
  const uint32_t capacity = LassoCapacity();
  auto* points = static_cast<Point*>(farheap::Allocate(capacity * sizeof(Point)));
  if (!points) {
    setwritemode(COPY_PUT);
    ShowError(kErrorAllocatingMemory);
    return;
  }
  uint32_t count = 0;
  points[count++] = anchor;
  Point q;
  uint16_t buttons = PollMouse(&q);
  // Leaves room for the new point and the closing anchor. With a capacity of 10 the last pass
  // starts at 7 points and ends at 8, and closing makes 9. A full list ends the loop even while a
  // button is down.
  while (buttons != 0 && count + 2 < capacity) {
    AdjustDragPoint(anchor, &q, area, kBoxConstraint);
    points[count++] = q;
    FrameDrawingState();
    DrawOutline(points, static_cast<int>(count));
    // The position that ends the wait is the next point, so that no move is skipped.
    Point now;
    do {
      buttons = PollMouse(&now);
      AdjustDragPoint(anchor, &now, area, kBoxConstraint);
    } while (buttons != 0 && now.x == q.x && now.y == q.y);
    FrameDrawingState();
    // Erases with the same count as the drawing above, before the next point joins the list;
    // otherwise the extra line would stay on the screen.
    DrawOutline(points, static_cast<int>(count));
    q = now;
  }
  setwritemode(COPY_PUT);
  points[count++] = anchor;
  int min_x = anchor.x, max_x = anchor.x, min_y = anchor.y, max_y = anchor.y;
  for (uint32_t i = 0; i < count; ++i) {
    min_x = std::min<int>(min_x, points[i].x), max_x = std::max<int>(max_x, points[i].x);
    min_y = std::min<int>(min_y, points[i].y), max_y = std::max<int>(max_y, points[i].y);
  }
  const Point low = {static_cast<int16_t>(min_x), static_cast<int16_t>(min_y)};
  const Point high = {static_cast<int16_t>(max_x), static_cast<int16_t>(max_y)};
  if (!IsProperRect(low, high)) {
    farheap::Free(points);
    return;
  }
  SetBusyPointer();
  uint8_t* mask = BuildLassoMask(points, static_cast<int>(count), min_x, min_y, max_x, max_y);
  SetArrowPointer();
  farheap::Free(points);
  if (!mask) {
    ShowError(kErrorAllocatingMemory);
    return;
  }
  ImageBuffer* buffer = AllocateCaptureBuffer(static_cast<uint16_t>(max_x - min_x + 1),
                                              static_cast<uint16_t>(max_y - min_y + 1));
  if (!buffer) {
    farheap::Free(mask);
    ShowError(kErrorAllocatingMemory);
    return;
  }
  HidePointer();
  GrabScreen(min_x, min_y, max_x, max_y, buffer);
  ShowPointer();
  // The mask has to be in place before MakeFloatingSelection looks for it. From here on it belongs
  // to the state, so the failure path below uses FreeMask, which also clears the pointer.
  SetFloatingSelectionMask(mask);
  if (!MakeFloatingSelection(buffer, min_x, min_y, max_x, max_y)) {
    FreePicture(buffer);
    FreeMask();
    ShowError(kErrorAllocatingMemory);
    return;
  }
  if (!(keyboard::ShiftState() & kLeftShift)) CutOutSaveUnder();
}
