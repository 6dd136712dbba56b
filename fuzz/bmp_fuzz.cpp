// The BMP reader on arbitrary input: headers, palettes, raw and RLE4 rasters.
#include <cstddef>
#include <cstdint>

#include "drivers/bmp/bmp_driver.h"
#include "fuzz/memory_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeInput(kBmpDriver, data, size);
  return 0;
}
