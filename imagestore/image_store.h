// The image store: the pixel rows of every picture in conventional memory, EMS or XMS, as the
// settings block's image-memory field chooses, with no fall-back between kinds.
#pragma once

#include <cstdint>

#include "imagestore/image_buffer.h"

struct MemoryBackend {
  int (*detect)(ImageBuffer* picture);
  int (*init)(ImageBuffer* picture);
  int (*allocate)(ImageBuffer* picture);
  void (*free)(ImageBuffer* picture);
  uint8_t* (*row_address)(int row, ImageBuffer* picture);
  void (*write_row)(const uint8_t* source, int row, ImageBuffer* picture);
  char name[4];  // "DOS", "EMS" or "XMS"
};

// Filled once at start-up by ChooseBackend.
extern MemoryBackend g_memory_backend;

// 2 -> XMS, 3 -> EMS, anything else -> conventional memory, as the settings block's image-memory
// field says. Code 1 allocates conventional memory directly, leaving more than the reserve free.
void ChooseBackend(uint16_t image_memory_code, uint16_t conventional_reserve_kb);

// A picture with undefined rows, or null. The stride is `bytes_per_row` rounded up to a
// multiple of 16. In conventional memory the allocation must leave more than the reserve given to
// ChooseBackend plus `extra_reserve` bytes free.
ImageBuffer* AllocatePicture(uint16_t width, uint16_t height, uint16_t bytes_per_plane_row,
                             uint16_t bytes_per_row, uint16_t planes, uint32_t extra_reserve);
// Releases the picture; null is accepted. Always returns null, so that the caller can clear its
// pointer in the same statement.
ImageBuffer* FreePicture(ImageBuffer* picture);
