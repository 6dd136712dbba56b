// The headless front end: no window, no terminal. Input comes from the script, time is
// virtual (a poll takes one millisecond, a delay exactly its length), so a run gives the
// same screens every time. Shots go to files relative to the directory the process started
// in.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/front_ends.h"
#include "host/script.h"
#include "host/shot.h"
#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace front_ends {
namespace {

struct Headless {
  script::Script script;
  script::Runner runner;
  script::PollActions actions;
  uint64_t clock_ms = 0;
  bool screen_available = true;
  std::filesystem::path start_directory;
};

Headless headless;

void TakeShot(const std::string& file) {
  std::filesystem::path path(file);
  if (path.is_relative()) path = headless.start_directory / path;
  bool written = GraphicsActive() ? shot::WriteGraphicsScreen(path.c_str())
                                  : shot::WriteTextScreen(path.c_str());
  if (!written) std::fprintf(stderr, "script: cannot write the shot %s\n", path.c_str());
}

void Poll() {
  // Time moves here as well as in Wait, so a script's wait ends even if the program does nothing
  // but poll.
  headless.clock_ms += 1;
  script::PollActions& actions = headless.actions;
  script::PollState state;
  state.now_ms = headless.clock_ms;
  state.buffer_room = keyboard::HostBufferFree();
  state.keys_waiting = keyboard::kBufferCapacity - state.buffer_room;
  state.mouse_queries = mouse::QueryCount();
  script::Step(&headless.runner, state, &actions);
  // Shots come before this poll's input: Step can gather a shot and go on to a move in the same
  // poll, and the picture must show the screen from before that move.
  for (const std::string& file : actions.shots) TakeShot(file);
  // The buttons held so far go with the move, so a button stays down throughout a drag.
  if (actions.move) mouse::HostMouseInput(actions.x, actions.y, headless.runner.buttons);
  if (actions.buttons_changed) {
    // A button change carries no coordinates, so it is reported where the pointer already is.
    int16_t x = 0, y = 0;
    mouse::CurrentPosition(&x, &y);
    mouse::HostMouseInput(x, y, actions.buttons);
  }
  if (actions.shift_changed) keyboard::HostSetShiftState(actions.shift_state);
  for (uint16_t code : actions.keys) keyboard::HostPushKey(code);
  // Both endings leave through SwitchOff, which does not return: status 0 when the script is
  // finished, 2 when its keys were not being read.
  if (actions.end == script::PollActions::End::kExit) SwitchOff(0);
  if (actions.end == script::PollActions::End::kStuck) {
    std::fprintf(stderr, "%s\n", actions.message.c_str());
    SwitchOff(2);
  }
}

void Wait(uint32_t milliseconds) { headless.clock_ms += milliseconds; }
uint64_t Now() { return headless.clock_ms; }
void Tone(uint32_t) {}
bool OpenScreen() { return headless.screen_available; }
void CloseScreen() {}
void PointerMoved(int16_t, int16_t) {}

const HostOps kHeadlessOps = {Poll, Wait, Now, Tone, OpenScreen, CloseScreen, PointerMoved};

}  // namespace

bool StartHeadless(HostProgram, bool screen_available) {
  headless.clock_ms = 0;
  headless.screen_available = screen_available;
  std::error_code error;
  // Taken at the start, so that relative shot paths keep their meaning if the process changes
  // directory later. The error_code form does not throw on failure.
  headless.start_directory = std::filesystem::current_path(error);
  // Without a script the list stays empty, and Step answers an empty list with the end of the run
  // once no keys wait unread.
  headless.script.commands.clear();
  const char* path = std::getenv("TSYE_SCRIPT");
  if (path && *path) {
    std::string message;
    if (!script::Load(path, &headless.script, &message)) {
      std::fprintf(stderr, "script %s: %s\n", path, message.c_str());
      return false;
    }
  }
  script::StartRunner(&headless.script, &headless.runner);
  InstallHost(&kHeadlessOps);
  return true;
}

void StopHeadless() {}

}  // namespace front_ends
