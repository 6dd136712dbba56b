// Small pieces of the information record that several drivers fill the same way.
#pragma once

#include <stdint.h>
#include <string.h>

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
