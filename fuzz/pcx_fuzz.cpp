// The PCX driver's reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "drivers/pcx/pcx_driver.h"
#include "fuzz/memory_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeInput(kPcxDriver, data, size);
  return 0;
}
