#include "canvas/transfers.h"

#include <algorithm>
#include <cstring>

#include "imagestore/image_store.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "platform/vga.h"
#include "ui/input.h"

const uint8_t kReversedColour[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

namespace {

constexpr int kCapturePlanes = 4;

uint32_t ScreenOffset(int y, int byte) {
  return static_cast<uint32_t>(y * vga::kBytesPerRow + byte);
}

// Byte j of the width mask of a block `width` pixels wide starting `shift` pixels into its
// first screen byte: the bits of the positions shift .. shift + width - 1 that fall into
// byte j. The same bits as a mask row built pixel by pixel, without its 80-byte limit.
uint8_t WidthMaskByte(int j, int shift, int width) {
  const int first = std::max(shift, 8 * j) - 8 * j;
  const int last = std::min(shift + width - 1, 8 * j + 7) - 8 * j;
  if (first > last) return 0;
  return static_cast<uint8_t>((0xFFu >> first) & (0xFFu << (7 - last)));
}

// Byte j of a plane row of `bytes` bytes shifted right by `shift` bits onto the screen: its own
// high bits and the low bits carried over from byte j - 1. Byte `bytes` holds only the carry.
uint8_t ShiftedByte(const uint8_t* row, int bytes, int j, int shift) {
  unsigned value = j < bytes ? row[j] >> shift : 0u;
  if (j > 0 && shift != 0) value |= (row[j - 1] << (8 - shift)) & 0xFFu;
  return static_cast<uint8_t>(value);
}

bool HoldsFourPlaneRows(const ImageBuffer& buffer) {
  return buffer.bytes_per_plane_row > 0 &&
         kCapturePlanes * buffer.bytes_per_plane_row <= buffer.stride;
}

// DrawImage and DrawImageMasked: each buffer plane in its stored order 3, 2, 1, 0 goes to
// its screen plane alone, one byte at a time: bit mask, a latch-loading read, the shifted
// byte (or its AND with the screen byte) written.
void DrawPlanes(int x, int y, ImageBuffer* buffer, int mode, const uint8_t* mask) {
  const int width = buffer->width;
  const int bytes = buffer->bytes_per_plane_row;
  const int mask_bytes = MaskRowBytes(width);
  const int shift = x & 7;
  const int first_byte = x >> 3;
  for (int r = 0; r < buffer->height; ++r) {
    const uint8_t* row = RowAddress(buffer, r);
    if (!row) continue;
    const uint8_t* mask_row = mask ? mask + 4 + r * mask_bytes : nullptr;
    const uint32_t base = ScreenOffset(y + r, first_byte);
    for (int stored = 0; stored < kCapturePlanes; ++stored) {
      const int plane = kCapturePlanes - 1 - stored;
      vga::SetMapMask(static_cast<uint8_t>(1u << plane));
      if (mode == kDrawAnd) vga::SetReadMap(static_cast<uint8_t>(plane));
      const uint8_t* source = row + stored * bytes;
      for (int j = 0; j <= bytes; ++j) {
        uint8_t bits = WidthMaskByte(j, shift, width);
        if (mask_row) bits &= static_cast<uint8_t>(~ShiftedByte(mask_row, mask_bytes, j, shift));
        vga::SetBitMask(bits);
        const uint8_t old = vga::Read(base + j);
        const uint8_t value = ShiftedByte(source, bytes, j, shift);
        vga::Write(base + j, mode == kDrawAnd ? static_cast<uint8_t>(old & value) : value);
      }
    }
  }
  vga::SetMapMask(0x0F);
  vga::SetBitMask(0xFF);
}

}  // namespace

ImageBuffer* AllocateCaptureBuffer(uint16_t width, uint16_t height) {
  if (width == 0 || height == 0) return nullptr;
  const uint16_t bytes = static_cast<uint16_t>((width + 7) / 8);
  return AllocatePicture(width, height, bytes, static_cast<uint16_t>(kCapturePlanes * bytes),
                         kCapturePlanes, 0);
}

void GrabScreen(int x0, int y0, int x1, int y1, ImageBuffer* buffer) {
  if (!buffer) return;
  const int width = x1 - x0 + 1;
  const int height = y1 - y0 + 1;
  if (width <= 0 || height <= 0) return;
  const int bytes = (width + 7) / 8;
  if (kCapturePlanes * bytes > buffer->stride) return;
  // WriteRow takes a whole stored row, so the work row is as long as the stride.
  auto* row = static_cast<uint8_t*>(farheap::AllocateZeroed(1, buffer->stride));
  if (!row) return;
  const int shift = x0 & 7;
  for (int r = 0; r < height; ++r) {
    const uint32_t base = ScreenOffset(y0 + r, x0 >> 3);
    for (int stored = 0; stored < kCapturePlanes; ++stored) {
      vga::SetReadMap(static_cast<uint8_t>(kCapturePlanes - 1 - stored));
      uint8_t* plane_row = row + stored * bytes;
      vga::ReadBytes(base, plane_row, static_cast<size_t>(bytes));
      if (shift == 0) continue;
      // Shift left by `shift` in place, taking the high bits of the following screen byte.
      const uint8_t after = vga::Read(base + bytes);
      for (int j = 0; j < bytes; ++j) {
        const uint8_t next = j + 1 < bytes ? plane_row[j + 1] : after;
        plane_row[j] = static_cast<uint8_t>((plane_row[j] << shift) | (next >> (8 - shift)));
      }
    }
    WriteRow(buffer, row, r);
  }
  farheap::Free(row);
}

void DrawImage(int x, int y, ImageBuffer* buffer, int mode) {
  if (!buffer || (mode != kDrawReplace && mode != kDrawAnd)) return;
  if (!HoldsFourPlaneRows(*buffer)) return;
  DrawPlanes(x, y, buffer, mode, nullptr);
}

void DrawImageMasked(int x, int y, ImageBuffer* buffer, int mode, const uint8_t* mask) {
  if (!buffer || !mask || (mode != kDrawReplace && mode != kDrawAnd)) return;
  if (!HoldsFourPlaneRows(*buffer)) return;
  if (Get16(mask) + 1 != buffer->width || Get16(mask + 2) + 1 != buffer->height) return;
  DrawPlanes(x, y, buffer, mode, mask);
}

void FillThroughMask(int x, int y, const uint8_t* mask, int colour) {
  if (!mask) return;
  const int width = Get16(mask) + 1;
  const int height = Get16(mask + 2) + 1;
  const int bytes = MaskRowBytes(width);
  const int shift = x & 7;
  for (int r = 0; r < height; ++r) {
    const uint8_t* mask_row = mask + 4 + r * bytes;
    const uint32_t base = ScreenOffset(y + r, x >> 3);
    for (int plane = kCapturePlanes - 1; plane >= 0; --plane) {
      vga::SetMapMask(static_cast<uint8_t>(1u << plane));
      vga::SetReadMap(static_cast<uint8_t>(plane));
      const uint8_t value = (colour >> plane) & 1 ? 0xFF : 0x00;
      for (int j = 0; j <= bytes; ++j) {
        vga::SetBitMask(static_cast<uint8_t>(WidthMaskByte(j, shift, width) &
                                             ShiftedByte(mask_row, bytes, j, shift)));
        vga::Read(base + j);
        vga::Write(base + j, value);
      }
    }
  }
  vga::SetMapMask(0x0F);
  vga::SetBitMask(0xFF);
}

bool CopyImage(ImageBuffer* destination, ImageBuffer* source) {
  if (!destination || !source || destination->stride != source->stride) return false;
  // The source row is copied out before the destination is written: with EMS both rows share
  // one page of the page frame, with XMS the source pointer is its transfer buffer.
  auto* row = static_cast<uint8_t*>(farheap::Allocate(source->stride));
  if (!row) return false;
  for (int r = 0; r < source->height; ++r) {
    const uint8_t* stored = RowAddress(source, r);
    if (!stored) continue;
    std::memcpy(row, stored, source->stride);
    WriteRow(destination, row, r);
  }
  farheap::Free(row);
  return true;
}

void PlotPixel(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= vga::kScreenWidth || y >= vga::kScreenHeight) return;
  const uint32_t offset = ScreenOffset(y, x >> 3);
  vga::SetBitMask(static_cast<uint8_t>(0x80u >> (x & 7)));
  vga::SetWriteMode(2);
  vga::Read(offset);
  vga::Write(offset, static_cast<uint8_t>(colour));
  vga::SetWriteMode(0);
  vga::SetBitMask(0xFF);
}

void InvertPixel(int x, int y) { PlotPixel(x, y, static_cast<int>(getpixel(x, y) ^ 15u)); }

void SetRowPixel(uint8_t* row, int planes, int bytes_per_plane, int x, int colour) {
  if (!row || x < 0) return;
  const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
  for (int k = 0; k < planes; ++k) {
    uint8_t& byte = row[k * bytes_per_plane + (x >> 3)];
    byte = (colour >> k) & 1 ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
  }
}

int GetRowPixel(const uint8_t* row, int planes, int bytes_per_plane, int x) {
  if (!row || x < 0) return 0;
  const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
  int colour = 0;
  for (int k = 0; k < planes; ++k) {
    if (row[k * bytes_per_plane + (x >> 3)] & bit) colour |= 1 << k;
  }
  return colour;
}

uint8_t* ReadScreenRow(int y, uint8_t* line_buffer) {
  if (!line_buffer || y < 0 || y >= vga::kScreenHeight) return nullptr;
  HidePointer();
  for (int plane = 0; plane < kCapturePlanes; ++plane) {
    vga::SetReadMap(static_cast<uint8_t>(plane));
    vga::ReadBytes(ScreenOffset(y, 0), line_buffer + plane * vga::kBytesPerRow, vga::kBytesPerRow);
  }
  ShowPointer();
  return line_buffer;
}
