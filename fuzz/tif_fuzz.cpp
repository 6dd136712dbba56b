// Fuzzes the TIFF driver's reader: information and read on the input as the program loads it.
#include "drivers/tif/tif_driver.h"
#include "fuzz/memory_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeInput(kTifDriver, data, size);
  return 0;
}
