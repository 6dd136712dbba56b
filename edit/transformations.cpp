#include "edit/transformations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "canvas/canvas.h"
#include "canvas/selection.h"
#include "canvas/transfers.h"
#include "colour/settings_dialog.h"
#include "imagestore/image_store.h"
#include "platform/farheap.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/message_table.h"

namespace {

constexpr uint16_t kErrorAllocatingMemory = 7;
constexpr int kPlanes = 4;  // capture buffers

struct State {
  uint32_t random = 0x9E3779B9u;  // Smudge's generator; never reseeded
};
State state;

// One equally likely bit of a 32-bit xorshift generator.
int RandomBit() {
  uint32_t x = state.random;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state.random = x;
  return static_cast<int>(x >> 31);
}

// The selection's picture, when a rectangular selection floats and a picture is open.
ImageBuffer* RectangularSelection() {
  if (!g_document_open || !FloatingSelectionExists() || FloatingSelectionMask()) return nullptr;
  return FloatingSelectionPicture();
}

// A scratch row of the picture's row size from the far heap, zeroed.
uint8_t* ScratchRow(const ImageBuffer* picture) {
  return static_cast<uint8_t*>(farheap::AllocateZeroed(1, picture->stride));
}

// Copies row `y` of the picture into `scratch`: a row pointer lasts only until the next row
// operation. False when the row cannot be had.
bool ReadRow(ImageBuffer* picture, int y, uint8_t* scratch) {
  const uint8_t* row = RowAddress(picture, y);
  if (!row) return false;
  std::memcpy(scratch, row, picture->stride);
  return true;
}

// GetRowPixel and SetRowPixel for the four planes of a capture buffer, inlined into the loops.
inline int Pixel(const ImageBuffer* picture, const uint8_t* row, int x) {
  const int plane = picture->bytes_per_plane_row;
  const uint8_t* byte = row + (x >> 3);
  const int shift = 7 - (x & 7);
  return ((byte[0] >> shift) & 1) | (((byte[plane] >> shift) & 1) << 1) |
         (((byte[2 * plane] >> shift) & 1) << 2) | (((byte[3 * plane] >> shift) & 1) << 3);
}
inline void SetPixel(const ImageBuffer* picture, uint8_t* row, int x, int value) {
  const int plane = picture->bytes_per_plane_row;
  uint8_t* byte = row + (x >> 3);
  const int shift = 7 - (x & 7);
  const auto keep = static_cast<uint8_t>(~(1u << shift));
  for (int k = 0; k < kPlanes; ++k) {
    uint8_t& b = byte[k * plane];
    b = static_cast<uint8_t>((b & keep) | (((value >> k) & 1) << shift));
  }
}

// Runs `change(row, y)` on every row in place.
template <typename Change>
bool ChangeRows(ImageBuffer* picture, Change change) {
  uint8_t* row = ScratchRow(picture);
  if (!row) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetBusyPointer();
  for (int y = 0; y < picture->height; ++y) {
    if (!ReadRow(picture, y, row)) continue;
    change(row, y);
    WriteRow(picture, row, y);
  }
  farheap::Free(row);
  SetArrowPointer();
  RedisplayFloatingSelection();
  return true;
}

// The top-left corner of a new width x height result: moved left (up) when it would reach
// the drawing area's right (bottom) edge. False ("Area too large" shown) when it then does not
// fit inside.
bool Place(int width, int height, Point* place) {
  const Rect area = CanvasDrawingArea();
  const Rect rect = FloatingSelectionRect();
  int left = rect.left, top = rect.top;
  if (static_cast<uint16_t>(left + width) >= static_cast<uint16_t>(area.right)) {
    left = area.right - 1 - width;
  }
  if (static_cast<uint16_t>(top + height) >= static_cast<uint16_t>(area.bottom)) {
    top = area.bottom - 1 - height;
  }
  if (left <= area.left || top <= area.top) {
    ShowMessage(MessageText(kMsgAreaTooLarge));
    return false;
  }
  *place = {static_cast<int16_t>(left), static_cast<int16_t>(top)};
  return true;
}

// The old selection's place shows what was under it again; the new picture floats at `place`.
void FinishResize(ImageBuffer* result, Point place) {
  LiftFloatingSelection();
  if (!MakeFloatingSelection(result, place.x, place.y, place.x + result->width - 1,
                             place.y + result->height - 1)) {
    FreePicture(result);
    ShowError(kErrorAllocatingMemory);
    return;
  }
  RedisplayFloatingSelection();
}

// Source rows held in memory at once, as many as the far heap gives up to all of them.
struct Band {
  uint8_t* rows = nullptr;
  int count = 0;
  ~Band() { farheap::Free(rows); }
};
bool AllocateBand(const ImageBuffer* source, Band* band) {
  for (int count = source->height; count >= 1; count = count / 2) {
    band->rows = static_cast<uint8_t*>(
        farheap::Allocate(static_cast<uint32_t>(count) * static_cast<uint32_t>(source->stride)));
    if (band->rows) {
      band->count = count;
      return true;
    }
    if (count == 1) break;
  }
  return false;
}

bool RotateQuarter(bool clockwise) {
  ImageBuffer* source = RectangularSelection();
  if (!source) return false;
  ImageBuffer* result = AllocateCaptureBuffer(static_cast<uint16_t>(source->height),
                                              static_cast<uint16_t>(source->width));
  if (!result) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  Point place;
  if (!Place(result->width, result->height, &place)) {
    FreePicture(result);
    return false;
  }
  SetBusyPointer();
  const bool computed = QuarterTurn(source, result, clockwise);
  SetArrowPointer();
  if (!computed) {
    FreePicture(result);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  FinishResize(result, place);
  return true;
}

// The "Set scale factor" dialog: false on Cancel or a bad value.
uint16_t FactorFilter(uint16_t key) { return (key >= '0' && key <= '9') || key == '.' ? key : 0; }

bool AskScaleFactors(double* horizontal, double* vertical) {
  Window window;
  const Rect inner = {56, 48, 288, 180};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  const auto at_x = [&](int x) { return static_cast<int16_t>(inner.left + x); };
  const auto at_y = [&](int y) { return static_cast<int16_t>(inner.top + y); };
  ButtonControl buttons[2];
  const uint16_t slots[] = {kMsgOk, kMsgCancel};
  AddButtonRow(&window, buttons, slots, 2, at_x(8), static_cast<int16_t>(inner.bottom - 23));
  StaticTextControl title, horizontal_label, vertical_label;
  AddStaticText(&window, &title, at_x(8), at_y(10), MessageText(kMsgSetScaleFactor), kEnabled);
  DrawSunkenFrame(at_x(8), at_y(28), static_cast<int16_t>(inner.right - 8), at_y(96));
  constexpr int kFieldBytes = 8;  // 7 characters
  char texts[2][kFieldBytes];
  double factors[2] = {1.0, 1.0};
  EditFieldControl fields[2];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(texts[i], kFieldBytes, "%3.1f", factors[i]);
    AddEditField(&window, &fields[i], at_x(16), at_y(40 + 20 * i), kFieldBytes, texts[i],
                 FactorFilter, kEnabled);
  }
  AddStaticText(&window, &horizontal_label, at_x(80), at_y(40), MessageText(kMsgHorizontal),
                kEnabled);
  AddStaticText(&window, &vertical_label, at_x(80), at_y(60), MessageText(kMsgVertical), kEnabled);
  CheckBoxControl anamorphic;
  AddCheckBox(&window, &anamorphic, at_x(16), at_y(80), MessageText(kMsgAnamorphic), 0, kEnabled);
  const auto show = [&](int i) {
    std::snprintf(texts[i], kFieldBytes, "%3.1f", factors[i]);
    const auto length = static_cast<int16_t>(std::strlen(texts[i]));
    if (fields[i].cursor > length) fields[i].cursor = length;
    DrawEditField(&fields[i]);
  };
  bool ok = false;
  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    const uint16_t flags = HitTest(point, &window);
    if (flags & kHitButton) {
      const Control* pressed = PressButton(FindButton(&window, point));
      if (pressed == &buttons[0].header || pressed == &buttons[1].header) {
        ok = pressed == &buttons[0].header;
        break;
      }
    } else if (flags & kHitCheckBox) {
      auto* box = As<CheckBoxControl>(FindCheckBox(&window, point));
      if (box) {
        PressCheckBox(box);
        box->checked = box->checked ? 0 : 0xFF;
        DrawCheckBox(box);
      }
    } else if (flags & kHitEditField) {
      auto* field = As<EditFieldControl>(FindEditField(&window, point));
      if (field && ActivateEditField(field)) {
        if (!anamorphic.checked) {
          const double value = std::atof(field->text);
          factors[0] = factors[1] = value;
          show(0);
          show(1);
        }
        DrawEditField(field);
      }
    } else {
      Beep();
    }
  }
  CloseWindow(&window);
  if (!ok) return false;
  for (int i = 0; i < 2; ++i) {
    factors[i] = std::atof(texts[i]);
    if (factors[i] < 0.1 || factors[i] > 10.0) {
      ShowMessage(MessageText(kMsgBadValue));
      factors[i] = 1.0;
      ok = false;
    }
  }
  *horizontal = factors[0];
  *vertical = factors[1];
  return ok;
}

}  // namespace

bool QuarterTurn(ImageBuffer* source, ImageBuffer* result, bool clockwise) {
  const int w = source->width, h = source->height;
  if (result->width != h || result->height != w) return false;
  uint8_t* row = ScratchRow(result);
  Band band;
  if (!row || !AllocateBand(source, &band)) {
    farheap::Free(row);
    return false;
  }
  // Each result row is built whole from a band of source rows held in memory and written once
  // per band: with every source row in one band, once.
  const size_t stride = source->stride;
  for (int first = 0; first < h; first += band.count) {
    const int rows = first + band.count <= h ? band.count : h - first;
    for (int k = 0; k < rows; ++k) {
      if (!ReadRow(source, first + k, band.rows + k * stride)) {
        std::memset(band.rows + k * stride, 0, stride);
      }
    }
    for (int c = 0; c < w; ++c) {
      if (first == 0) {
        std::memset(row, 0, result->stride);
      } else if (!ReadRow(result, c, row)) {
        continue;
      }
      const int source_x = clockwise ? c : w - 1 - c;
      for (int k = 0; k < rows; ++k) {
        const int y = first + k;
        SetPixel(result, row, clockwise ? h - 1 - y : y,
                 Pixel(source, band.rows + k * stride, source_x));
      }
      WriteRow(result, row, c);
    }
  }
  farheap::Free(row);
  return true;
}

bool InvertSelection() {
  ImageBuffer* picture = RectangularSelection();
  if (!picture) return false;
  // Every pixel becomes 15 - value: all four plane bits complemented.
  const int bytes = kPlanes * picture->bytes_per_plane_row;
  return ChangeRows(picture, [&](uint8_t* row, int) {
    for (int i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  });
}

bool FlipSelectionHorizontally() {
  ImageBuffer* picture = RectangularSelection();
  if (!picture) return false;
  uint8_t* flipped = ScratchRow(picture);
  if (!flipped) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  const int w = picture->width;
  const bool done = ChangeRows(picture, [&](uint8_t* row, int) {
    std::memcpy(flipped, row, picture->stride);
    for (int x = 0; x < w; ++x) SetPixel(picture, row, w - 1 - x, Pixel(picture, flipped, x));
  });
  farheap::Free(flipped);
  return done;
}

bool FlipSelectionVertically() {
  ImageBuffer* picture = RectangularSelection();
  if (!picture) return false;
  uint8_t* top = ScratchRow(picture);
  uint8_t* bottom = top ? ScratchRow(picture) : nullptr;
  if (!bottom) {
    farheap::Free(top);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetBusyPointer();
  const int h = picture->height;
  for (int r = 0; r < h / 2; ++r) {
    if (!ReadRow(picture, r, top) || !ReadRow(picture, h - 1 - r, bottom)) continue;
    WriteRow(picture, bottom, r);
    WriteRow(picture, top, h - 1 - r);
  }
  farheap::Free(top);
  farheap::Free(bottom);
  SetArrowPointer();
  RedisplayFloatingSelection();
  return true;
}

bool RotateSelection90() { return RotateQuarter(false); }
bool RotateSelection270() { return RotateQuarter(true); }

bool RotateSelection180() {
  ImageBuffer* source = RectangularSelection();
  if (!source) return false;
  const int w = source->width, h = source->height;
  ImageBuffer* result = AllocateCaptureBuffer(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  uint8_t* in = result ? ScratchRow(source) : nullptr;
  uint8_t* out = in ? ScratchRow(result) : nullptr;
  if (!out) {
    FreePicture(result);
    farheap::Free(in);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetBusyPointer();
  for (int y = 0; y < h; ++y) {
    if (!ReadRow(source, y, in)) continue;
    std::memset(out, 0, result->stride);
    for (int x = 0; x < w; ++x) SetPixel(result, out, w - 1 - x, Pixel(source, in, x));
    WriteRow(result, out, h - 1 - y);
  }
  farheap::Free(in);
  farheap::Free(out);
  SetArrowPointer();
  ReplaceFloatingSelectionPicture(result);
  RedisplayFloatingSelection();
  return true;
}

bool Smudge(ImageBuffer* source, ImageBuffer* result) {
  const int w = source->width, h = source->height;
  if (result->width != w || result->height != h) return false;
  uint8_t* above = ScratchRow(source);
  uint8_t* current = above ? ScratchRow(source) : nullptr;
  uint8_t* out = current ? ScratchRow(result) : nullptr;
  if (!out) {
    farheap::Free(above);
    farheap::Free(current);
    return false;
  }
  // Each pixel may land one column left (dx = -1) and come from the row above (dy = -1); the
  // reads all come from the unchanged source, held as the current row and the one above it.
  for (int y = 0; y < h; ++y) {
    std::swap(above, current);
    if (!ReadRow(source, y, current)) std::memset(current, 0, source->stride);
    std::memcpy(out, current, source->stride);
    for (int x = 0; x < w; ++x) {
      const int dx = RandomBit() - 1;
      const int dy = RandomBit() - 1;
      if (x + dx < 0 || y + dy < 0) continue;
      const uint8_t* from = dy < 0 ? above : current;
      SetPixel(result, out, x + dx, Pixel(source, from, x));
    }
    WriteRow(result, out, y);
  }
  farheap::Free(above);
  farheap::Free(current);
  farheap::Free(out);
  return true;
}

bool SmudgeSelection() {
  ImageBuffer* source = RectangularSelection();
  if (!source) return false;
  ImageBuffer* result = AllocateCaptureBuffer(source->width, source->height);
  SetBusyPointer();
  const bool done = result && Smudge(source, result);
  SetArrowPointer();
  if (!done) {
    FreePicture(result);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  ReplaceFloatingSelectionPicture(result);
  RedisplayFloatingSelection();
  return true;
}

int Scale(ImageBuffer* source, ImageBuffer* result, double fx, double fy) {
  const int w = source->width, h = source->height;
  const int new_width = result->width, new_height = result->height;
  auto* columns = static_cast<uint16_t*>(
      farheap::Allocate(static_cast<uint32_t>(new_width) * sizeof(uint16_t)));
  if (!columns) return -1;
  uint8_t* in = ScratchRow(source);
  uint8_t* out = in ? ScratchRow(result) : nullptr;
  if (!out) {
    farheap::Free(in);
    farheap::Free(columns);
    return 0;
  }
  // Nearest neighbours: the source index of each column and row is an accumulated sum of the
  // step, truncated.
  const double step_x = 1.0 / fx, step_y = 1.0 / fy;
  double accumulator = 0.0;
  for (int i = 0; i < new_width; ++i) {
    const auto column = static_cast<int>(accumulator);
    columns[i] = static_cast<uint16_t>(column < w ? column : w - 1);
    accumulator += step_x;
  }
  accumulator = 0.0;
  int loaded = -1;
  for (int j = 0; j < new_height; ++j) {
    int source_row = static_cast<int>(accumulator);
    if (source_row >= h) source_row = h - 1;
    if (source_row != loaded && ReadRow(source, source_row, in)) loaded = source_row;
    std::memset(out, 0, result->stride);
    for (int i = 0; i < new_width; ++i) SetPixel(result, out, i, Pixel(source, in, columns[i]));
    WriteRow(result, out, j);
    accumulator += step_y;
  }
  farheap::Free(in);
  farheap::Free(out);
  farheap::Free(columns);
  return 1;
}

bool ScaleSelection() {
  ImageBuffer* source = RectangularSelection();
  if (!source) return false;
  double fx = 1.0, fy = 1.0;
  if (!AskScaleFactors(&fx, &fy)) return false;
  const auto new_width = static_cast<int>(source->width * fx);
  const auto new_height = static_cast<int>(source->height * fy);
  if (new_width <= 0 || new_height <= 0 || new_width > 0xFFFF || new_height > 0xFFFF) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  Point place;
  if (!Place(new_width, new_height, &place)) return false;
  ImageBuffer* result =
      AllocateCaptureBuffer(static_cast<uint16_t>(new_width), static_cast<uint16_t>(new_height));
  if (!result) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetBusyPointer();
  const int scaled = Scale(source, result, fx, fy);
  SetArrowPointer();
  if (scaled <= 0) {
    // Without its scratch rows Scale ends silently.
    FreePicture(result);
    if (scaled < 0) ShowError(kErrorAllocatingMemory);
    return false;
  }
  FinishResize(result, place);
  return true;
}
