// A FONT resource as the fuzzer makes it: the check before use, then measuring and drawing
// every character at the screen's corners must never read outside the data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "text/fonts.h"

namespace {

bool PoweredOn() {
  static const bool on = [] {
    machine::PowerOn();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    return true;
  }();
  return on;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!PoweredOn() || size > 65535) return 0;
  // Exactly the resource's length, so that an overread leaves the block.
  std::vector<uint8_t> font(data, data + size);
  if (!PrepareFont(font.data(), static_cast<uint16_t>(size))) return 0;
  const Font loaded = {font.data(), static_cast<uint16_t>(size)};
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  volatile int width = StringWidth(all, 256, loaded);
  (void)width;
  DrawString(all, 256, loaded, 0, 0, 15);
  DrawString(all, 256, loaded, 600, 470, 7);
  DrawString(all, 16, loaded, -40, -5, 3);
  return 0;
}
