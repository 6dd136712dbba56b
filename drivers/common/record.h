// Small pieces of the information record that several drivers fill the same way.
#pragma once

#include <stdint.h>
#include <string.h>

#include "drivers/common/bytes.h"
#include "drivers/format_driver.h"

namespace driver_record {

// The unpacked size: `row_bytes` for each of `height` rows, held at FFFFFFFFh when the product
// does not fit the record's 32 bits.
inline void PutUnpackedSize(uint8_t* info, uint64_t row_bytes, uint64_t height) {
  uint64_t size = row_bytes * height;
  uint32_t held = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  uint8_t* p = info + kTsyeInfoUnpackedSize;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(held >> (8 * i));
}

// Greys from black to white over `colours` entries (at least 2): the palette of a file that
// gives none.
inline void GreyRamp(uint8_t* palette, int colours) {
  for (int i = 0; i < colours; ++i) memset(palette + 3 * i, i * 255 / (colours - 1), 3);
}

}  // namespace driver_record

namespace driver_record {

// Width, height, bits per pixel (planes), the unpacked size of the rows the read entry hands
// out (planes of (width + 7) / 8 bytes) and `palette_bytes` of palette: the information record
// of a picture the program opens as it is stored.
inline void PutPicture(uint8_t* info, uint32_t width, uint32_t height, uint32_t bits,
                       const uint8_t* palette, uint32_t palette_bytes) {
  Put16(info + kTsyeInfoWidth, width);
  Put16(info + kTsyeInfoHeight, height);
  Put16(info + kTsyeInfoBitsPerPixel, bits);
  PutUnpackedSize(info, uint64_t{(width + 7) / 8} * bits, height);
  memcpy(info + kTsyeInfoPalette, palette, palette_bytes);
}

// Whether the read entry can hand out a picture of these planes and size: kTsyeTooManyColours
// for planes outside 1 to 4, kTsyeImageTooLarge for a side beyond the program's largest.
inline uint16_t CheckReadable(uint32_t planes, uint32_t width, uint32_t height) {
  if (planes < 1 || planes > 4) return kTsyeTooManyColours;
  if (width > kTsyeMaxDimension || height > kTsyeMaxDimension) return kTsyeImageTooLarge;
  return kTsyeOk;
}

// The picture a write entry is handed, as the record describes it.
struct WriteRecord {
  uint32_t width = 0, height = 0;
  uint32_t planes = 0;       // 1 to 4
  uint32_t plane_bytes = 0;  // (width + 7) / 8
};

// Reads and checks the record of a write: false for a record no picture has (no width or
// height, planes outside 1 to 4, rows shorter than their planes).
inline bool ReadWriteRecord(const uint8_t* info, WriteRecord* out) {
  out->width = Get16(info + kTsyeInfoWidth);
  out->height = Get16(info + kTsyeInfoHeight);
  out->planes = Get16(info + kTsyeInfoBitsPerPixel);
  out->plane_bytes = (out->width + 7) / 8;
  return out->width != 0 && out->height != 0 && out->planes >= 1 && out->planes <= 4 &&
         Get16(info + kTsyeInfoBytesPerRow) >= out->planes * out->plane_bytes;
}

}  // namespace driver_record
