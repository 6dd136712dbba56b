// A scripted host for tests of the toolkit's modal loops: switches the emulated PC on in
// graphics mode and plays mouse and key input, one step per mouse query, as the headless front
// end does.
//
// Steps: "move X Y", "down", "up", "key CODE" (the BIOS code in hex), "snap" (keeps the screen
// as it is at that moment), "nop" (lets one more mouse query pass). A step is taken only after a
// mouse query has seen the previous one, so a loop never misses a press or a release.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_link.h"
#include "ui/window.h"

namespace toolkit_test {

void PowerOnScreen();
void PlayInput(const std::vector<std::string>& steps);
int Beeps();
std::vector<uint8_t> Screen();  // colour indices, 640 x 480
const std::vector<std::vector<uint8_t>>& Snaps();

// A host that plays input at given times instead: a poll takes one virtual millisecond and
// delivers every input whose time has come (a key, or else a mouse change). With a probe point,
// each poll records the pixel there; `on_poll` runs after the input. A run longer than ten
// minutes of virtual time stops the test with a message: the loop never ended.
struct TimedInput {
  uint64_t at;
  int16_t x, y;
  uint16_t buttons;
  uint16_t key = 0;  // non-zero: this key instead of a mouse change
};
struct TimedHost {
  std::vector<TimedInput> inputs;
  size_t next = 0;
  uint64_t clock = 0;
  Point probe = {-1, -1};
  std::vector<uint8_t> probed;
  std::function<void()> on_poll;
};
// The one timed host; assign TimedHost{} to start afresh.
TimedHost& Timed();
// Its operations, for InstallHost.
const HostOps* TimedHostOps();

}  // namespace toolkit_test
