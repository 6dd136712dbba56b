// The clipboard: one capture buffer and, for a lasso selection, its selection mask; and the
// Edit menu's Cut, Copy, Paste and Clear on the floating selection.
#pragma once

#include <cstdint>

#include "imagestore/image_buffer.h"

// Frees the clipboard's picture through the image store and its mask; the clipboard is empty.
void ReleaseClipboard();
ImageBuffer* ClipboardPicture();  // null while empty
const uint8_t* ClipboardMask();   // null for a rectangular copy
// The clipboard viewer's import: the picture (a capture buffer) becomes the clipboard's, with
// no mask. The old contents must have been released.
void SetClipboardPicture(ImageBuffer* picture);

// The commands; true when they did their work.
bool CopySelection();
bool CutSelection();
bool PasteClipboard();
bool ClearSelection();

// Bytes of a selection mask of its header's size.
uint32_t SelectionMaskBytes(const uint8_t* mask);
