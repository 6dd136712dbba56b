/*
 * Chooses a front end from TSYE_VIDEO and the kind of program, powers the machine on, and takes
 * both down again. One shared State records which front end is up. The ways out overlap: StopHost,
 * SwitchOff and the exit handler all reach StopFront, and the first to arrive finds a front end to
 * stop while later ones find none. StartHost may be called again, as it first stops a front end
 * that is still up.
 */
#include "host/host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/front_ends.h"
#include "platform/console.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

enum class Front { kNone, kHeadless, kWindow, kTerminal };

struct State {
  Front front = Front::kNone;
  HostProgram program = HostProgram::kPaint;
  bool exit_handler_installed = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

State state;

void StopFront() {
  Front front = state.front;
  // Cleared before the stop call, so that a second StopFront, for instance from the exit handler,
  // does not stop the same front end twice.
  state.front = Front::kNone;
  switch (front) {
    case Front::kHeadless:
      front_ends::StopHeadless();
      break;
    case Front::kWindow:
      front_ends::StopWindow();
      break;
    case Front::kTerminal:
      front_ends::StopTerminal();
      break;
    case Front::kNone:
      break;
  }
  InstallHost(nullptr);
}

// The configurator's last screen, as a user would still see it after the program ended:
// its non-blank lines, in plain ASCII.
void PrintLastTextScreen() {
  const console::Cell* cells = console::Cells();
  for (int row = 0; row < console::kRows; ++row) {
    std::string line;
    for (int column = 0; column < console::kColumns; ++column) {
      uint8_t character = cells[row * console::kColumns + column].character;
      line += character >= 0x20 && character < 0x7F ? static_cast<char>(character) : ' ';
    }
    // Trailing blanks are cut: a row holding "Done" and 76 blanks prints as four characters, and a
    // row of blanks alone prints nothing.
    size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    line.resize(end + 1);
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

void EndOfProgram() {
  // Read before StopFront clears it. This keeps the last text screen from being printed again when
  // the exit handler runs after StopHost.
  bool had_front = state.front != Front::kNone;
  StopFront();
  if (had_front && state.program == HostProgram::kConfigurator) PrintLastTextScreen();
  // A fault of the program, not of the user's: its pictures may have come out wrong.
  if (const uint64_t uses = vga::UnemulatedUseCount())
    std::fprintf(stderr, "%s%llu\n", vga::kUnemulatedUseReport,
                 static_cast<unsigned long long>(uses));
}

// A program that ends through exit() without StopHost still gets its terminal back.
void AtExit() { EndOfProgram(); }

}  // namespace

namespace front_ends {

void SwitchOff(int status) {
  machine::PowerOff();
  StopFront();
  std::fflush(nullptr);
  // This runs the exit handler, which finds no front end left and so prints no text screen.
  std::exit(status);
}

uint64_t RealMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - state.started)
                                   .count());
}

}  // namespace front_ends

void StartHost(HostProgram program) {
  if (state.front != Front::kNone) StopFront();
  machine::PowerOn();
  state.program = program;
  state.started = std::chrono::steady_clock::now();
  if (!state.exit_handler_installed) {
    std::atexit(AtExit);
    state.exit_handler_installed = true;
  }
  console::SetLineMode(program == HostProgram::kPaint);
  const char* video = std::getenv("TSYE_VIDEO");
  bool headless = video && std::strcmp(video, "headless") == 0;
  bool no_screen = video && std::strcmp(video, "none") == 0;
  if (headless || no_screen) {
    // In each branch the front end is recorded before it starts, so that SwitchOff after a failed
    // start still stops it.
    state.front = Front::kHeadless;
    if (!front_ends::StartHeadless(program, headless)) front_ends::SwitchOff(2);
  } else if (program == HostProgram::kPaint) {
    state.front = Front::kWindow;
    front_ends::StartWindow();
  } else {
    state.front = Front::kTerminal;
    if (!front_ends::StartTerminal()) front_ends::SwitchOff(1);
  }
}

void StopHost() {
  EndOfProgram();
  machine::PowerOff();
}
