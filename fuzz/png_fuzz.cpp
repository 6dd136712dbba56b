// The PNG reader on arbitrary input, libpng and its error exits included.
#include <cstddef>
#include <cstdint>

#include "drivers/png/png_driver.h"
#include "fuzz/memory_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeInput(kPngDriver, data, size);
  return 0;
}
