// Rectangular blocks of pixels between the planar screen and off-screen pictures.
//
// Capture buffers are ImageBuffers with 4 planes, b = (width + 7) / 8 bytes per plane row and
// row bytes 4 b, whose stored rows hold the planes in the order colour bit 3, 2, 1, 0 (screen
// planes 3, 2, 1, 0), each b bytes, pixel 0 in bit 7 of a plane's first byte: the order of a
// getimage image, and the reverse of the document picture's order. The floating selection and
// its save-under, the clipboard, the transformation results and the gradient box's image are
// capture buffers.
//
// A selection mask is a 16-bit width - 1 and a 16-bit height - 1 (little-endian), then height
// rows of ((width - 1) + 8) / 8 bytes, pixel 0 in bit 7; a 0 bit marks a pixel inside the
// selected shape.
//
// Register protocol: every operation here leaves the sequencer map mask at 0Fh, the bit mask
// at FFh and the write mode at 0, the state the graphics library and the toolkit expect. The
// read map select is left at the last plane read. None of them clips: callers keep their
// rectangles inside the drawing area, and hide the mouse pointer around them.
#pragma once

#include <cstdint>

#include "imagestore/image_buffer.h"

// DrawImage combine modes (the putimage operation numbers).
enum DrawMode : int {
  kDrawReplace = 0,  // the image replaces the screen pixels
  kDrawAnd = 3,      // each screen plane bit becomes (old AND image)
};

// Entry c is c with its four bits reversed: the colour to write with SetRowPixel into a
// capture buffer, whose stored planes run from colour bit 3 down.
extern const uint8_t kReversedColour[16];

// The bytes one mask row of a selection mask `width` pixels wide takes.
constexpr int MaskRowBytes(int width) { return ((width - 1) + 8) / 8; }

// A capture buffer of the size, allocated in the image store (null when it does not fit).
ImageBuffer* AllocateCaptureBuffer(uint16_t width, uint16_t height);

// Copies the inclusive screen rectangle (x0, y0)-(x1, y1) into `buffer`, which must be
// x1 - x0 + 1 by y1 - y0 + 1 pixels. Nothing happens for a null or smaller buffer, and nothing
// is copied when the one-row work buffer cannot be allocated.
void GrabScreen(int x0, int y0, int x1, int y1, ImageBuffer* buffer);
// Draws the buffer with its top-left pixel at (x, y) in kDrawReplace or kDrawAnd. Nothing
// happens for a null buffer or another mode.
void DrawImage(int x, int y, ImageBuffer* buffer, int mode);
// As DrawImage, but only the pixels whose bit in `mask` (a selection mask of the buffer's
// width and height) is 0 are touched. Nothing happens when the mask's size differs.
void DrawImageMasked(int x, int y, ImageBuffer* buffer, int mode, const uint8_t* mask);
// Sets every pixel under a 1 bit of `mask` (selection mask layout) to `colour`; the pixels
// under 0 bits keep their colours.
void FillThroughMask(int x, int y, const uint8_t* mask, int colour);
// Copies `source` row by row into `destination`, two capture buffers of equal row bytes.
// False when the one-row buffer cannot be allocated (or a buffer is missing or they differ).
bool CopyImage(ImageBuffer* destination, ImageBuffer* source);

// One screen pixel set to a colour index in write mode 2. Points off the screen are ignored.
void PlotPixel(int x, int y, int colour);
// The pixel becomes its colour XOR 15.
void InvertPixel(int x, int y);

// Pixel x of a row of `planes` plane rows stored one after the other, `bytes_per_plane` bytes
// apart: plane k holds colour bit k. On a capture buffer pass kReversedColour[c].
void SetRowPixel(uint8_t* row, int planes, int bytes_per_plane, int x, int colour);
int GetRowPixel(const uint8_t* row, int planes, int bytes_per_plane, int x);

// Bytes of one screen row of all four planes.
constexpr int kScreenRowBytes = 4 * 80;
// Copies screen row y of planes 0, 1, 2 and 3, in this order, into `line_buffer`
// (kScreenRowBytes long, owned by Save screen) and returns it; null for a row off the screen
// or a null buffer. The mouse pointer is hidden meanwhile.
uint8_t* ReadScreenRow(int y, uint8_t* line_buffer);
