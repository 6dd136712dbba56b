/*
 * Holds the current brush set, reads and changes single brush pixels, and runs the dialog that
 * edits the set. The dialog works on a private copy: presses change its cells or load a file into
 * it, the icons and the enlarged edit area are redrawn from it, and only Ok copies it back into
 * the shared set. Each shape starts with two extent words derived from its pixels, so they are
 * recomputed when a stroke of pixel changes ends.
 */
#include "brushes/brush_set.h"

#include <cstring>

#include "colour/settings_dialog.h"
#include "colour/utility_files.h"
#include "drivers/format_driver.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"
#include "ui/window.h"

BrushSet g_brush_set = {};
const uint8_t kBuiltInBrushSet[kBrushSetBytes] = {};

namespace {

constexpr char kBrushType[4] = {'B', 'R', 'S', 'H'};
constexpr char kBrushDescription[] = "Tessary brush set";
constexpr int kRowBytes = 2;
constexpr int kRowsOffset = 4;
constexpr int kPictureBytes = 4 + kBrushSize * kRowBytes;  // a 16 x 16 monochrome picture

// --- The editor's pictures -------------------------------------------------------------------

constexpr int kIconPitch = 24;
constexpr int kCell = 4;  // the edit area shows each pixel as a 4 x 4 square

// The pictures are derived from `working` and must be refreshed after each change to it.
// `selected` indexes shapes, pictures and icons alike. SetBrush allocates and frees the buffers.
struct Editor {
  uint8_t* working;                // the set being edited, kBrushSetBytes
  uint8_t* pictures[kBrushCount];  // the icons' monochrome pictures
  IconControl icons[kBrushCount];
  int selected;
  int16_t area_left, area_top;  // the edit area's top-left cell
};

uint8_t* Shape(Editor* editor, int i) { return editor->working + kBrushShapeBytes * i; }

// A shape's rows are a monochrome picture's rows.
void CopyShapeToPicture(const uint8_t* shape, uint8_t* picture) {
  // A picture starts with its width and height less one, so both words are 15. The shape's own
  // first words hold its extent instead, so only the 32 row bytes are copied.
  Put16(picture, kBrushSize - 1);
  Put16(picture + 2, kBrushSize - 1);
  std::memcpy(picture + 4, shape + kRowsOffset, kBrushSize * kRowBytes);
}

void OutlineIcon(const IconControl& icon) {
  HidePointer();
  setcolor(g_interface_colours[kInk]);
  rectangle(icon.x - 1, icon.y - 1, icon.x + kBrushSize, icon.y + kBrushSize);
  ShowPointer();
}

// Callers hide the pointer around this. bar() fills its last column and row too, hence the - 1:
// column 3, row 2 covers x offsets 12 to 15 and y offsets 8 to 11.
void DrawCell(const Editor& editor, int column, int row, bool set) {
  const int left = editor.area_left + kCell * column;
  const int top = editor.area_top + kCell * row;
  setfillstyle(SOLID_FILL, g_interface_colours[set ? kInk : kPaper]);
  bar(left, top, left + kCell - 1, top + kCell - 1);
}

void DrawEditArea(Editor* editor) {
  const uint8_t* shape = Shape(editor, editor->selected);
  HidePointer();
  for (int row = 0; row < kBrushSize; ++row)
    for (int column = 0; column < kBrushSize; ++column)
      DrawCell(*editor, column, row, BrushPixel(shape, column, row));
  ShowPointer();
}

void Select(Editor* editor, int i) {
  // The old icon is cleared while its index is still known. Picking the selected icon again leaves
  // it selected, since the flag is set last.
  editor->icons[editor->selected].selected = 0;
  DrawIcon(&editor->icons[editor->selected]);
  editor->selected = i;
  editor->icons[i].selected = 1;
  DrawIcon(&editor->icons[i]);
  DrawEditArea(editor);
}

// After a load: every icon from its new shape.
void RebuildIcons(Editor* editor) {
  for (int i = 0; i < kBrushCount; ++i) {
    CopyShapeToPicture(Shape(editor, i), editor->pictures[i]);
    DrawIcon(&editor->icons[i]);
  }
  DrawEditArea(editor);
}

// A press strictly inside the edit area's outline: cells set with the left button and cleared
// with another one, while a button is down. After each change the pointer must move (or the
// buttons be released) before the next one, and at the release the extent words are set.
// `point` and `buttons` are the press's own poll.
void EditCells(Editor* editor, Point point, uint16_t buttons) {
  uint8_t* shape = Shape(editor, editor->selected);
  IconControl& icon = editor->icons[editor->selected];
  for (; buttons != 0; buttons = PollMouse(&point)) {
    // Division rounds toward zero, so a pointer up to 3 pixels left of or above the area also
    // gives cell 0; the direct comparisons with area_left and area_top reject it.
    const int column = (point.x - editor->area_left) / kCell;
    const int row = (point.y - editor->area_top) / kCell;
    if (point.x < editor->area_left || point.y < editor->area_top || column >= kBrushSize ||
        row >= kBrushSize)
      continue;
    const bool set = buttons & 1;
    SetBrushPixel(shape, column, row, set);
    CopyShapeToPicture(shape, editor->pictures[editor->selected]);
    HidePointer();
    DrawCell(*editor, column, row, set);
    ShowPointer();
    DrawIcon(&icon);
    Point moved = point;
    // Only the wait uses `moved`; the outer loop polls again for the position it acts on. A button
    // held without moving therefore changes its cell once.
    while (moved.x == point.x && moved.y == point.y && PollMouse(&moved) != 0) {
    }
  }
  RecomputeBrushExtent(shape);
}

}  // namespace

void ResetCurrentBrush() { g_brush_set.current = 0; }

bool BrushPixel(const uint8_t* shape, int column, int row) {
  // Column 10 of row 3 is in byte 4 + 2 * 3 + 1 = 11, under the mask 0x80 >> 2 = 0x20.
  return shape[kRowsOffset + kRowBytes * row + column / 8] & (0x80 >> (column % 8));
}

void SetBrushPixel(uint8_t* shape, int column, int row, bool set) {
  uint8_t& byte = shape[kRowsOffset + kRowBytes * row + column / 8];
  const auto bit = static_cast<uint8_t>(0x80 >> (column % 8));
  byte = set ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

void RecomputeBrushExtent(uint8_t* shape) {
  uint16_t last_column = 0, last_row = 0;
  for (uint16_t row = 0; row < kBrushSize; ++row)
    for (uint16_t column = 0; column < kBrushSize; ++column) {
      if (!BrushPixel(shape, column, row)) continue;
      if (column > last_column) last_column = column;
      // Rows are visited in ascending order, so the last one with a set pixel is the highest and
      // needs no comparison. Pixels at (9, 2) and (1, 5) give 9 and 5, which need not be one
      // pixel's position.
      last_row = row;
    }
  Put16(shape, last_column);
  Put16(shape + 2, last_row);
}

bool ReadBrushSetFile(const char* path, uint8_t set[kBrushSetBytes]) {
  return ReadFirstResource(path, kBrushType, set, kBrushSetBytes);
}

bool WriteBrushSetFile(const char* path, const uint8_t set[kBrushSetBytes]) {
  return WriteSingleResourceFile(path, kBrushDescription, kBrushType, set, kBrushSetBytes);
}

// True means the dialog was shown, whether it ended with Ok or Cancel; false means no open
// picture, too little memory or a dialog that did not open.
bool SetBrush() {
  if (!g_document_open) return false;
  Editor editor = {};
  editor.working = static_cast<uint8_t*>(farheap::Allocate(kBrushSetBytes));
  bool allocated = editor.working != nullptr;
  // The loop goes on after a failure, so every pointer is either a block or null by the time
  // `release` runs.
  for (uint8_t*& picture : editor.pictures) {
    picture = static_cast<uint8_t*>(farheap::Allocate(kPictureBytes));
    allocated = allocated && picture;
  }
  const auto release = [&editor] {
    farheap::Free(editor.working);
    for (uint8_t* picture : editor.pictures) farheap::Free(picture);
  };
  if (!allocated) {
    release();
    ShowError(kTsyeNoMemory);
    return false;
  }
  // Loading and editing touch only this copy, which is how Cancel also undoes a loaded file.
  std::memcpy(editor.working, g_brush_set.shapes, kBrushSetBytes);
  editor.selected = g_brush_set.current < kBrushCount ? g_brush_set.current : 0;

  SettingsDialog dialog;
  enum { kOk, kCancel, kLoad, kSave, kButtons };
  ButtonControl buttons[kButtons];
  const uint16_t slots[kButtons] = {kMsgOk, kMsgCancel, kMsgLoad, kMsgSave};
  if (!OpenSettingsDialog(&dialog, {56, 56, 304, 202}, kMsgSetBrushShape, 8, buttons, slots,
                          kButtons)) {
    release();
    return false;
  }
  Window* window = &dialog.window;

  for (int i = 0; i < kBrushCount; ++i) {
    CopyShapeToPicture(Shape(&editor, i), editor.pictures[i]);
    AddIcon(window, &editor.icons[i], dialog.X(8 + kIconPitch * i), dialog.Y(24),
            editor.pictures[i], i == editor.selected ? 1 : 0, nullptr, kEnabled, 1);
    OutlineIcon(editor.icons[i]);
  }
  editor.area_left = dialog.X(8);
  editor.area_top = dialog.Y(50);
  // 16 cells of 4 pixels make 64, so the last pixel is 63 past the first. The outline goes one
  // pixel further out, where redrawn cells never touch it.
  const int area_right = editor.area_left + kCell * kBrushSize - 1;
  const int area_bottom = editor.area_top + kCell * kBrushSize - 1;
  const Rect outline = {
      static_cast<int16_t>(editor.area_left - 1), static_cast<int16_t>(editor.area_top - 1),
      static_cast<int16_t>(area_right + 1), static_cast<int16_t>(area_bottom + 1)};
  HidePointer();
  setcolor(g_interface_colours[kInk]);
  rectangle(outline.left, outline.top, outline.right, outline.bottom);
  ShowPointer();
  DrawEditArea(&editor);

  bool accepted = false;
  for (;;) {
    Point point;
    uint16_t flags;
    const uint16_t mouse = NextPress(&dialog, &point, &flags);
    if (mouse == 0) continue;
    if (flags & kHitButton) {
      Control* pressed = PressedButton(&dialog, point);
      if (pressed == &buttons[kOk].header) {
        accepted = true;
        break;
      }
      if (pressed == &buttons[kCancel].header) break;
      if (pressed == &buttons[kLoad].header) {
        const FileResult loaded =
            LoadSettingsFile(g_config.brush_extension, kBrushType, editor.working, kBrushSetBytes);
        if (loaded == FileResult::kDone) RebuildIcons(&editor);
        if (loaded == FileResult::kFailed) ShowError(kTsyeErrorReading);
      } else if (pressed == &buttons[kSave].header) {
        SaveSettingsFile(g_config.brush_extension, kBrushDescription, kBrushType, editor.working,
                         kBrushSetBytes);
      }
    } else if (flags & kHitIcon) {
      Control* clicked = FindIcon(window, point);
      ClickIcon(clicked);
      for (int i = 0; i < kBrushCount; ++i)
        if (clicked == &editor.icons[i].header) Select(&editor, i);
    } else if (PointInRect(point, outline)) {
      // `mouse` holds the buttons of this press, so even a click released at once changes its
      // cell.
      EditCells(&editor, point, mouse);
    } else {
      Beep();
    }
  }
  // The window closes before `release`, because its icons still refer to the picture buffers.
  CloseWindow(window);
  if (accepted) {
    std::memcpy(g_brush_set.shapes, editor.working, kBrushSetBytes);
    g_brush_set.current = static_cast<uint16_t>(editor.selected);
  }
  release();
  return true;
}
