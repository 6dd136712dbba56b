// What the emulated PC needs from the machine it runs on. The host (host/) installs its
// operations at start; until then a built-in idle host runs: no input, a virtual clock that
// advances one millisecond per poll, and a screen that can always be opened. Tests use the
// idle host or install their own.
#pragma once

#include <cstdint>

struct HostOps {
  // One poll by the program (mouse query, key test, a wait step): take in input, show the
  // screen if it changed. May end the process (the script's exit).
  void (*poll)();
  // `delay`: let the time pass, polling meanwhile.
  void (*wait)(uint32_t milliseconds);
  uint64_t (*now_ms)();
  void (*tone)(uint32_t frequency_hz);  // 0 = off
  bool (*open_screen)();                // initgraph: false when no display can be had
  void (*close_screen)();
  void (*pointer_moved)(int16_t x, int16_t y);  // the program set the pointer position
};

void InstallHost(const HostOps* ops);  // null restores the idle host
const HostOps& Host();
