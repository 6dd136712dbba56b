/*
 * Routes the emulated PC's calls to one current table of host functions, with a built-in table
 * standing in when none is installed. HostIdle prefers the idler to a plain poll, and InstallHost
 * clears that idler, so InstallIdler has to come after it. The close flag and the title pass
 * messages between program and host.
 */
#include "platform/host_link.h"

#include <string>

namespace {

struct State {
  uint64_t idle_clock_ms = 0;
};
State state;

void IdlePoll() { state.idle_clock_ms += 1; }
void IdleWait(uint32_t milliseconds) { state.idle_clock_ms += milliseconds; }
uint64_t IdleNow() { return state.idle_clock_ms; }
void IdleTone(uint32_t) {}
bool IdleOpenScreen() { return true; }
void IdleCloseScreen() {}
void IdlePointerMoved(int16_t, int16_t) {}

const HostOps kIdleHost = {IdlePoll,       IdleWait,        IdleNow,         IdleTone,
                           IdleOpenScreen, IdleCloseScreen, IdlePointerMoved};
const HostOps* current_host = &kIdleHost;
void (*current_idler)() = nullptr;

bool close_requested = false;
std::string program_title = "Tessary 16";
uint64_t title_generation = 0;

}  // namespace

void InstallHost(const HostOps* ops) {
  current_host = ops ? ops : &kIdleHost;
  current_idler = nullptr;
  close_requested = false;
}

const HostOps& Host() { return *current_host; }

void InstallIdler(void (*idle)()) { current_idler = idle; }

void HostIdle() {
  if (current_idler) {
    current_idler();
  } else {
    current_host->poll();
  }
}

void RequestClose() { close_requested = true; }

// Reading clears the flag, so several requests made before one take count as one.
bool TakeCloseRequest() {
  bool requested = close_requested;
  close_requested = false;
  return requested;
}

void SetProgramTitle(const char* title) {
  // An equal title leaves the generation alone, so a changed number means changed text.
  if (!title || program_title == title) return;
  program_title = title;
  ++title_generation;
}

// The pointer holds only until SetProgramTitle stores a different title.
const char* ProgramTitle() { return program_title.c_str(); }
uint64_t ProgramTitleGeneration() { return title_generation; }
