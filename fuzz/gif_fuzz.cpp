// The GIF driver's reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "drivers/gif/gif_driver.h"
#include "fuzz/memory_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeInput(kGifDriver, data, size);
  return 0;
}
