// The front ends behind StartHost, and what they share. Private to host/.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace front_ends {

// headless.cpp: false when the script cannot be used (the message is printed).
bool StartHeadless(HostProgram program, bool screen_available);
void StopHeadless();

// sdl_window.cpp
void StartWindow();
void StopWindow();

// terminal.cpp: false when there is no terminal to use (the message is printed).
bool StartTerminal();
void StopTerminal();

// host.cpp: the machine is switched off from outside the program (the script's exit, the
// window closed): the front end comes down and the process ends with `status`.
[[noreturn]] void SwitchOff(int status);

// Milliseconds of real time since the front end started.
uint64_t RealMs();

}  // namespace front_ends
