// The IFF/LBM driver's reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "drivers/lbm/lbm_driver.h"
#include "fuzz/memory_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeInput(kLbmDriver, data, size);
  return 0;
}
