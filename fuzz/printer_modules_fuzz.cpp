// The header of a printer-driver module image on whatever the fuzzer makes of it: the checks
// and the mode-name list must refuse an image that lies, never read past it or loop.
#include <cstdint>
#include <cstring>
#include <vector>

#include "resources/printer_modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The image in a block of its own size, so that a read past it is caught.
  std::vector<uint8_t> image(data, data + size);
  PrinterHeader header;
  if (ReadPrinterHeader(image.data(), static_cast<uint32_t>(image.size()), &header)) {
    if (std::strlen(header.name) > kTsyePrinterHeaderSize) __builtin_trap();
  }
  char names[8][kPrinterNameBytes];
  const int count = PrinterModeNames(image.data(), static_cast<uint32_t>(image.size()), names, 8);
  for (int i = 0; i < count; ++i)
    if (std::strlen(names[i]) >= kPrinterNameBytes) __builtin_trap();
  return 0;
}
