/*
 * Puts the emulated devices into their starting state and shuts some of them down again, reading
 * the environment afresh on each PowerOn.
 */
#include "platform/machine.h"

#include <cstdlib>

#include "platform/dos_files.h"
#include "platform/ems.h"
#include "platform/farheap.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/printer.h"
#include "platform/timer.h"
#include "platform/vga.h"
#include "platform/video_bios.h"
#include "platform/xms.h"

namespace {

// A kilobyte setting from the environment; anything but a plain decimal number keeps the
// default.
uint32_t KilobyteSetting(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  // The limit is the largest kilobyte count whose size in bytes, 4294966272, still fits 32 bits.
  // "640k" stops at the k and gives the fallback, as does a number too big for strtoul, which
  // returns its maximum.
  if (*end != '\0' || value > 0x3FFFFFu) return fallback;
  return static_cast<uint32_t>(value);
}

}  // namespace

namespace machine {

void PowerOn() {
  vga::Reset();
  video_bios::Reset();
  const char* mouse_setting = std::getenv("TSYE_MOUSE");
  // Only a leading 0 removes the mouse; an unset or empty variable keeps it.
  mouse::SetPresent(!(mouse_setting && mouse_setting[0] == '0'));
  keyboard::Flush();
  timer::NoSound();
  farheap::SetCapacityKb(KilobyteSetting("TSYE_DOS_KB", 65536));
  ems::SetSizeKb(KilobyteSetting("TSYE_EMS_KB", 32768));
  xms::SetSizeKb(KilobyteSetting("TSYE_XMS_KB", 65535));
  dos::Reset();
}

void PowerOff() {
  timer::NoSound();
  printer::CloseAll();
  ems::SetSizeKb(0);
  xms::SetSizeKb(0);
}

}  // namespace machine
