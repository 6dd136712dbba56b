/*
 * Keeps one copied picture, with a mask when it came from a lasso selection, and moves pixels
 * between it and the floating selection. Copying and pasting both duplicate the picture and mask,
 * so clipboard and selection share no buffers and one copy can be pasted repeatedly. Cutting is a
 * copy followed by the same area fill that clearing uses. A failed copy leaves the clipboard
 * empty, without half of a picture and mask pair.
 */
#include "edit/clipboard.h"

#include <cstring>

#include "canvas/canvas.h"
#include "canvas/selection.h"
#include "canvas/transfers.h"
#include "colour/colours.h"
#include "desk/fixed_menus.h"
#include "imagestore/image_store.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "shell/program_state.h"
#include "text/text_tool.h"
#include "ui/alerts.h"
#include "ui/input.h"
#include "ui/message_table.h"

namespace {

constexpr uint16_t kErrorAllocatingMemory = 7;

struct State {
  ImageBuffer* picture = nullptr;
  uint8_t* mask = nullptr;  // from the far heap
};
State state;

void MarkPaste(uint8_t mark) { g_edit_menu.items[kEditPaste].mark = mark; }

uint8_t* CopyMask(const uint8_t* mask) {
  const uint32_t bytes = SelectionMaskBytes(mask);
  auto* copy = static_cast<uint8_t*>(farheap::Allocate(bytes));
  if (copy) std::memcpy(copy, mask, bytes);
  return copy;
}

ImageBuffer* CopyCapture(ImageBuffer* source) {
  ImageBuffer* copy = AllocatePicture(source->width, source->height, source->bytes_per_plane_row,
                                      static_cast<uint16_t>(4 * source->bytes_per_plane_row), 4, 0);
  // After a failed copy the pointer takes FreePicture's result, which callers test as null, just
  // like a failed allocation.
  if (copy && !CopyImage(copy, source)) copy = FreePicture(copy);
  return copy;
}

// The selection's area after it was dropped, filled with the background colour: through the
// shape of a lasso selection, else the whole rectangle. False (nothing changed, the selection
// still floating) when the mask's working copy cannot be had.
bool ClearArea() {
  // Rectangle and mask are taken while the selection still floats, because the fill needs them
  // after the drop.
  const Rect rect = FloatingSelectionRect();
  uint8_t* inverted = nullptr;
  if (const uint8_t* mask = FloatingSelectionMask()) {
    inverted = CopyMask(mask);
    if (!inverted) {
      ShowError(kErrorAllocatingMemory);
      return false;
    }
    const uint32_t bytes = SelectionMaskBytes(inverted);
    // Starts at 4 to keep the size header intact; the fill is given the complement of the
    // selection's shape bits.
    for (uint32_t i = 4; i < bytes; ++i) inverted[i] = static_cast<uint8_t>(~inverted[i]);
  }
  DropFloatingSelection();
  HidePointer();
  if (inverted) {
    FillThroughMask(rect.left, rect.top, inverted, BackgroundColour());
  } else {
    setfillstyle(SOLID_FILL, BackgroundColour());
    bar(rect.left, rect.top, rect.right, rect.bottom);
  }
  ShowPointer();
  farheap::Free(inverted);
  return true;
}

}  // namespace

uint32_t SelectionMaskBytes(const uint8_t* mask) {
  // The header holds width and height less one, low byte first, and rows are padded to whole
  // bytes. A 10 x 3 mask stores 9 and 2, giving (9 + 8) / 8 = 2 bytes a row and 2 * 3 + 4 = 10 in
  // all.
  const uint32_t width_less_one = static_cast<uint32_t>(mask[0] | (mask[1] << 8));
  const uint32_t height = static_cast<uint32_t>(mask[2] | (mask[3] << 8)) + 1;
  return (width_less_one + 8) / 8 * height + 4;
}

void ReleaseClipboard() {
  state.picture = FreePicture(state.picture);
  farheap::Free(state.mask);
  state.mask = nullptr;
}

ImageBuffer* ClipboardPicture() { return state.picture; }
const uint8_t* ClipboardMask() { return state.mask; }
void SetClipboardPicture(ImageBuffer* picture) { state.picture = picture; }

bool CopySelection() {
  ImageBuffer* selection = FloatingSelectionPicture();
  if (!g_document_open || !FloatingSelectionExists() || !selection) return false;
  MarkPaste(kMarkEnabled);
  ReleaseClipboard();
  state.picture = CopyCapture(selection);
  if (state.picture && FloatingSelectionMask()) {
    state.mask = CopyMask(FloatingSelectionMask());
    // Without its mask a lasso copy would paste as a full rectangle, so the picture is given up
    // too and the error branch below runs.
    if (!state.mask) ReleaseClipboard();
  }
  if (!state.picture) {
    MarkPaste(kMarkDisabled);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  return true;
}

bool CutSelection() {
  if (!CopySelection()) return false;
  return ClearArea();
}

bool ClearSelection() {
  if (!FloatingSelectionExists()) return false;
  return ClearArea();
}

bool PasteClipboard() {
  if (!g_document_open || !state.picture) return false;
  EndTextEntry();
  if (FloatingSelectionExists()) DropFloatingSelection();
  // Equal size is refused too: with 640 columns visible, 639 is the widest that pastes. Any
  // earlier selection has already been dropped by then.
  if (state.picture->width >= g_canvas.visible_width ||
      state.picture->height >= g_canvas.visible_height) {
    ShowMessage(MessageText(kMsgClipboardTooLarge));
    return false;
  }
  if (CanvasPendingDrawing()) StoreCanvas();
  ImageBuffer* copy = CopyCapture(state.picture);
  uint8_t* mask = nullptr;
  if (copy && state.mask) {
    mask = CopyMask(state.mask);
    if (!mask) copy = FreePicture(copy);
  }
  if (!copy) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetFloatingSelectionMask(mask);
  const Rect area = CanvasDrawingArea();
  // The corners are inclusive, so a picture 10 wide at left 50 ends at 59.
  if (!MakeFloatingSelection(copy, area.left, area.top, area.left + copy->width - 1,
                             area.top + copy->height - 1)) {
    SetFloatingSelectionMask(nullptr);
    FreePicture(copy);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  RedisplayFloatingSelection();
  g_modified = -1;
  return true;
}
