// What the emulated PC needs from the machine it runs on. The host (host/) installs its
// operations at start; until then a built-in idle host runs: no input, a virtual clock that
// advances one millisecond per poll, and a screen that can always be opened. Tests use the
// idle host or install their own.
#pragma once

#include <cstdint>

struct HostOps {
  // One poll by the program (mouse query, key test, a wait step): take in input, show the
  // screen if it changed. May end the process (the script's exit). Returns at once: busy
  // work (a load, a print job) polls as it goes.
  void (*poll)();
  // `delay`: let the time pass, polling meanwhile.
  void (*wait)(uint32_t milliseconds);
  uint64_t (*now_ms)();
  void (*tone)(uint32_t frequency_hz);  // 0 = off
  bool (*open_screen)();                // initgraph: false when no display can be had
  void (*close_screen)();
  void (*pointer_moved)(int16_t x, int16_t y);  // the program set the pointer position
};

void InstallHost(const HostOps* ops);  // null restores the idle host; it also clears the idler
const HostOps& Host();

// The program waits for input and has nothing else to do: BIOS key reading with an empty
// buffer, and every mouse query (the program asks the mouse only in its input loops). The
// host polls and may then sleep a little, until input arrives or the screen is due to be
// shown. Without an idler installed this is a plain poll.
void InstallIdler(void (*idle)());
void HostIdle();

// A request from outside the program to end it (the window's close button). The program's
// main loop takes it and runs its own Quit, questions and all.
void RequestClose();
bool TakeCloseRequest();

// The name the host shows for the running program (the window title), set by the program
// when the open picture or its state changes; the generation grows with every change.
void SetProgramTitle(const char* title);
const char* ProgramTitle();
uint64_t ProgramTitleGeneration();
