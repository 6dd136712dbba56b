// Pictures in the image store: the picture record and its planar rows.
//
// A stored row is the picture's planes one after the other, each `bytes_per_plane_row` long,
// then padding up to the stride; pixel 0 of a plane row is bit 7 of its first byte. The
// document picture and rows exchanged with format drivers hold plane 0 (colour bit 0) first;
// capture buffers grabbed from the screen hold colour bit 3 first. The record does not say
// which: each owner keeps to its own.
//
// Every pixel is reached through RowAddress and WriteRow. A row pointer is valid only until the
// next row operation on any picture (EMS pictures share one page of the page frame, XMS
// pictures hand out their one-row transfer buffer), and a changed row must be written back.
#pragma once

#include <cstdint>

// Where a picture's rows live; the settings block's image-memory field uses the same codes.
enum ImageMemoryKind : uint16_t { kConventionalMemory = 1, kXmsMemory = 2, kEmsMemory = 3 };

struct ImageBuffer {
  uint16_t width;
  uint16_t height;
  uint16_t stride;               // a multiple of 16
  uint16_t bytes_per_plane_row;  // (width + 7) / 8
  uint16_t planes;               // 1..4
  int16_t kind;                  // an ImageMemoryKind
  uint32_t total_size;           // stride * height
  uint8_t* data;                 // conventional memory only
  uint8_t* row_table;            // EMS: per row a 16-bit page offset and a 16-bit logical page
  uint8_t* transfer_buffer;      // XMS: one row
  uint16_t page_frame;           // EMS: page-frame segment
  int16_t handle;                // EMS or XMS handle, -1 while none is held
};

// The row's bytes, or null when EMS or XMS cannot deliver it (or the row is outside the
// picture).
uint8_t* RowAddress(ImageBuffer* picture, int row);
// The row itself, to change in place, for pictures whose rows are the store's own memory
// (conventional memory); null for EMS and XMS pictures, whose rows go through WriteRow.
uint8_t* RowInPlace(ImageBuffer* picture, int row);
// Copies `stride` bytes into the row; rows outside 0 <= row < height are ignored. Always 1.
int WriteRow(ImageBuffer* picture, const uint8_t* source, int row);
// Every byte of every row FFh (every plane bit set: the highest colour index). Null: nothing.
void FillWhite(ImageBuffer* picture);
